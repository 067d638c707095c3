/*
 * Reads a track file twice over: as raw text, cut here into numbered key and value entries, and
 * through KeyValueFile, which answers the lookups by key. Line() serves the first view,
 * CountValue() and ReadCheckpointAt() the second. Load() must come before any of them, since they
 * use file_ without testing it.
 */
#include "tools/track_lines.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>
#include <unordered_set>
#include <cctype>

#include "plugin/track/key_value_file.h"

namespace vtools {

struct TrackLines::File {
  KeyValueFile reader;
  std::string text;
  struct Entry {
    int number;
    std::string key, value;
    bool first;
  };
  std::vector<Entry> lines;
};

// Constructor and destructor stand here because unique_ptr needs the complete File to delete it,
// and the header only declares it.
TrackLines::TrackLines() = default;
TrackLines::~TrackLines() = default;

bool TrackLines::Load(const std::string &path) {
  // Replaced before the open, so a failed load leaves no lines of an earlier file behind.
  file_ = std::make_unique<File>();
  std::FILE *f = std::fopen(path.c_str(), "rb");
  if (!f) {
    error_ = std::strerror(errno);
    return false;
  }
  char buffer[1 << 16];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) file_->text.append(buffer, n);
  std::fclose(f);
  file_->reader.Load(path.c_str());
  std::unordered_set<std::string> keys;
  int number = 0;
  for (std::size_t at = 0; at <= file_->text.size();) {
    std::size_t end = file_->text.find('\n', at);
    if (end == std::string::npos) end = file_->text.size();
    // Counted before anything is skipped, so numbers match the file though blank and comment lines
    // get no entry: an entry's index is not its line number.
    ++number;
    std::string line = file_->text.substr(at, end - at);
    at = end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (const std::size_t semi = line.find(';'); semi != std::string::npos) line.resize(semi);
    // Leading equals signs are passed over: "==Lat = 5" has the key "Lat".
    std::size_t start = line.find_first_not_of('=');
    if (start == std::string::npos) continue;
    const std::size_t eq = line.find('=', start);
    std::string key;
    for (std::size_t i = start; i < (eq == std::string::npos ? line.size() : eq); ++i)
      if (line[i] != ' ') key += line[i];
    const std::string value = eq == std::string::npos ? std::string() : JoinWords(SplitText(line.substr(eq), "= "), 0);
    std::string folded = key;
    for (char &c : folded) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // Keys compare without case: after "Lat", a later "LAT" is not first. An empty key never is.
    const bool first = !key.empty() && keys.insert(folded).second;
    file_->lines.push_back({number, key, value, first});
    if (end == file_->text.size()) break;
  }
  return true;
}

std::size_t TrackLines::Bytes() const { return file_->reader.Bytes(); }
std::size_t TrackLines::LineCount() const { return file_->lines.size(); }
// The key and value are views into the stored entry, valid until the next Load() or destruction;
// the index is not checked.
TrackLine TrackLines::Line(std::size_t i) const {
  const File::Entry &e = file_->lines[i];
  return {e.number, e.key, e.value, e.first};
}
int TrackLines::CountValue() const { return file_->reader.GetInt("CheckpointCount"); }
Checkpoint TrackLines::ReadCheckpointAt(int n) const {
  const KeyValueFile &r = file_->reader;
  const std::string p = "Checkpoint_" + std::to_string(n) + "_";
  Checkpoint c;
  c.longitude = r.GetDouble(p + "Lon");
  c.latitude = r.GetDouble(p + "Lat");
  c.altitude = r.GetDouble(p + "Alt");
  c.altitudeThreshold = r.GetDouble(p + "AltThresh");
  c.radius = r.GetDouble(p + "Radius");
  c.maxSpeed = r.GetInt(p + "MaxSpeed");
  c.altitudeWarnDistance = r.GetInt(p + "AltWarnDist");
  c.speedWarnDistance = r.GetInt(p + "VelWarnDist");
  char name[256];
  r.GetText(p + "Name", name, sizeof name);
  c.name = name;
  c.heading = r.GetDouble(p + "Heading");
  return c;
}

}  // namespace vtools
