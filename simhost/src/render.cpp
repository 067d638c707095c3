// Placeholder until the renders land: every writer reports that it wrote nothing.
#include "simhost/render.h"

namespace simhost {

// Gives fixed answers in place of output: text functions return an empty string, the world an
// empty JSON object, and the conversion copies its bytes unchanged. The file writers return false
// without touching the path, and set a message if error is not null.
std::string Cp1252ToUtf8(std::string_view text) { return std::string(text); }
std::string TraceText(const Display &) { return {}; }
std::string SvgText(const Display &) { return {}; }
bool WriteTrace(const Display &, const std::string &, std::string *error) {
  if (error) *error = "renders are not available yet";
  return false;
}
bool WriteSvg(const Display &, const std::string &, std::string *error) {
  if (error) *error = "renders are not available yet";
  return false;
}
std::string WorldJson(const Sim &) { return "{}"; }
bool WriteWorldJson(const Sim &, const std::string &, std::string *error) {
  if (error) *error = "the world dump is not available yet";
  return false;
}

}  // namespace simhost
