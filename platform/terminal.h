// Terminals, for the progress line of long runs.
#pragma once

#include <cstdio>

namespace platform {

// Whether stream goes to a terminal that takes "\r" and the ANSI erase sequence "\x1b[K" (on
// Windows the console is asked to take them; one that refuses counts as no terminal).
bool IsTerminal(std::FILE *stream);

}  // namespace platform
