// Terminals on POSIX systems take the escape sequences as they are.
#include "platform/terminal.h"

#include <unistd.h>

namespace platform {

bool IsTerminal(std::FILE *stream) { return stream && ::isatty(::fileno(stream)) == 1; }

}  // namespace platform
