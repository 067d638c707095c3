// The local clock, broken down in the system's time zone.
#pragma once

#include <ctime>

namespace platform {

// False when the system cannot break the time down.
bool LocalTime(std::time_t time, std::tm &out);

}  // namespace platform
