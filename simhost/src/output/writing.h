// Text and files as the outputs write them; the output room's own helpers.
#pragma once

#include <string>
#include <string_view>

#include "host/orbiter_sdk.h"
#include "simhost/result.h"

namespace simhost::output {

// The Unicode code point of a Windows-1252 byte; the undefined bytes keep their own value.
char32_t CodePoint(unsigned char byte);
bool IsControl(char32_t c);
// Every code point of the code page lies below U+10000.
void AppendUtf8(std::string &out, char32_t c);
// A quoted JSON string of Windows-1252 text, control characters escaped.
void AppendJsonString(std::string &out, std::string_view text);
// Shortest text that reads back as the same double; null for NaN and infinities.
void AppendJsonNumber(std::string &out, double value);
void AppendJsonVector(std::string &out, const VECTOR3 &v);
// The whole file written, through a fresh file renamed over path, or path left as it was; a link,
// a FIFO or a folder at path is refused. False with the reason.
bool WriteFile(const std::string &path, const std::string &content, std::string *error);
// The same as the rooms' boundaries give it.
inline Result<> Written(const std::string &path, const std::string &content) {
  std::string error;
  if (WriteFile(path, content, &error)) return Done{};
  return Refused(error);
}

}  // namespace simhost::output
