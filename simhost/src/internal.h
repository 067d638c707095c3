// Pieces shared by the stand-in's own sources; not part of its API.
#pragma once

#include <string>

namespace simhost {

void *OpenLibrary(const std::string &path, std::string *error);
void *LibrarySymbol(void *library, const char *name);
void CloseLibrary(void *library);

}  // namespace simhost
