// The start-up code that every module carries, in exactly one source file of the module, which
// defines ORBITER_MODULE before any include, as the simulator's own modules do. Against the
// simulator's SDK that definition makes its header refer to the SDK library's dummy() and define
// the ModuleDate export: the reference pulls Orbitersdk.lib's start-up code into the module (its
// DllMain, which calls the simulator's InitLib, the only caller of opcDLLInit, and its
// GetModuleVersion); without it a module may link without them, and the simulator never starts
// it. The stand-in calls the modules' entry points itself and asks only for GetModuleVersion.
#pragma once

#if !defined(ORBITER_MODULE)
#error "define ORBITER_MODULE at the top of the one source file that includes host/module_glue.h"
#endif

#include "orbiter_sdk.h"

#if !defined(VANTREL_ORBITER_SDK)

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
