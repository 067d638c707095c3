// Dates: scenarios give them as MJD, JD or Julian epoch; the world counts simulation seconds
// from the scenario's date.
#pragma once

#include <optional>
#include <string_view>

namespace simhost {

constexpr double kSecondsPerDay = 86400.0;
// The dates a scenario or a recording may give: within +-1e7 days (some 27,000 years either side
// of 1858) a date's last digit is worth less than a millisecond, so every frame moves it on;
// far beyond, the bodies' turns counted from it overflow.
inline constexpr double kMaxMjd = 1e7;

// The date [MJD] of `Date <kind> <value>`; none for an unknown kind (letter case ignored) or a
// value that is not finite.
std::optional<double> DateToMjd(std::string_view kind, double value);

inline double MjdAt(double startMjd, double simt) { return startMjd + simt / kSecondsPerDay; }

}  // namespace simhost
