// Shared libraries of modules; the room's own helpers, not part of the stand-in's API.
#pragma once

#include <string>

namespace simhost {

void *OpenLibrary(const std::string &path, std::string *error);
void *LibrarySymbol(void *library, const char *name);
void CloseLibrary(void *library);

}  // namespace simhost
