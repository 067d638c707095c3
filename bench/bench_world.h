// Worlds for the benchmarks: a scratch working folder where race logs can be written, courses of
// any size near Habana, and racing vessels registered with the plug-in.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

#include "plugin/race/race_engine.h"
#include "plugin/race/registry.h"
#include "simhost/sim.h"

namespace vbench {

// A fresh working folder with checkpoints/logs for the program's lifetime.
class ScratchFolder {
 public:
  ScratchFolder() {
    path_ = std::filesystem::temp_directory_path() / ("vantrel-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(path_ / "checkpoints" / "logs");
    previous_ = std::filesystem::current_path();
    std::filesystem::current_path(path_);
  }
  ~ScratchFolder() {
    std::error_code ec;
    std::filesystem::current_path(previous_, ec);
    std::filesystem::remove_all(path_, ec);
  }
  ScratchFolder(const ScratchFolder &) = delete;
  ScratchFolder &operator=(const ScratchFolder &) = delete;
  const std::filesystem::path &Path() const { return path_; }

 private:
  std::filesystem::path path_;
  std::filesystem::path previous_;
};

// n checkpoints eastward from Habana, about 1.1 km apart, each 1500 +- 400 m, 800 m wide.
inline std::vector<Checkpoint> Course(int n) {
  std::vector<Checkpoint> course(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
    Checkpoint &c = course[static_cast<std::size_t>(i)];
    c.longitude = -82.35 + 0.01 * i;
    c.latitude = 23.02 + 0.002 * (i % 7);
    c.altitude = 1500.0;
    c.altitudeThreshold = 400.0;
    c.radius = 800.0;
    c.maxSpeed = 260.0;
    c.altitudeWarnDistance = 4000.0;
    c.speedWarnDistance = 4000.0;
    c.heading = 90.0;
    std::snprintf(c.name, sizeof c.name, "Gate %d", i + 1);
  }
  return course;
}

// A flying vessel on Earth (degrees, metres, m/s).
inline OBJHANDLE Flyer(const std::string &name, double lonDeg, double latDeg, double alt, double airspeed,
                       double headingDeg = 90.0) {
  return simhost::Sim::Get().CreateVessel(simhost::FlyingVessel(name, lonDeg, latDeg, alt, airspeed, headingDeg));
}

// A registered race under way on a course of courseSize checkpoints: started, timer running,
// the start gate behind it and the next gate far enough away that it is never passed.
inline RaceState &StartRace(OBJHANDLE vessel, int courseSize) {
  RaceState &race = *FindOrCreateRacerView(vessel)->race;
  std::snprintf(race.trackPath, sizeof race.trackPath, "checkpoints/bench.chkpt");
  race.checkpoints = Course(courseSize);
  ToggleRace(race);
  race.timerRunning = 1;
  race.timerStart = 0.0;
  race.nextCheckpoint = courseSize > 1 ? 1 : 0;
  return race;
}

// n racers west of the course, each racing on its own course of courseSize checkpoints.
inline std::vector<OBJHANDLE> AddRacers(int n, int courseSize) {
  std::vector<OBJHANDLE> racers;
  for (int i = 0; i < n; ++i) {
    const OBJHANDLE h = Flyer("Racer-" + std::to_string(i), -82.45 + 1e-5 * i, 23.0, 1500.0, 190.0);
    StartRace(h, courseSize);
    racers.push_back(h);
  }
  return racers;
}

// A track file of count checkpoints eastward from Habana, with the seven keys that place a marker
// and let it be passed (all ten keys would take a course of 262,144 past the loader's 64 MiB).
inline void WriteCourseFile(const std::filesystem::path &path, int count) {
  std::ofstream out(path, std::ios::binary);
  out << "; A generated course of " << count << " checkpoints\nCheckpointCount = " << count << "\n";
  char line[512];
  for (int n = 1; n <= count; ++n) {
    std::snprintf(line, sizeof line,
                  "Checkpoint_%d_Name = Gate %d\nCheckpoint_%d_Lon = %.4f\nCheckpoint_%d_Lat = %.4f\n"
                  "Checkpoint_%d_Alt = %d\nCheckpoint_%d_AltThresh = 400\nCheckpoint_%d_Radius = 800.5\n"
                  "Checkpoint_%d_Heading = %d\n",
                  n, n, n, -82.35 + n * 1e-4, n, 23.02 + (n % 100) * 1e-4, n, 1000 + n % 700, n, n, n, n % 360);
    out << line;
  }
}

// A track file of count checkpoints with every key of every checkpoint set, comments and all: what
// the loader and the checker are measured on.
inline void WriteFullCourseFile(const std::filesystem::path &path, int count) {
  std::ofstream out(path, std::ios::binary);
  out << "; A generated course of " << count << " checkpoints\nCheckpointCount = " << count << "\n";
  char line[128];
  for (int n = 1; n <= count; ++n) {
    const std::string k = "Checkpoint_" + std::to_string(n) + "_";
    out << "\n" << k << "Name = Gate " << n << " ; the gate's own name\n";
    // Latitudes zigzag rather than jump back, so that no leg is far longer than the others.
    std::snprintf(line, sizeof line, "%sLon = %.4f\n%sLat = %.4f\n", k.c_str(), -82.35 + n * 1e-4, k.c_str(),
                  23.02 + std::abs(n % 200 - 100) * 1e-4);
    out << line;
    out << k << "Alt = " << 1000 + n % 700 << "\n"
        << k << "AltThresh = 400\n"
        << k << "Radius = 800.5\n"
        << k << "MaxSpeed = 260\n"
        << k << "AltWarnDist = 4000\n"
        << k << "VelWarnDist = 4000\n"
        << k << "Heading = " << n % 360 << "\n";
  }
}

// A simulator folder laid out by vantrel-sim init below the temporary folder, removed with the
// object: the real vessel module and class files, for benchmarks that stand markers.
class SimRoot {
 public:
  explicit SimRoot(const std::string &tag) {
    path_ = std::filesystem::temp_directory_path() / ("vantrel-bench-" + tag + "-" + std::to_string(::getpid()));
    const std::string command = "'" + Command() + "' init '" + path_.string() + "' > /dev/null";
    ok_ = std::system(command.c_str()) == 0 && std::filesystem::is_directory(path_ / "Modules");
  }
  ~SimRoot() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  SimRoot(const SimRoot &) = delete;
  SimRoot &operator=(const SimRoot &) = delete;
  bool Ok() const { return ok_; }
  const std::filesystem::path &Path() const { return path_; }
  static std::string Command() { return std::string(VANTREL_BIN_DIR) + "/vantrel-sim"; }

 private:
  std::filesystem::path path_;
  bool ok_ = false;
};

}  // namespace vbench
