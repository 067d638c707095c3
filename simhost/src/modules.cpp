// Shared libraries of modules, loaded with dlopen and reached only through their exports.
#include <dlfcn.h>

#include "internal.h"
#include "simhost/sim.h"

namespace simhost {

// Loads plug-in libraries and finds their entry points by name. LoadPlugin opens the library,
// looks up three optional functions and passes them to AddPlugin, which stores them before calling
// init. A library that exports none of the three is closed again and the load fails.
void *OpenLibrary(const std::string &path, std::string *error) {
  // RTLD_NOW makes unresolved functions fail here instead of at their first call, and RTLD_LOCAL
  // keeps one module's symbols from resolving another's.
  void *dl = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!dl && error) {
    const char *why = dlerror();
    *error = why ? why : ("cannot load " + path);
  }
  return dl;
}

void *LibrarySymbol(void *library, const char *name) { return library ? dlsym(library, name) : nullptr; }

void CloseLibrary(void *library) {
  if (library) dlclose(library);
}

void Sim::AddPlugin(const PluginExports &exports, void *dl) {
  pluginExports_.push_back(exports);
  pluginExports_.back().library = dl;
  if (exports.init) {
    Dispatch dispatch(*this);
    exports.init(static_cast<HINSTANCE>(dl));
  }
}

bool Sim::LoadPlugin(const std::string &path, std::string *error) {
  void *dl = OpenLibrary(path, error);
  if (!dl) return false;
  PluginExports e;
  e.name = path;
  e.init = reinterpret_cast<void (*)(HINSTANCE)>(LibrarySymbol(dl, "opcDLLInit"));
  e.exit = reinterpret_cast<void (*)(HINSTANCE)>(LibrarySymbol(dl, "opcDLLExit"));
  e.preStep = reinterpret_cast<void (*)(double, double, double)>(LibrarySymbol(dl, "opcPreStep"));
  if (!e.init && !e.exit && !e.preStep) {
    if (error) *error = path + " exports none of opcDLLInit, opcDLLExit, opcPreStep";
    CloseLibrary(dl);
    return false;
  }
  AddPlugin(e, dl);
  return true;
}

}  // namespace simhost
