// Race logs known by their names, and names made safe to print.
#include "simhost/log_check.h"

#include <cstdio>
#include <regex>

namespace simhost {

bool IsRaceLogName(std::string_view fileName) {
  static const std::regex name(".+_[0-9]{1,2}-[0-9]{1,2}-[0-9]+ [0-9]{1,2}-[0-9]{1,2}-[0-9]{1,2}(_[0-9]+)?\\.html");
  return std::regex_match(fileName.begin(), fileName.end(), name);
}

std::string Printable(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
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

}  // namespace simhost
