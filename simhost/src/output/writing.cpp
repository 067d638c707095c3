// Text and files as the outputs write them: JSON strings and numbers, whole files.
#include "writing.h"

#include <charconv>
#include <cmath>
#include <cstdio>

#include "platform/files.h"

namespace simhost::output {
namespace {

// Windows-1252 0x80-0x9F; 0 marks the bytes the code page leaves undefined.
constexpr char16_t kCp1252High[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                      0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                      0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

}  // namespace

char32_t CodePoint(unsigned char byte) {
  if (byte < 0x80 || byte >= 0xA0) return byte;  // ASCII, and 0xA0-0xFF is Latin-1
  const char16_t c = kCp1252High[byte - 0x80];
  return c ? c : byte;
}

bool IsControl(char32_t c) { return c < 0x20 || (c >= 0x7F && c < 0xA0); }

// Every code point of the code page lies below U+10000.
void AppendUtf8(std::string &out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// Control characters are escaped so that a trace line stays one printable line.
void AppendJsonString(std::string &out, std::string_view text) {
  out += '"';
  for (const char ch : text) {
    const char32_t c = CodePoint(static_cast<unsigned char>(ch));
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (IsControl(c)) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\u%04x", static_cast<unsigned>(c));
          out += buf;
        } else {
          AppendUtf8(out, c);
        }
    }
  }
  out += '"';
}

// Shortest text that reads back as the same double; JSON has no NaN or infinity.
void AppendJsonNumber(std::string &out, double value) {
  if (!std::isfinite(value)) {
    out += "null";
    return;
  }
  char buf[32];
  const auto r = std::to_chars(buf, buf + sizeof buf, value);
  out.append(buf, r.ptr);
}

void AppendJsonVector(std::string &out, const VECTOR3 &v) {
  out += '[';
  AppendJsonNumber(out, v.x);
  out += ", ";
  AppendJsonNumber(out, v.y);
  out += ", ";
  AppendJsonNumber(out, v.z);
  out += ']';
}

bool WriteFile(const std::string &path, const std::string &content, std::string *error) {
  // Replaced whole: a link or a FIFO named like an output is refused, never written through.
  const platform::FileResult written = platform::ReplaceFile(path, content);
  if (!written && error) *error = "cannot write " + path + ": " + written.Text();
  return static_cast<bool>(written);
}

}  // namespace simhost::output
