// Markup and terminal escaping, one place for every writer.
#include "simhost/escape.h"

#include <cstdio>

#include "writing.h"

namespace simhost {
namespace {

using output::AppendUtf8;
using output::CodePoint;
using output::IsControl;

// Appends the entity for c and returns true, or leaves out untouched and returns false so that the
// caller writes the character itself.
bool Entity(std::string &out, char32_t c, bool apostrophe) {
  switch (c) {
    case '&':
      out += "&amp;";
      return true;
    case '<':
      out += "&lt;";
      return true;
    case '>':
      out += "&gt;";
      return true;
    case '"':
      out += "&quot;";
      return true;
    case '\'':
      if (!apostrophe) return false;
      out += "&#39;";
      return true;
    default:
      return false;
  }
}

}  // namespace

void AppendMarkup(std::string &out, std::string_view text, MarkupPolicy policy) {
  out.reserve(out.size() + text.size());
  const bool cp1252 = policy.source == MarkupPolicy::Source::Windows1252;
  for (const char ch : text) {
    const auto byte = static_cast<unsigned char>(ch);
    char32_t c = cp1252 ? CodePoint(byte) : byte;
    if (Entity(out, c, policy.apostrophe)) continue;
    // Tab and newline count as controls here too, so they also become '?'; 0x7F does not.
    if (policy.controls == MarkupPolicy::Controls::Question && c < 0x20) c = '?';
    if (policy.controls == MarkupPolicy::Controls::Replacement && IsControl(c)) c = U'\uFFFD';
    // U+FFFD does not fit in one char, so it is encoded whatever the source. Other bytes of a
    // source that is not Windows-1252 are copied raw, which keeps multi-byte UTF-8 sequences
    // whole.
    if (cp1252 || c == U'\uFFFD') {
      AppendUtf8(out, c);
    } else {
      out += static_cast<char>(c);
    }
  }
}

std::string EscapeMarkup(std::string_view text, MarkupPolicy policy) {
  std::string out;
  AppendMarkup(out, text, policy);
  return out;
}

std::string Printable(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    // Bytes from 0x80 up pass unchanged, so UTF-8 survives; a newline becomes the four characters
    // \x0a.
    if (byte < 0x20 || byte == 0x7f) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02x", byte);
      out += hex;
    } else {
      out += c;
    }
  }
  return out;
}

std::string PrintableLines(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  // Splits at newlines so that Printable never sees one. For "a\n", end is 1 and from becomes 2,
  // which ends the loop with the final newline kept and none added.
  for (std::size_t from = 0; from < text.size();) {
    std::size_t end = text.find('\n', from);
    if (end == std::string_view::npos) end = text.size();
    out += Printable(text.substr(from, end - from));
    if (end < text.size()) out += '\n';
    from = end + 1;
  }
  return out;
}

}  // namespace simhost
