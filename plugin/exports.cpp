// The plug-in's exports: trampolines into the module's own code; nothing may throw into the host.
// The module's start-up code lives here (host/module_glue.h).
#define ORBITER_MODULE
#include "host/module_glue.h"
#include "plugin/mfd/vantrel_mfd.h"
#include "plugin/race/registry.h"

DLLCLBK void opcDLLInit(HINSTANCE hDLL) noexcept { InitPlugin(hDLL); }

DLLCLBK void opcDLLExit(HINSTANCE hDLL) noexcept { ExitPlugin(hDLL); }

DLLCLBK void opcPreStep(double, double, double) noexcept { RegistryPreStep(); }
