// The local clock on Windows: the C runtime's localtime_s, which takes its arguments the other way.
#include "platform/clock.h"

namespace platform {

bool LocalTime(std::time_t time, std::tm &out) { return localtime_s(&out, &time) == 0; }

}  // namespace platform
