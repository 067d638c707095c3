// Text rules shared by the stand-in's file readers and writers: blanks, letter case, comments,
// numbers.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace simhost {

// Space, tab, CR and LF.
constexpr bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
// Inline: every line of a scenario passes through these, most of them more than once.
// Blanks removed at both ends.
constexpr std::string_view TrimBlanks(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}
constexpr char FoldCase(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
// ASCII letter case ignored, as Windows compares names.
constexpr bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (FoldCase(a[i]) != FoldCase(b[i])) return false;
  return true;
}
constexpr bool StartsWithNoCase(std::string_view s, std::string_view prefix) {
  return s.size() >= prefix.size() && EqualsNoCase(s.substr(0, prefix.size()), prefix);
}
// Comment cut at ';' and surrounding blanks removed.
std::string CleanScenarioLine(std::string_view raw);
// Numbers as scenarios write them: fixed notation with up to `decimals` digits, trailing zeros
// dropped but one digit kept after the point.
std::string FormatNumber(double value, int decimals);
// The same for a value that must stay positive: one too small for the decimals is written with
// the digits it needs rather than as 0.
std::string FormatPositive(double value, int decimals);

}  // namespace simhost
