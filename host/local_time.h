// The operating system's local clock.
#pragma once

#include "windows_types.h"

// The local time as a record of 16-bit fields, which GetLocalTime fills in the caller's storage.
typedef std::uint16_t WORD;

typedef struct _SYSTEMTIME {
  WORD wYear;
  WORD wMonth;
  // Before the day: {2006, 4, 2, 25} is Tuesday 25 April.
  WORD wDayOfWeek;
  WORD wDay;
  WORD wHour;
  WORD wMinute;
  WORD wSecond;
  WORD wMilliseconds;
} SYSTEMTIME, *LPSYSTEMTIME;

extern "C" HOST_API void GetLocalTime(LPSYSTEMTIME time);
