// The file handles of scenarios: the lines a module writes, and the lines handed to it to read.
#include <cmath>
#include <cstdio>

#include "simhost/host_files.h"
#include "simhost/text.h"

namespace simhost {

std::string FormatScenarioFloat(double value) {
  if (!std::isfinite(value)) return std::isnan(value) ? "nan" : (value < 0 ? "-inf" : "inf");
  char buf[512];
  std::snprintf(buf, sizeof buf, "%.6f", value);
  std::string s(buf);
  const std::size_t point = s.find('.');
  if (point != std::string::npos) {
    std::size_t end = s.size();
    while (end > point + 2 && s[end - 1] == '0') --end;
    s.resize(end);
  }
  return s;
}

void ScenarioWriter::WriteItem(std::string_view item, std::string_view value) {
  text += "  ";
  text += item;
  text += ' ';
  text += value;
  text += '\n';
}

bool ScenarioLines::Next(char *&line) {
  if (next_ >= views_.size()) return false;
  buffer_ = CleanScenarioLine(views_[next_++]);
  if (EqualsNoCase(buffer_, "END")) return false;
  line = buffer_.data();
  return true;
}

}  // namespace simhost
