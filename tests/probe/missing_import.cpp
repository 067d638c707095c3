// A plug-in built against a newer stand-in than the one it meets: it imports a host function that
// vantrel-sim.exe does not export. Windows refuses to load it; wine loads it with a stub in place
// and only warns, which the wine tests must turn into a failure.
#include "host/orbiter_sdk.h"

extern "C" __declspec(dllimport) int oapiNoSuchCall();

DLLCLBK void opcDLLInit(HINSTANCE) {}

// Never called: it only holds the import.
DLLCLBK int MissingImportHeld() { return oapiNoSuchCall(); }
