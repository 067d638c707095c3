// Great circles on a sphere, with the instrument's own factors and cuts.
#include "plugin/geo/sphere.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace {

constexpr double kFullCircle = 360.0;  // [deg]

}  // namespace

int TruncateToInt(double value) {
  if (std::isnan(value)) return 0;
  if (value >= static_cast<double>(INT_MAX)) return INT_MAX;
  if (value <= static_cast<double>(INT_MIN)) return INT_MIN;
  return static_cast<int>(value);
}

double GreatCircleDistance(double lon1, double lat1, double lon2, double lat2, double radius) {
  double c = std::sin(lat1) * std::sin(lat2) + std::cos(lat1) * std::cos(lat2) * std::cos(lon2 - lon1);
  // Rounding carries c just past 1 for identical points.
  c = std::clamp(c, -1.0, 1.0);
  return radius * std::acos(c);
}

double WholeBearing(double lon1, double lat1, double lon2, double lat2) {
  const double dLon = lon2 - lon1;
  const double y = std::sin(dLon) * std::cos(lat2);
  const double x = std::cos(lat1) * std::sin(lat2) - std::sin(lat1) * std::cos(lat2) * std::cos(dLon);
  const double theta = std::atan2(y, x) * kDegPerRad;
  return static_cast<double>(TruncateToInt(theta + kFullCircle) % static_cast<int>(kFullCircle));
}
