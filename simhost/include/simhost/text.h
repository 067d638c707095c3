// Text rules shared by the stand-in's file readers: blanks, letter case, comments.
#pragma once

#include <string>
#include <string_view>

namespace simhost {

// Space, tab, CR and LF.
constexpr bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
// Blanks removed at both ends.
std::string_view TrimBlanks(std::string_view s);
// ASCII letter case ignored, as Windows compares names.
bool EqualsNoCase(std::string_view a, std::string_view b);
// Comment cut at ';' and surrounding blanks removed.
std::string CleanScenarioLine(std::string_view raw);

}  // namespace simhost
