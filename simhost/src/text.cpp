// Text rules shared by the stand-in's file readers and writers.
#include "simhost/text.h"

#include <cmath>
#include <cstdio>

namespace simhost {
// Strips comments and outer blanks from scenario lines, and prints numbers without needless
// trailing zeros.
std::string CleanScenarioLine(std::string_view raw) {
  const std::size_t semicolon = raw.find(';');
  if (semicolon != std::string_view::npos) raw = raw.substr(0, semicolon);
  return std::string(TrimBlanks(raw));
}

std::string FormatNumber(double value, int decimals) {
  if (!std::isfinite(value)) return std::isnan(value) ? "nan" : (value < 0 ? "-inf" : "inf");
  char buf[400];
  std::snprintf(buf, sizeof buf, "%.*f", decimals < 1 ? 1 : decimals, value);
  std::string s(buf);
  std::size_t end = s.size();
  // Trimming stops one digit after the point: 3.000 becomes 3.0.
  const std::size_t point = s.find('.');
  while (end > point + 2 && s[end - 1] == '0') --end;
  s.resize(end);
  if (s == "-0.0") s = "0.0";
  return s;
}

// A tiny positive value must not be written as zero: 0.00001 at 3 decimals falls back to 17
// significant digits.
std::string FormatPositive(double value, int decimals) {
  std::string s = FormatNumber(value, decimals);
  if (value > 0.0 && s == "0.0") {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.17g", value);
    s = buf;
  }
  return s;
}

}  // namespace simhost
