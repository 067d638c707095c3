// Scenario items written and read by modules, and vessel class configuration items.
#include "simhost/host_files.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

namespace simhost {
namespace {

// Reads and writes "item value" text for modules through C-style calls that take an opaque handle.
// Each call casts the handle to HostFile and checks its kind before using the derived class, so a
// null or mismatched handle does nothing or returns false. Writing appends to the writer's text.
// Both scenario reading and configuration lookup pass their lines through CleanScenarioLine first.
// A ClassConfig needs Load or SetText before Find has lines to search, and Find scans them from
// the top on each call.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

char Fold(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (Fold(a[i]) != Fold(b[i])) return false;
  return true;
}

// Everything from the first semicolon on is comment: "Size = 5 ; radius" becomes "Size = 5", and a
// line holding only a comment becomes empty.
std::string CleanScenarioLine(std::string_view raw) {
  const std::size_t semicolon = raw.find(';');
  if (semicolon != std::string_view::npos) raw = raw.substr(0, semicolon);
  return std::string(Trim(raw));
}

std::string FormatScenarioFloat(double value) {
  if (!std::isfinite(value)) return std::isnan(value) ? "nan" : (value < 0 ? "-inf" : "inf");
  // The largest double has 309 digits before the point, so sign, point, six decimals and
  // terminator fit easily.
  char buf[512];
  std::snprintf(buf, sizeof buf, "%.6f", value);
  std::string s(buf);
  const std::size_t point = s.find('.');
  if (point != std::string::npos) {
    // Trailing zeros go, but one decimal always stays: 2.5 is printed as "2.500000" and cut to
    // "2.5", while 3 ends as "3.0".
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

// The line handed out points into buffer_, so it holds only until the next call. On false the
// caller's pointer is left unchanged.
bool ScenarioLines::Next(char *&line) {
  if (next_ >= lines_.size()) return false;
  last_ = next_++;
  handed_ = true;
  buffer_ = CleanScenarioLine(lines_[last_]);
  // The END line is already consumed here, so another call would continue with the line after it.
  if (EqualsNoCase(buffer_, "END")) return false;
  line = buffer_.data();
  return true;
}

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
  // With <=, text ending in a newline yields one last empty line; without a final newline, start
  // becomes size + 1 and the loop ends.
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
    if (!EqualsNoCase(Trim(std::string_view(line).substr(0, eq)), item)) continue;
    std::string_view value = Trim(std::string_view(line).substr(eq + 1));
    // The first matching line decides, so an empty value hides a later line with the same item.
    if (value.empty()) return std::nullopt;
    return std::string(value);
  }
  return std::nullopt;
}

}  // namespace simhost

using simhost::ClassConfig;
using simhost::HostFile;
using simhost::ScenarioLines;
using simhost::ScenarioWriter;

namespace {

ScenarioWriter *Writer(FILEHANDLE f) {
  auto *h = static_cast<HostFile *>(f);
  return h && h->kind == HostFile::Kind::ScenarioWriter ? static_cast<ScenarioWriter *>(h) : nullptr;
}

const ClassConfig *Config(FILEHANDLE f) {
  auto *h = static_cast<HostFile *>(f);
  return h && h->kind == HostFile::Kind::ClassConfig ? static_cast<ClassConfig *>(h) : nullptr;
}

std::optional<std::string> Item(FILEHANDLE f, const char *item) {
  const ClassConfig *c = Config(f);
  if (!c || !item) return std::nullopt;
  return c->Find(item);
}

}  // namespace

void oapiWriteScenario_string(FILEHANDLE scn, char *item, char *string) {
  if (ScenarioWriter *w = Writer(scn)) w->WriteItem(item ? item : "", string ? string : "");
}

void oapiWriteScenario_int(FILEHANDLE scn, char *item, int i) {
  if (ScenarioWriter *w = Writer(scn)) w->WriteItem(item ? item : "", std::to_string(i));
}

void oapiWriteScenario_float(FILEHANDLE scn, char *item, double d) {
  if (ScenarioWriter *w = Writer(scn)) w->WriteItem(item ? item : "", simhost::FormatScenarioFloat(d));
}

bool oapiReadScenario_nextline(FILEHANDLE scn, char *&line) {
  auto *h = static_cast<HostFile *>(scn);
  if (!h || h->kind != HostFile::Kind::ScenarioLines) return false;
  return static_cast<ScenarioLines *>(h)->Next(line);
}

bool oapiReadItem_string(FILEHANDLE f, char *item, char *string) {
  const std::optional<std::string> v = Item(f, item);
  if (!v || !string) return false;
  // At most 255 characters are copied, so the caller's buffer needs room for 256 with the
  // terminator.
  const std::size_t n = std::min<std::size_t>(v->size(), 255);
  std::memcpy(string, v->data(), n);
  string[n] = '\0';
  return true;
}

bool oapiReadItem_float(FILEHANDLE f, char *item, double &d) {
  const std::optional<std::string> v = Item(f, item);
  if (!v) return false;
  char *end = nullptr;
  const double value = std::strtod(v->c_str(), &end);
  // strtod leaves end at the start when it finds no number. Text after a number is ignored: "12.5
  // m" gives 12.5.
  if (end == v->c_str()) return false;
  d = value;
  return true;
}

bool oapiReadItem_int(FILEHANDLE f, char *item, int &i) {
  const std::optional<std::string> v = Item(f, item);
  if (!v) return false;
  char *end = nullptr;
  errno = 0;
  const long long value = std::strtoll(v->c_str(), &end, 10);
  if (end == v->c_str()) return false;
  // Values outside int are pinned to its limits: "3000000000" gives 2147483647.
  i = static_cast<int>(std::clamp<long long>(value, INT_MIN, INT_MAX));
  return true;
}

bool oapiReadItem_vec(FILEHANDLE f, char *item, VECTOR3 &vec) {
  const std::optional<std::string> v = Item(f, item);
  if (!v) return false;
  double parts[3];
  const char *p = v->c_str();
  for (double &part : parts) {
    char *end = nullptr;
    part = std::strtod(p, &end);
    // All three numbers must parse before vec is written. White space separates them; "1,2,3"
    // stops at the first comma and fails.
    if (end == p) return false;
    p = end;
  }
  vec = {parts[0], parts[1], parts[2]};
  return true;
}
