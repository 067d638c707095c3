// Dates: scenarios give them as MJD, JD or Julian epoch; the world counts simulation seconds
// from the scenario's date.
#pragma once

#include <optional>
#include <string_view>

namespace simhost {

constexpr double kSecondsPerDay = 86400.0;

// The date [MJD] of `Date <kind> <value>`; none for an unknown kind (letter case ignored) or a
// value that is not finite.
std::optional<double> DateToMjd(std::string_view kind, double value);

inline double MjdAt(double startMjd, double simt) { return startMjd + simt / kSecondsPerDay; }

}  // namespace simhost
