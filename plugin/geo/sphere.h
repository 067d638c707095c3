// The sphere's geometry on its own: degree factors, the great-circle distance and the initial
// bearing between two points. No host call, so a tool that measures a course figures it exactly
// as the instrument does.
#pragma once

// Both made from pi written as 3.14159265358979, so they differ from the correctly rounded
// factors in the last digits; the race values depend on these exact ones. Named apart from the
// simulator SDK's RAD and DEG, which come from a longer pi.
constexpr double kRadPerDeg = 3.14159265358979 / 180.0;  // degrees to radians
constexpr double kDegPerRad = 180.0 / 3.14159265358979;  // radians to degrees
static_assert(kRadPerDeg == 0.017453292519943278);
static_assert(kDegPerRad == 57.29577951308238);

// A whole number cut toward zero; NaN gives 0 and values beyond int are clamped.
int TruncateToInt(double value);

// Along the sphere between two points [rad], in the unit of the radius.
double GreatCircleDistance(double lon1, double lat1, double lon2, double lat2, double radius);
// The initial bearing from the first point to the second [rad], cut to whole degrees 0 to 359.
double WholeBearing(double lon1, double lat1, double lon2, double lat2);
