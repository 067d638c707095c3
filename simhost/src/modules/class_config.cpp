// Vessel class files: "item = value" lines read the way oapiReadItem_* read them.
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "simhost/host_files.h"
#include "simhost/text.h"

namespace simhost {

bool ClassConfig::Load(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::stringstream ss;
  ss << in.rdbuf();
  path_ = path;
  SetText(ss.str());
  return true;
}

void ClassConfig::SetText(std::string_view text) {
  lines_.clear();
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    lines_.emplace_back(text.substr(start, end - start));
    start = end + 1;
  }
}

std::optional<std::string> ClassConfig::Find(std::string_view item) const {
  for (const std::string &raw : lines_) {
    const std::string line = CleanScenarioLine(raw);
    if (EqualsNoCase(line, "END_PARSE")) break;
    const std::size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    if (!EqualsNoCase(TrimBlanks(std::string_view(line).substr(0, eq)), item)) continue;
    std::string_view value = TrimBlanks(std::string_view(line).substr(eq + 1));
    if (value.empty()) return std::nullopt;
    return std::string(value);
  }
  return std::nullopt;
}

bool ClassConfig::ReadString(std::string_view item, char *string) const {
  const std::optional<std::string> v = Find(item);
  if (!v || !string) return false;
  const std::size_t n = std::min<std::size_t>(v->size(), 255);
  std::memcpy(string, v->data(), n);
  string[n] = '\0';
  return true;
}

bool ClassConfig::ReadFloat(std::string_view item, double &d) const {
  const std::optional<std::string> v = Find(item);
  if (!v) return false;
  char *end = nullptr;
  const double value = std::strtod(v->c_str(), &end);
  if (end == v->c_str()) return false;
  d = value;
  return true;
}

bool ClassConfig::ReadInt(std::string_view item, int &i) const {
  const std::optional<std::string> v = Find(item);
  if (!v) return false;
  char *end = nullptr;
  errno = 0;
  const long long value = std::strtoll(v->c_str(), &end, 10);
  if (end == v->c_str()) return false;
  i = static_cast<int>(std::clamp<long long>(value, INT_MIN, INT_MAX));
  return true;
}

bool ClassConfig::ReadVector(std::string_view item, VECTOR3 &vec) const {
  const std::optional<std::string> v = Find(item);
  if (!v) return false;
  double parts[3];
  const char *p = v->c_str();
  for (double &part : parts) {
    char *end = nullptr;
    part = std::strtod(p, &end);
    if (end == p) return false;
    p = end;
  }
  vec = {parts[0], parts[1], parts[2]};
  return true;
}

}  // namespace simhost
