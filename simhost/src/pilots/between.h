// Steps between two samples of a recorded flight or race, for values of any size: what a file
// gives may lie near the largest numbers, where a difference overflows.
#pragma once

#include <cmath>

namespace simhost {

// (-180, 180]
inline double WrapDeg180(double a) {
  a = std::fmod(a, 360.0);
  if (a > 180.0) a -= 360.0;
  if (a <= -180.0) a += 360.0;
  return a;
}

// From a to b the short way round [deg], in (-180, 180].
inline double TurnDeg(double a, double b) {
  const double d = b - a;
  return WrapDeg180(std::isfinite(d) ? d : WrapDeg180(b) - WrapDeg180(a));
}

// a + f (b - a).
inline double Between(double a, double b, double f) {
  const double d = b - a;
  return std::isfinite(d) ? a + f * d : (1 - f) * a + f * b;
}

// Where t lies from a (0) to b (1), for a < b.
inline double Fraction(double t, double a, double b) {
  const double span = b - a;
  return std::isfinite(span) ? (t - a) / span : (t / 2 - a / 2) / (b / 2 - a / 2);
}

}  // namespace simhost
