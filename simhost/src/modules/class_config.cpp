// Vessel class files: "item = value" lines read the way oapiReadItem_* read them, indexed once.
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "platform/files.h"
#include "simhost/host_files.h"
#include "simhost/text.h"

namespace simhost {

// Indexes the "item = value" lines of a class file in a map that ignores letter case, then answers
// reads from it. Load reads the file and hands the text to SetText, which rebuilds the map; Find
// and the typed reads all go through Lookup. Callers cannot tell a missing item from an empty one,
// and a failed typed read leaves its output untouched.
std::size_t ClassConfig::NoCaseHash::operator()(std::string_view s) const {
  std::size_t h = 14695981039346656037ull;  // FNV-1a over the folded letters
  for (char c : s) {
    h ^= static_cast<unsigned char>((c >= 'A' && c <= 'Z') ? c - 'A' + 'a' : c);
    h *= 1099511628211ull;
  }
  return h;
}

// Must fold letters just as the hash does: "Mass" and "MASS" compare equal, so they need equal
// hashes to meet in the map.
bool ClassConfig::NoCaseEqual::operator()(std::string_view a, std::string_view b) const { return EqualsNoCase(a, b); }

Result<> ClassConfig::Load(const std::string &path) {
  std::string text;
  // A failed read returns before path_ or the index changes, so earlier contents stay in place.
  if (const platform::FileResult read = platform::ReadFile(path, kConfigFileCap, text); !read)
    return Problem{path, 0, "cannot read the class file: " + read.Text()};
  path_ = path;
  SetText(text);
  return Done{};
}

void ClassConfig::SetText(std::string_view text) {
  items_.clear();
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    const std::string line = CleanScenarioLine(text.substr(start, end - start));
    start = end + 1;
    // Later lines never enter the index.
    if (EqualsNoCase(line, "END_PARSE")) break;
    const std::size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    // The first line of an item is the one that counts.
    items_.try_emplace(std::string(TrimBlanks(std::string_view(line).substr(0, eq))),
                       TrimBlanks(std::string_view(line).substr(eq + 1)));
  }
}

// The pointer leads into items_, so SetText invalidates it. As the first line counts, "Size ="
// followed by "Size = 5" still gives null.
const std::string *ClassConfig::Lookup(std::string_view item) const {
  const auto it = items_.find(item);
  return it == items_.end() || it->second.empty() ? nullptr : &it->second;
}

std::optional<std::string> ClassConfig::Find(std::string_view item) const {
  const std::string *value = Lookup(item);
  return value ? std::optional<std::string>(*value) : std::nullopt;
}

bool ClassConfig::ReadString(std::string_view item, char *string) const {
  const std::string *v = Lookup(item);
  if (!v || !string) return false;
  // The caller's buffer must hold 256 characters, terminator included.
  const std::size_t n = std::min<std::size_t>(v->size(), 255);
  std::memcpy(string, v->data(), n);
  string[n] = '\0';
  return true;
}

bool ClassConfig::ReadFloat(std::string_view item, double &d) const {
  const std::string *v = Lookup(item);
  if (!v) return false;
  char *end = nullptr;
  const double value = std::strtod(v->c_str(), &end);
  if (end == v->c_str()) return false;
  d = value;
  return true;
}

bool ClassConfig::ReadInt(std::string_view item, int &i) const {
  const std::string *v = Lookup(item);
  if (!v) return false;
  char *end = nullptr;
  errno = 0;
  const long long value = std::strtoll(v->c_str(), &end, 10);
  if (end == v->c_str()) return false;
  // Out-of-range numbers are pinned to the int limits, so "-3000000000" gives -2147483648.
  i = static_cast<int>(std::clamp<long long>(value, INT_MIN, INT_MAX));
  return true;
}

bool ClassConfig::ReadVector(std::string_view item, VECTOR3 &vec) const {
  const std::string *v = Lookup(item);
  if (!v) return false;
  double parts[3];
  const char *p = v->c_str();
  for (double &part : parts) {
    char *end = nullptr;
    part = std::strtod(p, &end);
    // "1 2" fails at the third number, before vec is touched.
    if (end == p) return false;
    p = end;
  }
  vec = {parts[0], parts[1], parts[2]};
  return true;
}

}  // namespace simhost
