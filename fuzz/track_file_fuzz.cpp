// Any bytes as a track file: typed into the instrument and loaded twice (the same file must read
// as the same course, with the markers of that course in the world), then a race started and
// flown through the checkpoints with every page drawn along the way; a finished race's log must
// hold the whole race and no markup but the log's own.
#include <bit>
#include <cmath>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "fuzz_support.h"
#include "plugin/geo/geodesy.h"
#include "plugin/race/registry.h"

namespace {

using simhost::Sim;

// Gates flown per input; a longer course is loaded and drawn but not flown to its finish.
constexpr std::size_t kFlownGates = 64;

constexpr SYSTEMTIME kClock{2006, 4, 2, 25, 13, 5, 9, 0};

bool Same(double a, double b) { return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b); }

// The world holds exactly one marker per checkpoint, where the checkpoint is and turned to it.
void CheckMarkers(const std::vector<Checkpoint> &course) {
  std::unordered_map<std::string, const simhost::Vessel *> markers;
  for (const simhost::Vessel *v : Sim::Get().world.Vessels())
    if (!v->pendingDelete &&
        (v->className == "MERX_Start" || v->className == "MERX_Finish" || v->className == "MERX_CHKPT"))
      markers[v->name] = v;
  FUZZ_CHECK(markers.size() == course.size(),
             std::to_string(markers.size()) + " markers for " + std::to_string(course.size()) + " checkpoints");
  for (std::size_t i = 0; i < course.size(); ++i) {
    const std::string name = i == 0                   ? "MERX_Start"
                             : i + 1 == course.size() ? "MERX_Finish"
                                                      : "MERX_Checkpoint " + std::to_string(i);
    const auto it = markers.find(name);
    FUZZ_CHECK(it != markers.end(), "no marker " + name);
    const simhost::Vessel &m = *it->second;
    FUZZ_CHECK(m.landed && Same(m.lon, course[i].longitude * kRadPerDeg) &&
                   Same(m.lat, course[i].latitude * kRadPerDeg) && Same(m.heading, course[i].heading * kRadPerDeg),
               name + " is not where its checkpoint is");
  }
}

void TypeTrackName(OBJHANDLE racer, const char *name) {
  Sim &sim = Sim::Get();
  FUZZ_CHECK(sim.displays.SendKey(racer, MFD_LEFT, OAPI_KEY_L), "the load key is consumed");
  FUZZ_CHECK(sim.displays.EnterInput(name), "the load key opens the input box");
  FUZZ_CHECK(!sim.displays.PendingInput().has_value(), "the box closes: the typed track exists");
}

// Into the checkpoint's space as far as finite values allow, within its limits.
void FlyInto(OBJHANDLE racer, const Checkpoint &c) {
  simhost::Vessel *v = Sim::Get().world.Find(racer);
  if (!v) return;
  const double lon = std::isfinite(c.longitude) ? c.longitude * kRadPerDeg : v->lon;
  const double lat = std::isfinite(c.latitude) ? c.latitude * kRadPerDeg : v->lat;
  const double alt = std::isfinite(c.altitude) ? c.altitude : v->alt;
  const double airspeed = c.maxSpeed > 0.0 && std::isfinite(c.maxSpeed) ? c.maxSpeed / 2.0 : 50.0;
  Sim::Get().world.Place(*v, lon, lat, alt, v->heading, airspeed);
}

std::size_t Count(const std::string &text, const std::string &what) {
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
  return n;
}

// Every '<' of a log opens one of the log's own tags: names from files arrive escaped.
void CheckOnlyOwnMarkup(const std::string &log) {
  static const char *const kTags[] = {"center", "/center", "b", "/b", "h1", "/h1", "h2", "/h2", "p", "/p", "br/"};
  for (std::size_t at = log.find('<'); at != std::string::npos; at = log.find('<', at + 1)) {
    const std::size_t close = log.find('>', at);
    FUZZ_CHECK(close != std::string::npos, "an unclosed tag in the log");
    const std::string tag = log.substr(at + 1, close - at - 1);
    bool known = false;
    for (const char *t : kTags) known = known || tag == t;
    FUZZ_CHECK(known, "markup <" + tag + "> in the log");
  }
}

// A race flown from the start command to the finish: header, timer start, every gate but the
// finish passed once, the completion block last.
void CheckFinishedLog(std::size_t checkpoints) {
  std::size_t complete = 0;
  for (const auto &path : vfuzz::Logs()) {
    const std::string log = vfuzz::ReadFile(path);
    CheckOnlyOwnMarkup(log);
    if (Count(log, "<p><b><h1><center>Race Complete") == 0) continue;
    ++complete;
    FUZZ_CHECK(log.starts_with("<center><b><h1>fuzz.chkpt</h1></b></center>"), "the log's header");
    FUZZ_CHECK(Count(log, "<p><b><h2><center>Timer started at ") == (checkpoints > 1 ? 1u : 0u), "one timer start");
    FUZZ_CHECK(Count(log, "<p><b><h2><center>") == (checkpoints > 1 ? checkpoints : 0u),
               "the timer start and a pass for every gate before the finish");
    const std::size_t duration = log.rfind("Duration      :  ");
    FUZZ_CHECK(duration != std::string::npos && log.ends_with(" s <br/>") && log.find('<', duration) == log.size() - 5,
               "the completion block ends the log");
  }
  FUZZ_CHECK(complete == 1, std::to_string(complete) + " completed logs for one finished race");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  simhost::Options options;
  // Both ways a host may remove deleted vessels.
  options.deletion = size % 2 ? simhost::Deletion::Immediate : simhost::Deletion::Deferred;
  vfuzz::FreshWorld(options);
  Sim &sim = Sim::Get();
  sim.world.SetLocalClock(kClock);
  vfuzz::WriteFile("checkpoints/fuzz.chkpt", vfuzz::AsText(data, size));

  const OBJHANDLE racer = vfuzz::AddFlying("GL-01", -82.4, 23.0, 1500.0, 120.0);
  vfuzz::AddLanded("Tower", -82.3, 23.1);
  FUZZ_CHECK(vfuzz::OpenInstrument(racer, MFD_LEFT) != nullptr, "the instrument opens");
  FUZZ_CHECK(vfuzz::OpenInstrument(racer, MFD_RIGHT) != nullptr, "the instrument opens on the second display");
  RaceState &race = *FindRacerView(racer)->race;

  TypeTrackName(racer, "fuzz");
  vfuzz::CheckRace(race);
  FUZZ_CHECK(std::strcmp(race.trackPath, "checkpoints/fuzz.chkpt") == 0, race.trackPath);
  const std::vector<Checkpoint> course = race.checkpoints;
  CheckMarkers(course);

  // The same file again: the same course, the same markers.
  TypeTrackName(racer, "fuzz.chkpt");
  vfuzz::CheckRace(race);
  FUZZ_CHECK(vfuzz::SameCourse(course, race.checkpoints), "a second load gave another course");
  CheckMarkers(course);
  for (int page = 0; page < 3; ++page) {
    vfuzz::RedrawAndCheck();
    sim.displays.SendKey(racer, MFD_LEFT, OAPI_KEY_P);
  }

  // The start command, then each gate in turn; the finish is flown only for a short course.
  sim.displays.SendKey(racer, MFD_LEFT, OAPI_KEY_S);
  const std::size_t n = course.size();
  for (std::size_t i = 0; i < n && i < kFlownGates; ++i) {
    FlyInto(racer, course[i]);
    sim.StepFrame();
    vfuzz::CheckRace(race);
    if (i % 8 == 7 || i + 1 == n) {
      vfuzz::RedrawAndCheck();
      sim.displays.SendKey(racer, MFD_LEFT, OAPI_KEY_P);
    }
  }
  sim.StepFrame();
  for (int page = 0; page < 3; ++page) {
    vfuzz::RedrawAndCheck();
    sim.displays.SendKey(racer, MFD_LEFT, OAPI_KEY_P);
  }
  const bool finished = race.finished == 1;

  vfuzz::EndWorld();
  if (finished) CheckFinishedLog(n);
  vfuzz::ClearLogs();
  return 0;
}
