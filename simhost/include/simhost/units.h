// Unit factors of the stand-in: files speak degrees, the world radians.
#pragma once

#include <cmath>
#include <numbers>

namespace simhost {

inline constexpr double kRadPerDeg = std::numbers::pi / 180.0;
inline constexpr double kDegPerRad = 180.0 / std::numbers::pi;

// An angle in [0, 2 pi).
inline double WrapTwoPi(double rad) {
  rad = std::fmod(rad, 2.0 * std::numbers::pi);
  return rad < 0.0 ? rad + 2.0 * std::numbers::pi : rad;
}

}  // namespace simhost
