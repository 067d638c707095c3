// The race records: one checkpoint of a course, the race of one vessel, and the per-vessel view
// shared by every instrument instance on that vessel.
#pragma once

#include <cstdio>
#include <memory>
#include <vector>

#include "host/orbiter_sdk.h"

struct Checkpoint {
  double longitude = 0.0;             // [deg], east positive
  double latitude = 0.0;              // [deg], north positive
  double altitude = 0.0;              // [m]
  double altitudeThreshold = 0.0;     // half height of the pass band [m]
  double radius = 0.0;                // pass radius along the surface [m]
  double maxSpeed = 0.0;              // [m/s], 0: no limit
  double altitudeWarnDistance = 0.0;  // [m]
  double speedWarnDistance = 0.0;     // [m]
  double heading = 0.0;               // of the marker vessel [deg]
  char name[256] = {};
};

struct LogFileCloser {
  void operator()(std::FILE *f) const { std::fclose(f); }
};
using LogFile = std::unique_ptr<std::FILE, LogFileCloser>;

constexpr int kRaceIdle = 0;
constexpr int kRaceRacing = 1;

struct RaceState {
  explicit RaceState(OBJHANDLE racer) : vessel(racer) {}

  OBJHANDLE vessel;                     // the racer; the registry's key
  int status = kRaceIdle;               // 0 idle, 1 racing
  char trackPath[64] = "none";          // as opened, relative to the working folder
  std::vector<Checkpoint> checkpoints;  // index 0 the start gate, the last the finish
  double raceTime = 0.0;                // [s]
  double timerStart = 0.0;              // [s] of simulation time
  double nextSampleTime = 0.0;          // [s] of simulation time
  int finished = 0;
  int timerRunning = 0;
  LogFile logFile;  // closed with the record
  char trackFileName[256] = {};
  int nextCheckpoint = 0;
};

struct RacerView {
  explicit RacerView(OBJHANDLE racer) : race(std::make_unique<RaceState>(racer)) {}

  int page = 0;  // 0 race, 1 contestants, 2 map
  std::unique_ptr<RaceState> race;
  int shownCheckpoint = 0;
  int targetIndex = 0;
  double mapZoom = 1.0;
};
