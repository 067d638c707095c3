// The words of scenario lines: numbers, names, display sides and statuses.
#include <charconv>
#include <cmath>

#include "reader.h"

namespace simhost::scenario_reader {

// from_chars accepts no leading '+', so one is dropped first. The whole text must be used up:
// "1.5x" and an empty string give nothing, and so do "inf" and "nan", which from_chars itself
// accepts.
std::optional<double> ParseDouble(std::string_view s) {
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  double v = 0.0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || end != s.data() + s.size() || !std::isfinite(v)) return std::nullopt;
  return v;
}

// As ParseDouble, for whole numbers: "3.0" stops at the point and gives nothing, as does a value
// too large for int.
std::optional<int> ParseInt(std::string_view s) {
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  int v = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return v;
}

std::string Quote(std::string_view s) { return "'" + std::string(s) + "'"; }

// An unquoted name is the whole rest of the line, so it may hold spaces. The quoted case calls
// Need after Rest and relies on Rest leaving the words unread.
std::string NameFrom(Words &w, int line, const std::string &what) {
  std::string rest = w.Rest();
  if (!rest.empty() && rest.front() == '"') {
    std::string name = w.Need(what);
    w.End(what);
    return name;
  }
  if (rest.empty()) throw Failure{line, "missing " + what};
  return rest;
}

int SideFrom(Words &w) {
  const std::string word = w.Need("display side (Left or Right)");
  std::optional<int> side = ParseSide(word);
  if (!side) throw Failure{0, "unknown display side " + Quote(word) + " (Left or Right)"};
  return *side;
}

double Latitude(Words &w) {
  const double lat = w.Number("latitude");
  if (lat < -90.0 || lat > 90.0) throw Failure{0, "latitude out of range: " + FormatNumber(lat, 9)};
  return lat;
}

// Refuses both separators on every platform. An empty string passes: an empty Playback makes
// FindRecording use the scenario file's stem.
bool SafeFileName(std::string_view s) {
  return s.find('/') == std::string_view::npos && s.find('\\') == std::string_view::npos && s != "." && s != "..";
}
bool LandedFrom(Words &w, int line, const std::string &item) {
  const std::string status = w.Need("Landed or Flying");
  if (EqualsNoCase(status, "Landed")) return true;
  if (EqualsNoCase(status, "Flying")) return false;
  throw Failure{line, "unknown " + item + " " + Quote(status) + " (Landed or Flying)"};
}

}  // namespace simhost::scenario_reader
