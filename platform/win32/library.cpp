// Module libraries with LoadLibrary, as the simulator loads its modules. A module's own imports
// are looked for beside it first.
#include "platform/library.h"

#include <windows.h>

#include <filesystem>
#include <system_error>

#include "platform/win32/system_message.h"

namespace platform {

void *OpenLibrary(const std::string &path, std::string *error) {
  std::error_code ec;
  const std::filesystem::path file = std::filesystem::absolute(std::filesystem::path(path), ec);
  // A missing library or import is reported by the caller, not in a dialog box.
  DWORD before = 0;
  SetThreadErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX, &before);
  HMODULE module = LoadLibraryExW(file.wstring().c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  const DWORD code = GetLastError();
  SetThreadErrorMode(before, nullptr);
  if (!module && error) *error = "cannot load " + path + ": " + SystemMessage(code);
  return module;
}

void *LibrarySymbol(void *library, const char *name) {
  return library ? reinterpret_cast<void *>(GetProcAddress(static_cast<HMODULE>(library), name)) : nullptr;
}

void CloseLibrary(void *library) {
  if (library) FreeLibrary(static_cast<HMODULE>(library));
}

}  // namespace platform
