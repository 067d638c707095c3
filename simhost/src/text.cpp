// Text rules shared by the stand-in's file readers.
#include "simhost/text.h"

namespace simhost {
std::string CleanScenarioLine(std::string_view raw) {
  const std::size_t semicolon = raw.find(';');
  if (semicolon != std::string_view::npos) raw = raw.substr(0, semicolon);
  return std::string(TrimBlanks(raw));
}

}  // namespace simhost
