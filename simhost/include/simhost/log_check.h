// Reading back what the plug-in wrote: a race log must be one run of whole fragments that opens
// with the start of its race, and names printed to a terminal must not carry control bytes.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace simhost {

// Whether a file name is that of a race log: "<track>_<month>-<day>-<year> <hour>-<minute>-<second>"
// with ".html", perhaps with "_<n>" before it for a name already taken in that second.
bool IsRaceLogName(std::string_view fileName);

// What is wrong with a race log's text, or nothing when it is whole.
std::optional<std::string> RaceLogProblem(std::string_view text);

// The text with control bytes (ESC, BEL, ... and DEL) written as \xHH, so that a file name from a
// scenario or a track cannot work the terminal it is printed on.
std::string Printable(std::string_view text);

}  // namespace simhost
