// Date forms of a scenario's environment.
#include "simhost/mjd.h"

#include <cctype>
#include <cmath>
#include <string>

namespace simhost {

std::optional<double> DateToMjd(std::string_view kind, double value) {
  if (!std::isfinite(value)) return std::nullopt;
  std::string k;
  for (char c : kind) k += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (k == "MJD") return value;
  if (k == "JD") return value - 2400000.5;
  // Julian epoch: years of 365.25 days from J2000.0 (JD 2451545.0).
  if (k == "JE") return 2451545.0 + (value - 2000.0) * 365.25 - 2400000.5;
  return std::nullopt;
}

}  // namespace simhost
