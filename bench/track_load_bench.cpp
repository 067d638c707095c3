// Track loading against its floor at 100 to 100,000 checkpoints (goal: within 1.5x at every size,
// the cost per checkpoint flat within 1.2x from 1,000 on), a file of one long line, and the
// markers a load makes: the plug-in's replacement of them in a world of 1,000 vessels, and their
// set-up by the vessel module against a module that only registers what it already knows.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "bench/bench_report.h"
#include "bench/bench_world.h"
#include "bench/track_floor.h"
#include "host/vessel_api.h"
#include "plugin/geo/geodesy.h"
#include "plugin/track/markers.h"
#include "plugin/track/track_loader.h"
#include "simhost/sim.h"

namespace {

namespace fs = std::filesystem;

// One generated track per size, written once per run into the scratch working folder.
const std::string &TrackPath(int count) {
  static std::map<int, std::string> paths;
  std::string &path = paths[count];
  if (path.empty()) {
    path = (fs::path("checkpoints") / ("generated-" + std::to_string(count) + ".chkpt")).string();
    vbench::WriteFullCourseFile(path, count);
  }
  return path;
}

// The load of a race with no vessel in the world: the file's share of a load (no marker is placed).
void AddTrackLoads() {
  for (const int count : {100, 1000, 10000, 100000}) {
    struct State {
      RaceState race{nullptr};
      vbench::FloorReader floor;
      std::vector<Checkpoint> course;
    };
    auto s = std::make_shared<State>();
    vbench::Figure f;
    f.family = "track load";
    f.unit = "checkpoint";
    f.size = count;
    f.goal = 1.5;
    f.floorDoes = "the same file read, split and converted into the same records, by code that knows its shape";
    f.setUp = [s, count] {
      simhost::Sim::Get().Reset();
      const std::string &path = TrackPath(count);
      LoadTrack(path.c_str(), s->race);
      s->floor.Load(path.c_str(), s->course);
      // The floor reads what the loader reads.
      if (s->race.checkpoints.size() != static_cast<std::size_t>(count) ||
          s->course.size() != s->race.checkpoints.size())
        return false;
      for (std::size_t i = 0; i < s->course.size(); ++i)
        if (std::memcmp(&s->course[i], &s->race.checkpoints[i], sizeof(Checkpoint)) != 0) return false;
      return true;
    };
    f.product = [s, count] { return vbench::Seconds([&] { LoadTrack(TrackPath(count).c_str(), s->race); }); };
    f.floor = [s, count] { return vbench::Seconds([&] { s->floor.Load(TrackPath(count).c_str(), s->course); }); };
    vbench::Add(f);
  }
}

// A track of one line without a line feed, of this many MiB: the count, then blanks. Read in
// chunks, the unfinished line must not be searched again after each of them.
const std::string &LongLineTrack(int mebibytes) {
  static std::map<int, std::string> paths;
  std::string &path = paths[mebibytes];
  if (path.empty()) {
    path = "checkpoints/long-line-" + std::to_string(mebibytes) + ".chkpt";
    std::ofstream out(path, std::ios::binary);
    const std::string head = "CheckpointCount = 1";
    out << head << std::string((static_cast<std::size_t>(mebibytes) << 20) - head.size(), ' ');
  }
  return path;
}

// The floor: the bytes read in 64 KiB chunks, each searched for the line feed and, past the
// count's value, for the first character that is no blank (where a further word would start).
std::size_t ScanLongLine(const std::string &path, std::vector<char> &buffer) {
  std::FILE *f = std::fopen(path.c_str(), "rb");
  if (!f) return 0;
  buffer.resize(std::size_t{1} << 16);
  std::size_t words = 0;
  for (std::size_t got; (got = std::fread(buffer.data(), 1, buffer.size(), f)) > 0;) {
    benchmark::DoNotOptimize(std::memchr(buffer.data(), '\n', got));
    const char *p = buffer.data(), *end = p + got;
    while (p != end && *p != ' ') ++p;
    while (p != end && *p == ' ') ++p;
    words += p != end;
  }
  std::fclose(f);
  return words;
}

void AddLongLines() {
  for (const int mebibytes : {1, 8, 64}) {
    auto race = std::make_shared<RaceState>(nullptr);
    auto buffer = std::make_shared<std::vector<char>>();
    vbench::Figure f;
    f.family = "one long line";
    f.unit = "MiB";
    f.size = mebibytes;
    f.floorDoes = "the bytes read in chunks, searched for the line feed and for the first non-blank";
    f.rounds = 7;
    f.counted = false;
    f.setUp = [race, mebibytes] {
      simhost::Sim::Get().Reset();
      LoadTrack(LongLineTrack(mebibytes).c_str(), *race);
      return !race->checkpoints.empty();
    };
    f.product = [race, mebibytes] {
      return vbench::Seconds([&] { LoadTrack(LongLineTrack(mebibytes).c_str(), *race); });
    };
    f.floor = [buffer, mebibytes] {
      return vbench::Seconds([&] { benchmark::DoNotOptimize(ScanLongLine(LongLineTrack(mebibytes), *buffer)); });
    };
    vbench::Add(f);
  }
}

vbench::SimRoot &Root() {
  static vbench::SimRoot root("markers");
  return root;
}

// A world of the simulator folder with the racer, `others` vessels besides it, and one vessel of
// each marker class standing (so that its class file is read and its module loaded before
// anything is timed). The host removes deleted vessels at once.
RaceState &TheRace() {
  static RaceState race(nullptr);
  return race;
}

RaceState &MarkerWorld(int others, int courseSize) {
  RaceState &race = TheRace();
  ClearRegistry();
  simhost::Sim &sim = simhost::Sim::Get();
  simhost::Options options;
  options.root = Root().Path().string();
  sim.Reset(options);
  sim.world.SetDeletion(simhost::Deletion::Immediate);
  vbench::FloorMarkers::Install(sim);
  for (int i = 0; i < others; ++i) vbench::Flyer("Traffic-" + std::to_string(i), -82.0, 23.0, 3000.0, 200.0);
  race = RaceState(vbench::Flyer("GL-01", -82.4, 23.0, 1500.0, 190.0));
  race.checkpoints = vbench::Course(courseSize);
  VESSELSTATUS status{};
  oapiGetVesselInterface(race.vessel)->GetStatus(status);
  status.status = 1;
  for (const char *cls : {"MERX_Start", "MERX_CHKPT", "MERX_Finish", vbench::FloorMarkers::kClass})
    oapiCreateVessel((std::string("warm ") + cls).c_str(), cls, status);
  return race;
}

// The vessels made since the list held `from`, deleted from the last (which the list drops at
// no cost).
void DeleteFrom(DWORD from) {
  std::vector<OBJHANDLE> made;
  for (DWORD i = from; i < oapiGetVesselCount(); ++i) made.push_back(oapiGetVesselByIndex(static_cast<int>(i)));
  for (auto it = made.rbegin(); it != made.rend(); ++it) oapiDeleteVessel(*it);
}

// The host calls of a course's markers, each vessel of the class given.
void CreateMarkers(const RaceState &race, const char *start, const char *middle, const char *finish) {
  VESSELSTATUS status{};
  oapiGetVesselInterface(race.vessel)->GetStatus(status);
  status.status = 1;
  const std::size_t n = race.checkpoints.size();
  char name[256];
  for (std::size_t i = 0; i < n; ++i) {
    const Checkpoint &c = race.checkpoints[i];
    status.vdata[0] = {c.longitude * kRadPerDeg, c.latitude * kRadPerDeg, c.heading * kRadPerDeg};
    const char *cls = i == 0 ? start : i == n - 1 ? finish : middle;
    if (i == 0) {
      std::snprintf(name, sizeof name, "MERX_Start");
    } else if (i == n - 1) {
      std::snprintf(name, sizeof name, "MERX_Finish");
    } else {
      std::snprintf(name, sizeof name, "MERX_Checkpoint %d", static_cast<int>(i));
    }
    oapiCreateVessel(name, cls, status);
  }
}

// The plug-in's creation of a course's markers, each set up by the host with its class file and
// the vessel module, against the same host calls for a class of the floor module: the host's
// work is the same on both sides, the rest is the module's.
void AddMarkerCreation() {
  for (const int count : {10, 1000, 10000}) {
    vbench::Figure f;
    f.family = "marker creation";
    f.unit = "marker";
    f.size = count;
    f.floorDoes = "the same creations, by a module that registers beacons it was given once";
    f.rounds = count >= 10000 ? 9 : 15;
    f.setUp = [count] {
      if (!Root().Ok() || !vbench::FloorMarkers::Prepare(Root().Path())) return false;
      MarkerWorld(0, count);
      return true;
    };
    auto before = std::make_shared<DWORD>(0);
    f.beforeRun = [before] { *before = oapiGetVesselCount(); };
    f.afterRun = [before] { DeleteFrom(*before); };
    f.product = [] { return vbench::Seconds([] { CreateMarkerVessels(TheRace()); }); };
    f.floor = [] {
      const char *floor = vbench::FloorMarkers::kClass;
      return vbench::Seconds([&] { CreateMarkers(TheRace(), floor, floor, floor); });
    };
    f.tearDown = [] { simhost::Sim::Get().Reset(); };
    vbench::Add(f);
  }
}

// The marker replacement that ends a load, in a world of 1,000 other vessels, against the same
// host calls: the walk over every vessel with its class name, the deletions, the racer's status
// and the creations under the same names and classes.
void ReplaceMarkersFloor(const RaceState &race, std::vector<OBJHANDLE> &doomed) {
  doomed.clear();
  for (DWORD i = 0; i < oapiGetVesselCount(); ++i) {
    OBJHANDLE h = oapiGetVesselByIndex(static_cast<int>(i));
    if (!oapiIsVessel(h)) continue;
    const char *cls = oapiGetVesselInterface(h)->GetClassName();
    if (cls && std::strncmp(cls, "MERX_", 5) == 0) doomed.push_back(h);
  }
  for (OBJHANDLE h : doomed) oapiDeleteVessel(h);
  CreateMarkers(race, "MERX_Start", "MERX_CHKPT", "MERX_Finish");
}

void AddMarkerReplacement() {
  for (const int count : {10, 1000}) {
    auto doomed = std::make_shared<std::vector<OBJHANDLE>>();
    vbench::Figure f;
    f.family = "marker replacement";
    f.unit = "marker";
    f.size = count;
    f.floorDoes = "the same walk, deletions and creations through the host";
    f.setUp = [count] {
      if (!Root().Ok() || !vbench::FloorMarkers::Prepare(Root().Path())) return false;
      ReplaceMarkerVessels(MarkerWorld(1000, count));
      return true;
    };
    // A frame between loads: a second load in the same frame may skip the vessels walked before.
    f.beforeRun = [] { simhost::Sim::Get().StepFrame(); };
    f.product = [] { return vbench::Seconds([] { ReplaceMarkerVessels(TheRace()); }); };
    f.floor = [doomed] { return vbench::Seconds([&] { ReplaceMarkersFloor(TheRace(), *doomed); }); };
    f.tearDown = [] {
      ClearRegistry();
      simhost::Sim::Get().Reset();
    };
    vbench::Add(f);
  }
}

}  // namespace

int main(int argc, char **argv) {
  const vbench::ScratchFolder folder;
  AddTrackLoads();
  AddLongLines();
  AddMarkerCreation();
  AddMarkerReplacement();
  return vbench::Main(argc, argv);
}
