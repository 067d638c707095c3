// What vantrel-sim prints of the files a run wrote: which are race logs, and names made safe for
// a terminal.
#pragma once

#include <string>
#include <string_view>

#include "simhost/escape.h"  // Printable, for what is printed of them

namespace simhost {

// Whether a file name is that of a race log: "<track>_<month>-<day>-<year> <hour>-<minute>-<second>"
// with ".html", perhaps with "_<n>" before it for a name already taken in that second.
bool IsRaceLogName(std::string_view fileName);

}  // namespace simhost
