// What vantrel-sim prints of the files a run wrote: which are race logs, and names made safe for
// a terminal.
#pragma once

#include <string>
#include <string_view>

namespace simhost {

// Whether a file name is that of a race log: "<track>_<month>-<day>-<year> <hour>-<minute>-<second>"
// with ".html", perhaps with "_<n>" before it for a name already taken in that second.
bool IsRaceLogName(std::string_view fileName);

// The text with control bytes (ESC, BEL, ... and DEL) written as \xHH, so that a file name from a
// scenario or a track cannot work the terminal it is printed on.
std::string Printable(std::string_view text);

}  // namespace simhost
