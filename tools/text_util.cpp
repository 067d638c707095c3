/*
 * Builds the strings that go into text, CSV and HTML output. CsvNumber rests on Format, and both
 * CSV text functions share one quoting helper; no state is kept between calls.
 */
#include "tools/text_util.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>

#include "simhost/escape.h"

namespace vtools {

std::string Format(const char *format, ...) {
  char small[256];
  std::va_list args;
  va_start(args, format);
  // The first vsnprintf uses up args, so the second pass needs its own copy, ended on both return
  // paths.
  std::va_list again;
  va_copy(again, args);
  const int n = std::vsnprintf(small, sizeof small, format, args);
  va_end(args);
  std::string out;
  if (n < 0) {
    va_end(again);
    return out;
  }
  // n leaves out the terminator: 255 characters still fit, 256 take the second pass.
  if (static_cast<std::size_t>(n) < sizeof small) {
    out.assign(small, static_cast<std::size_t>(n));
  } else {
    out.resize(static_cast<std::size_t>(n));
    // Without the + 1 the terminator would replace the last character.
    std::vsnprintf(out.data(), out.size() + 1, format, again);
  }
  va_end(again);
  return out;
}

std::string Lower(std::string_view text) {
  std::string out(text);
  for (char &c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

std::size_t Utf8Length(std::string_view text) {
  std::size_t n = 0;
  // Continuation bytes look like 10xxxxxx and add nothing, so a two-byte letter counts once.
  for (char c : text) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return n;
}

namespace {

// A CSV field in double quotes, a quote inside doubled.
std::string Quoted(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + '"';
}

}  // namespace

std::string CsvField(std::string_view text) {
  if (text.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(text);
  return Quoted(text);
}

std::string CsvTextField(std::string_view text) {
  if (text.empty() || std::string_view("=+-@\t\r").find(text.front()) == std::string_view::npos) return CsvField(text);
  // Quoted even without a comma: =1+2 becomes "'=1+2".
  return Quoted("'" + std::string(text));
}

std::string CsvNumber(double value) { return std::isfinite(value) ? Format("%.6f", value) : std::string(); }

std::string EscapeHtml(std::string_view text) { return simhost::EscapeMarkup(text, simhost::kReportHtml); }

}  // namespace vtools
