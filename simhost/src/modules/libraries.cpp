// Shared libraries of modules, loaded with dlopen and reached only through their exports.
#include "libraries.h"

#include <dlfcn.h>

namespace simhost {

void *OpenLibrary(const std::string &path, std::string *error) {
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

}  // namespace simhost
