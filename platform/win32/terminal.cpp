// Terminals on Windows: a console, asked to take the escape sequences. The NUL device also counts
// as a terminal for the C runtime, but has no console mode.
#include "platform/terminal.h"

#include <io.h>
#include <windows.h>

namespace platform {

bool IsTerminal(std::FILE *stream) {
  const int fd = stream ? _fileno(stream) : -1;
  if (fd < 0 || !_isatty(fd)) return false;
  const HANDLE console = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
  DWORD mode = 0;
  if (console == INVALID_HANDLE_VALUE || !GetConsoleMode(console, &mode)) return false;
  return (mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0 ||
         SetConsoleMode(console, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0;
}

}  // namespace platform
