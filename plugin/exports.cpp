// The plug-in's exports: trampolines into the module's own code.
#include "host/module_glue.h"
#include "plugin/mfd/vantrel_mfd.h"
#include "plugin/race/registry.h"

DLLCLBK void opcDLLInit(HINSTANCE hDLL) { InitPlugin(hDLL); }

DLLCLBK void opcDLLExit(HINSTANCE hDLL) { ExitPlugin(hDLL); }

DLLCLBK void opcPreStep(double, double, double) { RegistryPreStep(); }
