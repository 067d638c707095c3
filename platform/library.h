// Shared libraries of modules: loaded by file name and reached only through their exports.
#pragma once

#include <string>

namespace platform {

// What a module's file name ends with on this system.
#if defined(_WIN32)
inline constexpr const char *kModuleSuffix = ".dll";
#else
inline constexpr const char *kModuleSuffix = ".so";
#endif

// The library at path with all its imports bound, or null with *error (if given) saying why.
void *OpenLibrary(const std::string &path, std::string *error);
// The address of an export, or null when the library (or the export) is missing.
void *LibrarySymbol(void *library, const char *name);
void CloseLibrary(void *library);

}  // namespace platform
