// Module libraries with dlopen: every symbol bound at load, none shared with other modules.
#include "platform/library.h"

#include <dlfcn.h>

namespace platform {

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

}  // namespace platform
