// Reading back what the plug-in wrote: a race log must be one run of whole fragments that opens
// with the start of its race, and names printed to a terminal must not carry control bytes.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace simhost {

// What is wrong with a race log's text, or nothing when it is whole.
std::optional<std::string> RaceLogProblem(std::string_view text);

// The text with control bytes (ESC, BEL, ... and DEL) written as \xHH, so that a file name from a
// scenario or a track cannot work the terminal it is printed on.
std::string Printable(std::string_view text);

}  // namespace simhost
