// Worlds for the benchmarks: a scratch working folder where race logs can be written, courses of
// any size near Habana, and racing vessels registered with the plug-in.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "host/vessel_api.h"
#include "plugin/race/race_engine.h"
#include "plugin/race/registry.h"
#include "simhost/host_files.h"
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

// The floor of a marker's set-up, as a vessel module of the bench: what any module must do for a
// marker whose beacons its class describes. Its beacons are read once, before anything is timed;
// each marker then sets its size, mass and touchdown points and allocates and registers its own
// records (the array and two vectors per beacon, which the host may refer to for the vessel's
// life), copied from that one description.
class FloorMarkers {
 public:
  static constexpr const char *kModule = "FloorMarkers";
  static constexpr const char *kClass = "FLOOR_CHKPT";

  // Writes FLOOR_CHKPT.cfg beside MERX_CHKPT.cfg in root's Config/Vessels, the same items naming
  // this module, and reads the beacons' description from it; false when there is no class file.
  static bool Prepare(const std::filesystem::path &root) {
    const std::filesystem::path dir = root / "Config" / "Vessels";
    std::ifstream in(dir / "MERX_CHKPT.cfg", std::ios::binary);
    if (!in) return false;
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::size_t module = text.find("Module = MERX_CHKPT");
    if (module == std::string::npos) return false;
    text.replace(module, std::string_view("Module = MERX_CHKPT").size(), std::string("Module = ") + kModule);
    std::ofstream(dir / (std::string(kClass) + ".cfg"), std::ios::binary) << text;
    simhost::ClassConfig cfg;
    if (!cfg.Load((dir / (std::string(kClass) + ".cfg")).string())) return false;
    int count = 0;
    cfg.ReadInt("BeaconCount", count);
    Beacons().assign(static_cast<std::size_t>(count > 0 ? count : 0), BEACONLIGHTSPEC{});
    Positions().clear();
    Colours().clear();
    const std::string shapes[] = {"compact", "diffuse", "star"};
    for (int i = 0; i < count; ++i) {
      BEACONLIGHTSPEC &b = Beacons()[static_cast<std::size_t>(i)];
      const std::string n = "Beacon_" + std::to_string(i + 1) + "_";
      VECTOR3 pos{}, col{};
      cfg.ReadVector(n + "pos", pos);
      cfg.ReadVector(n + "col", col);
      Positions().push_back(pos);
      Colours().push_back(col);
      cfg.ReadFloat(n + "size", b.size);
      cfg.ReadFloat(n + "falloff", b.falloff);
      cfg.ReadFloat(n + "period", b.period);
      cfg.ReadFloat(n + "duration", b.duration);
      cfg.ReadFloat(n + "tofs", b.tofs);
      char shape[256] = "";
      cfg.ReadString(n + "shape", shape);
      for (DWORD s = 0; s < 3; ++s)
        if (shapes[s] == shape) b.shape = s;
      b.active = true;
    }
    return true;
  }

  // The module, for a world that has been reset (a reset forgets the modules it had).
  static void Install(simhost::Sim &sim) {
    simhost::VesselModule m;
    m.name = kModule;
    m.ovcInit = [](OBJHANDLE h, int model) -> VESSEL * { return new Marker(h, model); };
    m.ovcExit = [](VESSEL *v) { delete static_cast<Marker *>(v); };
    sim.modules.AddVesselModule(m);
  }

 private:
  class Marker final : public VESSEL2 {
   public:
    Marker(OBJHANDLE h, int model) : VESSEL2(h, model) {}
    ~Marker() {
      for (std::size_t i = 0; i < count_; ++i) {
        delete beacons_[i].pos;
        delete beacons_[i].col;
      }
      delete[] beacons_;
    }
    void clbkSetClassCaps(FILEHANDLE) override {
      SetSize(2000.0);
      SetEmptyMass(5000.0);
      SetTouchdownPoints(_V(0.0, -0.5, 2.0), _V(-1.0, -0.5, -1.5), _V(1.0, -0.5, -1.5));
      const std::vector<BEACONLIGHTSPEC> &from = Beacons();
      count_ = from.size();
      beacons_ = new BEACONLIGHTSPEC[count_];
      for (std::size_t i = 0; i < count_; ++i) {
        beacons_[i] = from[i];
        beacons_[i].pos = new VECTOR3(Positions()[i]);
        beacons_[i].col = new VECTOR3(Colours()[i]);
        AddBeacon(&beacons_[i]);
      }
    }
    void clbkPreStep(double, double, double) override {}

   private:
    BEACONLIGHTSPEC *beacons_ = nullptr;
    std::size_t count_ = 0;
  };

  static std::vector<BEACONLIGHTSPEC> &Beacons() {
    static std::vector<BEACONLIGHTSPEC> beacons;
    return beacons;
  }
  static std::vector<VECTOR3> &Positions() {
    static std::vector<VECTOR3> v;
    return v;
  }
  static std::vector<VECTOR3> &Colours() {
    static std::vector<VECTOR3> v;
    return v;
  }
};

}  // namespace vbench
