// A course of K checkpoints loaded by a racer in vantrel-sim, the whole process timed: start,
// plug-ins and modules, the pre-flight check of the course, the load through the input box with
// its K marker vessels, 10 s of flight, the exit. Goals: the cost per checkpoint grows by at most
// 1.3x from 10,000 to 262,144 checkpoints, and at 10,000 the process costs no more than the same
// run with a course of one checkpoint, three of the plug-in's own loads of the course and the
// markers made at their floor (the budget below).
#include <benchmark/benchmark.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_report.h"
#include "bench/bench_world.h"
#include "plugin/geo/geodesy.h"
#include "plugin/track/track_loader.h"
#include "simhost/sim.h"

namespace {

namespace fs = std::filesystem;

vbench::SimRoot &Root() {
  static vbench::SimRoot root("course");
  return root;
}

std::string CourseName(int count) { return "course-" + std::to_string(count); }
fs::path CoursePath(int count) { return Root().Path() / "checkpoints" / (CourseName(count) + ".chkpt"); }

// A racer flying east past Habana opens the instrument, types the course's name into the input
// box and arms the race.
fs::path Scenario(int count) {
  const fs::path path = Root().Path() / "Scenarios" / ("course-load-" + std::to_string(count) + ".scn");
  if (fs::exists(path)) return path;
  vbench::WriteCourseFile(CoursePath(count), count);
  std::ofstream out(path, std::ios::binary);
  out << "BEGIN_SHIPS\nGL-01:DeltaGlider\n  STATUS Flying Earth\n  POS -82.45 23.0\n  HEADING 90\n  ALT 1500\n"
         "  AIRSPEED 190\nEND\nEND_SHIPS\n"
         "BEGIN_FLIGHTPLAN GL-01\n  WAYPOINT -82.30 23.0 1500 190\nEND_FLIGHTPLAN\n"
         "BEGIN_EVENTS\n  0.1 OPEN GL-01 Left Vantrel MFD\n  0.2 KEY GL-01 Left L\n  0.3 INPUT "
      << CourseName(count) << "\n  0.4 KEY GL-01 Left S\nEND_EVENTS\n";
  return path;
}

std::string Command(int count) {
  return "'" + vbench::SimRoot::Command() + "' run '" + Scenario(count).string() + "' --root '" +
         Root().Path().string() + "' --until 10";
}

// The logs removed: one per run that loaded its course and started the race.
int ClearLogs() {
  std::error_code ec;
  int removed = 0;
  for (const auto &entry : fs::directory_iterator(Root().Path() / "checkpoints" / "logs", ec))
    removed += fs::remove(entry.path(), ec) ? 1 : 0;
  return removed;
}

// Wall-clock seconds of one whole run of the command, or a negative value when it failed.
double RunCommand(int count) {
  const std::string command = Command(count) + " > /dev/null 2>&1";
  int status = 0;
  const double wall = vbench::Seconds([&] { status = std::system(command.c_str()); });
  const int logs = ClearLogs();
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 && logs == 1 ? wall : -1.0;
}

// The plug-in's load of the course with no racer in the world, so no marker is placed.
double PluginLoad(int count, RaceState &race) {
  simhost::Sim::Get().Reset();
  const std::string path = CoursePath(count).string();
  return vbench::Seconds([&] { LoadTrack(path.c_str(), race); });
}

// The markers of the course made at their floor: the same creations through the host, in a world
// of the simulator folder, for a class whose module only registers the beacons it was given once.
double FloorMarkers(const std::vector<Checkpoint> &course) {
  simhost::Sim &sim = simhost::Sim::Get();
  simhost::Options options;
  options.root = Root().Path().string();
  sim.Reset(options);
  vbench::FloorMarkers::Install(sim);
  const OBJHANDLE racer = vbench::Flyer("GL-01", -82.45, 23.0, 1500.0, 190.0);
  VESSELSTATUS status{};
  oapiGetVesselInterface(racer)->GetStatus(status);
  status.status = 1;
  oapiCreateVessel("warm", vbench::FloorMarkers::kClass, status);  // the class file read, as in a run
  char name[256];
  const double t = vbench::Seconds([&] {
    for (std::size_t i = 0; i < course.size(); ++i) {
      const Checkpoint &c = course[i];
      status.vdata[0] = {c.longitude * kRadPerDeg, c.latitude * kRadPerDeg, c.heading * kRadPerDeg};
      std::snprintf(name, sizeof name, "MERX_Checkpoint %d", static_cast<int>(i));
      oapiCreateVessel(name, vbench::FloorMarkers::kClass, status);
    }
  });
  sim.Reset();
  return t;
}

void AddCourseLoads() {
  for (const int count : {1, 100, 1000, 10000, 100000, 262144}) {
    auto race = std::make_shared<RaceState>(nullptr);
    vbench::Figure f;
    f.family = "course in vantrel-sim";
    f.unit = "checkpoint";
    f.size = count;
    if (count == 10000) f.goal = 1.0;
    f.floorDoes =
        "budget: the run with a course of one, three plug-in loads of the course, and its markers made at their floor";
    f.rounds = count >= 100000 ? 3 : count >= 10000 ? 5 : 9;
    f.minSeconds = 0.0;
    f.counted = false;
    f.setUp = [count, race] {
      if (!Root().Ok() || !vbench::FloorMarkers::Prepare(Root().Path())) return false;
      Scenario(1);
      Scenario(count);
      return PluginLoad(count, *race) >= 0.0 && race->checkpoints.size() == static_cast<std::size_t>(count);
    };
    f.product = [count] { return RunCommand(count); };
    f.floor = [count, race] {
      const double one = RunCommand(1);
      if (one < 0.0) return -1.0;
      double loads = 0.0;
      for (int i = 0; i < 3; ++i) loads += PluginLoad(count, *race);
      return one + loads + FloorMarkers(race->checkpoints);
    };
    f.tearDown = [] { simhost::Sim::Get().Reset(); };
    vbench::Add(f);
  }
}

// Under callgrind (--instructions) the whole command is counted too, in a callgrind of its own,
// when the environment names the folder for its output.
void CountCommands() {
  const char *dir = std::getenv("VANTREL_INSTRUCTIONS_DIR");
  if (!dir || !Root().Ok()) return;
  for (const int count : {1, 10000}) {
    const std::string out = (fs::path(dir) / ("vantrel-sim." + std::to_string(count) + ".out")).string();
    const std::string command =
        "valgrind --tool=callgrind --callgrind-out-file='" + out + "' " + Command(count) + " > /dev/null 2>&1";
    if (std::system(command.c_str()) != 0) std::fprintf(stderr, "callgrind of %s failed\n", Command(count).c_str());
    ClearLogs();
  }
}

}  // namespace

int main(int argc, char **argv) {
  const vbench::ScratchFolder folder;
  AddCourseLoads();
  for (int i = 1; i < argc; ++i)
    if (std::string(argv[i]) == "--instructions") CountCommands();
  return vbench::Main(argc, argv);
}
