// Shared libraries of modules, loaded by the system's own loader; the room's own helpers, not
// part of the stand-in's API.
#pragma once

#include "platform/library.h"

namespace simhost {

using platform::CloseLibrary;
using platform::LibrarySymbol;
using platform::OpenLibrary;

}  // namespace simhost
