// Start-up glue that every module carries: include in exactly one source file of a module.
// Against the simulator's SDK, its static library Orbitersdk.lib brings this glue (and the
// library entry point) into every module instead.
#pragma once

#if !defined(VANTREL_ORBITER_SDK)
#include "windows_types.h"

namespace host_glue {
// The build date as YYMMDD, from the compiler's "Mmm dd yyyy".
constexpr int BuildDate(const char *d) {
  const char m0 = d[0], m1 = d[1], m2 = d[2];
  int month = (m0 == 'J' && m1 == 'a')   ? 1
              : (m0 == 'F')              ? 2
              : (m0 == 'M' && m2 == 'r') ? 3
              : (m0 == 'A' && m1 == 'p') ? 4
              : (m0 == 'M')              ? 5
              : (m0 == 'J' && m2 == 'n') ? 6
              : (m0 == 'J')              ? 7
              : (m0 == 'A')              ? 8
              : (m0 == 'S')              ? 9
              : (m0 == 'O')              ? 10
              : (m0 == 'N')              ? 11
                                         : 12;
  int day = (d[4] == ' ' ? 0 : d[4] - '0') * 10 + (d[5] - '0');
  int year = (d[9] - '0') * 10 + (d[10] - '0');
  return year * 10000 + month * 100 + day;
}
}  // namespace host_glue

// NOLINTNEXTLINE(misc-definitions-in-headers): the header goes into one source file per module.
DLLCLBK int GetModuleVersion() { return host_glue::BuildDate(__DATE__); }
#endif
