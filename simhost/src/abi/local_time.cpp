// host/local_time.h: the local clock, from the operating system unless the world fixes it.
#include "host/local_time.h"

#include <ctime>

#include "platform/clock.h"
#include "simhost/sim.h"

// Fills the caller's structure from the world's fixed clock if there is one, and otherwise from
// the system clock converted to local time.
void GetLocalTime(LPSYSTEMTIME time) {
  if (!time) return;
  if (const auto &fixed = simhost::Sim::Get().world.LocalClock()) {
    *time = *fixed;
    return;
  }
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  platform::LocalTime(now, tm);
  // std::tm counts years from 1900 and months from 0, so tm_year 124 and tm_mon 0 become 2024 and
  // 1.
  time->wYear = static_cast<WORD>(tm.tm_year + 1900);
  time->wMonth = static_cast<WORD>(tm.tm_mon + 1);
  time->wDayOfWeek = static_cast<WORD>(tm.tm_wday);
  time->wDay = static_cast<WORD>(tm.tm_mday);
  time->wHour = static_cast<WORD>(tm.tm_hour);
  time->wMinute = static_cast<WORD>(tm.tm_min);
  time->wSecond = static_cast<WORD>(tm.tm_sec);
  time->wMilliseconds = 0;
}
