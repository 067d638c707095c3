// The local clock on POSIX systems: the thread-safe form of localtime.
#include "platform/clock.h"

namespace platform {

bool LocalTime(std::time_t time, std::tm &out) { return localtime_r(&time, &out) != nullptr; }

}  // namespace platform
