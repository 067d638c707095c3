// A tiny plug-in for the stand-in's tests that keeps a state in scenarios through opcLoadState
// and opcSaveState only: how many times a state was read into it, how many lines the last read
// took, and the last NOTE it read.
#define ORBITER_MODULE
#include <cstdio>
#include <cstring>

#include "host/module_glue.h"
#include "host/orbiter_sdk.h"

namespace {

int g_loads = 0;
int g_lines = 0;
char g_note[64] = "none";

char g_loadsKey[] = "LOADS";
char g_linesKey[] = "LINES";
char g_noteKey[] = "NOTE";

bool Starts(const char *line, const char *key) { return std::strncmp(line, key, std::strlen(key)) == 0; }

}  // namespace

DLLCLBK void opcLoadState(FILEHANDLE scn) {
  char *line = nullptr;
  g_lines = 0;
  while (oapiReadScenario_nextline(scn, line)) {
    ++g_lines;
    if (Starts(line, "LOADS ")) std::sscanf(line + 6, "%d", &g_loads);
    if (Starts(line, "NOTE ")) std::snprintf(g_note, sizeof g_note, "%s", line + 5);
  }
  ++g_loads;
}

DLLCLBK void opcSaveState(FILEHANDLE scn) {
  oapiWriteScenario_int(scn, g_loadsKey, g_loads);
  oapiWriteScenario_int(scn, g_linesKey, g_lines);
  oapiWriteScenario_string(scn, g_noteKey, g_note);
}
