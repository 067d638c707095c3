// The scratch folder, the per-input world and the shared checks of the fuzz targets.
#include "fuzz_support.h"

#include <bit>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <system_error>

#include "plugin/race/registry.h"
#include "plugin/track/track_loader.h"

namespace vfuzz {
namespace {

namespace fs = std::filesystem;

// How far off the display the map may place a shape: points are drawn where they are projected up
// to 2^30 px from the centre (legs beyond are cut there), so every coordinate, a circle around it
// included, stays a plain int [px].
constexpr long long kFarOff = (1LL << 30) + 1024;

fs::path g_base;  // holds the working folder and what lies outside it
// Stays empty until Scratch() has run, which is how that function tells a first call from a later
// one.
fs::path g_root;  // the working folder

// Runs at exit. The process first steps out to the temporary folder, because some platforms refuse
// to remove the folder a process is working in. The error-code overloads keep a filesystem failure
// from throwing out of an exit handler, which would terminate the process.
void RemoveScratch() {
  std::error_code ec;
  fs::current_path(fs::temp_directory_path(ec), ec);
  if (!g_base.empty()) fs::remove_all(g_base, ec);
}

// Half-open: a display 256 wide accepts 0 to 255 and refuses 256.
bool Inside(long long v, long long low, long long high) { return v >= low && v < high; }

// Both ends count as near. The sums are done in long long, so they cannot overflow for a
// coordinate at the edge of int.
bool NearDisplay(long long v, long long centre) { return v >= centre - kFarOff && v <= centre + kFarOff; }

}  // namespace

// The abort is what a fuzzer records as a crash for the current input. It also skips exit
// handlers, so RemoveScratch() does not run and the scratch folder stays on disk after a failure.
void Fail(const char *file, int line, const std::string &what) {
  std::fprintf(stderr, "%s:%d: property failed: %s\n", file, line, what.c_str());
  std::fflush(stderr);
  std::abort();
}

// Creates the folders on the first call and changes the working folder of the whole process, so
// relative paths resolve inside the scratch folder from then on. Later calls only return the path.
const fs::path &Scratch() {
  if (!g_root.empty()) return g_root;
  std::random_device rd;
  const fs::path tmp = fs::temp_directory_path();
  for (;;) {
    g_base = tmp / ("vantrel-fuzz-" + std::to_string(rd()));
    // False means the name already exists, so another random number is drawn; other errors throw
    // and end the loop.
    if (fs::create_directory(g_base)) break;
  }
  // One level below g_base, so a file written through a single ".." still lands in the tree that
  // is removed at exit.
  g_root = g_base / "root";
  fs::create_directories(g_root / "checkpoints" / "logs");
  fs::current_path(g_root);
  std::atexit(RemoveScratch);
  return g_root;
}

// Replaces what the file held and creates missing parent folders. Failures are not reported to the
// caller.
void WriteFile(const std::string &relative, std::string_view content) {
  const fs::path p = Scratch() / relative;
  std::error_code ec;
  fs::create_directories(p.parent_path(), ec);
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
}

// A missing or unreadable folder ends the loop through the error code and gives what was gathered
// so far, possibly nothing. The order of the entries is unspecified.
std::vector<fs::path> Logs() {
  std::vector<fs::path> out;
  std::error_code ec;
  for (fs::directory_iterator it(Scratch() / "checkpoints" / "logs", ec), end; !ec && it != end; it.increment(ec))
    out.push_back(it->path());
  return out;
}

// Logs() has finished its walk before the first removal, so no folder is changed while it is being
// iterated.
void ClearLogs() {
  std::error_code ec;
  for (const fs::path &p : Logs()) fs::remove(p, ec);
}

// A file that cannot be opened reads as an empty string, the same as an empty file.
std::string ReadFile(const fs::path &path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// The scratch folder is entered before the simulator is reset. The lambda adapts the host's
// three-argument step callback to RegistryPreStep(), which takes none.
void FreshWorld(const simhost::Options &options) {
  Scratch();
  simhost::Sim &sim = simhost::Sim::Get();
  sim.Reset(options);
  sim.modules.AddPlugin(
      simhost::PluginExports{"VantrelMFD", InitPlugin, ExitPlugin, [](double, double, double) { RegistryPreStep(); }});
}

void EndWorld() { simhost::Sim::Get().Shutdown(); }

OBJHANDLE AddFlying(const std::string &name, double lonDeg, double latDeg, double alt, double airspeed,
                    double headingDeg) {
  return simhost::Sim::Get().CreateVessel(simhost::FlyingVessel(name, lonDeg, latDeg, alt, airspeed, headingDeg));
}

OBJHANDLE AddLanded(const std::string &name, double lonDeg, double latDeg, const std::string &className) {
  return simhost::Sim::Get().CreateVessel(simhost::LandedVessel(name, lonDeg, latDeg, className));
}

// Gives null when the display does not open. The downcast rests on the display having just been
// opened in the mode of that name.
VantrelMFD *OpenInstrument(OBJHANDLE vessel, int side) {
  simhost::Sim &sim = simhost::Sim::Get();
  if (!sim.displays.OpenDisplay(vessel, side, "Vantrel MFD")) return nullptr;
  return static_cast<VantrelMFD *>(sim.displays.GetDisplay(vessel, side)->mfd);
}

simhost::Display &DisplayOf(OBJHANDLE vessel, int side) {
  simhost::Display *d = simhost::Sim::Get().displays.GetDisplay(vessel, side);
  FUZZ_CHECK(d != nullptr, "a display of a vessel that exists");
  return *d;
}

// A final line feed adds no empty line, but one in the middle does: "a\n\nb\n" gives "a", "" and
// "b". Empty text gives no lines.
std::vector<std::string> Lines(std::string_view text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    lines.emplace_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

// The view borrows the bytes, so it must not outlive data. With size 0 the pointer is not touched
// and may be null.
std::string_view AsText(const std::uint8_t *data, std::size_t size) {
  return size ? std::string_view(reinterpret_cast<const char *>(data), size) : std::string_view();
}

// Gives fewer than n characters when the input runs out first.
std::string Bytes::Text(std::size_t n) {
  std::string out;
  while (n-- > 0 && !Empty()) out += static_cast<char>(Byte());
  return out;
}

// Judges the text alone, without resolving it: "logs/../x" is refused at its second part although
// it would stay inside, while "a..b" passes because only a part that is exactly ".." counts. An
// empty path passes.
bool StaysBelowWorkingFolder(const char *path) {
  if (path[0] == '/' || path[0] == '\\') return false;
  if (path[0] != '\0' && path[1] == ':') return false;  // a drive letter
  std::string_view rest(path);
  for (;;) {
    const std::size_t cut = rest.find_first_of("/\\");
    if (rest.substr(0, cut) == "..") return false;
    if (cut == std::string_view::npos) return true;
    rest.remove_prefix(cut + 1);
  }
}

void CheckRace(const RaceState &race) {
  FUZZ_CHECK(race.status == 0 || race.status == 1, "status " + std::to_string(race.status));
  FUZZ_CHECK(race.finished == 0 || race.finished == 1, "finished " + std::to_string(race.finished));
  // Must come before the checks that read the path as a C string, which would run past the array
  // without a terminator.
  FUZZ_CHECK(std::memchr(race.trackPath, '\0', sizeof race.trackPath) != nullptr, "an unterminated track path");
  FUZZ_CHECK(std::strcmp(race.trackPath, "none") == 0 || StaysBelowWorkingFolder(race.trackPath),
             std::string("track path ") + race.trackPath);
  FUZZ_CHECK(std::memchr(race.trackFileName, '\0', sizeof race.trackFileName) != nullptr,
             "an unterminated track file name");
  FUZZ_CHECK(race.checkpoints.size() <= static_cast<std::size_t>(kMaxCheckpointCount),
             std::to_string(race.checkpoints.size()) + " checkpoints");
  FUZZ_CHECK(race.status == 0 || !race.checkpoints.empty(), "racing without a course");
  for (const Checkpoint &c : race.checkpoints)
    FUZZ_CHECK(std::memchr(c.name, '\0', sizeof c.name) != nullptr, "an unterminated checkpoint name");
}

// The times are kept as bit patterns, so an unchanged NaN equals itself and a change from 0.0 to
// -0.0 shows. Of the course only its length is kept.
RaceFields::RaceFields(const RaceState &race)
    : status(race.status),
      finished(race.finished),
      timerRunning(race.timerRunning),
      nextCheckpoint(race.nextCheckpoint),
      raceTime(std::bit_cast<std::uint64_t>(race.raceTime)),
      timerStart(std::bit_cast<std::uint64_t>(race.timerStart)),
      nextSampleTime(std::bit_cast<std::uint64_t>(race.nextSampleTime)),
      trackPath(race.trackPath),
      checkpoints(race.checkpoints.size()) {}

// Text positions and frame corners must lie on the display; lines and ellipses may reach far off
// it, within the bound of NearDisplay().
void CheckRedraw(const simhost::Display &d) {
  const long long w = d.width, h = d.height;
  const long long cx = w / 2, cy = h / 2;
  for (const simhost::DrawCall &c : d.dc.Calls()) {
    const std::string where = " at " + std::to_string(c.x) + "," + std::to_string(c.y) + " " + std::to_string(c.x2) +
                              "," + std::to_string(c.y2) + " on " + std::to_string(w) + "x" + std::to_string(h);
    switch (c.op) {
      case simhost::DrawOp::Text:
        FUZZ_CHECK(Inside(c.x, 0, w) && Inside(c.y, 0, h), "text \"" + c.text + "\"" + where);
        FUZZ_CHECK(c.text.size() <= 255, "a text line of " + std::to_string(c.text.size()) + " characters");
        break;
      case simhost::DrawOp::RoundRect:
        FUZZ_CHECK(Inside(c.x, 0, w) && Inside(c.x2, 0, w) && Inside(c.y, 0, h) && Inside(c.y2, 0, h), "frame" + where);
        break;
      case simhost::DrawOp::MoveTo:
      case simhost::DrawOp::LineTo:
      case simhost::DrawOp::Ellipse:
        FUZZ_CHECK(NearDisplay(c.x, cx) && NearDisplay(c.y, cy) && NearDisplay(c.x2, cx) && NearDisplay(c.y2, cy),
                   "shape" + where);
        break;
      default:
        break;
    }
  }
  // These counts belong to the simulator's displays together, so a pen left by one display fails
  // the check of another.
  const simhost::PenStats &pens = simhost::Sim::Get().displays.Pens();
  FUZZ_CHECK(pens.Live() == 0, std::to_string(pens.Live()) + " pens left after a redraw");
  FUZZ_CHECK(pens.deleteWhileSelected == 0, "a pen deleted while selected");
  FUZZ_CHECK(d.dc.selected == nullptr, "the display's pen not selected again");
}

// Records are matched by position, so the registry has to list them in the same order before and
// after the redraw.
void RedrawAndCheck() {
  simhost::Sim &sim = simhost::Sim::Get();
  std::vector<RaceFields> before;
  for (const auto &view : RegistryRecords()) before.emplace_back(*view->race);
  sim.displays.RedrawAll();
  std::size_t i = 0;
  for (const auto &view : RegistryRecords()) {
    // The index test comes first, so a record added while drawing fails the check instead of
    // reading past the snapshot.
    FUZZ_CHECK(i < before.size() && before[i] == RaceFields(*view->race), "drawing changed a race");
    ++i;
  }
  for (const simhost::Vessel *v : sim.world.Vessels())
    if (const std::array<simhost::Display, 2> *displays = sim.displays.DisplaysOf(v->handle))
      for (const simhost::Display &d : *displays)
        if (d.mfd) CheckRedraw(d);
}

// Compares field by field, so padding between members plays no part. Numbers must match bit for
// bit, and names over their whole array, including bytes after the terminator.
bool SameCourse(const std::vector<Checkpoint> &a, const std::vector<Checkpoint> &b) {
  if (a.size() != b.size()) return false;
  const auto same = [](double x, double y) {
    return std::bit_cast<std::uint64_t>(x) == std::bit_cast<std::uint64_t>(y);
  };
  for (std::size_t i = 0; i < a.size(); ++i) {
    const Checkpoint &p = a[i], &q = b[i];
    if (!same(p.longitude, q.longitude) || !same(p.latitude, q.latitude) || !same(p.altitude, q.altitude) ||
        !same(p.altitudeThreshold, q.altitudeThreshold) || !same(p.radius, q.radius) || !same(p.maxSpeed, q.maxSpeed) ||
        !same(p.altitudeWarnDistance, q.altitudeWarnDistance) || !same(p.speedWarnDistance, q.speedWarnDistance) ||
        !same(p.heading, q.heading) || std::memcmp(p.name, q.name, sizeof p.name) != 0)
      return false;
  }
  return true;
}

}  // namespace vfuzz
