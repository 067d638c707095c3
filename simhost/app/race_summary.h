// The end of a run, per racer: finished with its race time and average speed, or where it stopped:
// the checkpoint it never passed, how close it came along the surface and which test failed there.
// Told from the race logs, the instruments' saved lines and the trajectories the stand-in saw.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "simhost/sim.h"
#include "tools/course_gates.h"

namespace vsim {

class RaceWatch {
 public:
  // Frames the run will fly at most, for the trajectories' room.
  explicit RaceWatch(long long frames);

  // After each frame's redraws: every vessel that has had a display open is a possible racer. The
  // world's vessels are looked at only in frames where a display opened.
  void Record(const simhost::Sim &sim);
  // At the end, before the world shuts down: the instruments' lines (track, status, next checkpoint).
  void TakeInstruments(simhost::Sim &sim);
  // Whether an instrument at the end shows a race that ran (racing, or with a race time): its
  // log should be among those the run wrote.
  bool AnyRaceRan() const;
  // After the logs are closed: one line per racer of the logs written during the run, its course
  // taken from those read before when unchanged.
  std::vector<std::string> Summary(const std::vector<std::string> &logsWritten, const std::string &root,
                                   const vtools::ReadCourses &courses) const;

  struct Sample {
    double t = 0.0;               // [s]
    double lon = 0.0, lat = 0.0;  // [rad]
    double alt = 0.0;             // [m] over the mean radius
    double airspeed = 0.0;        // [m/s]
  };
  struct Track {
    std::string name;
    double bodyRadius = 0.0;  // [m]
    std::vector<Sample> samples;
    long long stride = 1;  // frames between samples, doubled whenever the room is full
    long long next = 0;    // the frame of the next sample
    bool gone = false;
    // The instrument's lines at the end; empty when no display was open.
    std::string trackPath;
    int status = -1, nextCheckpoint = -1;
    double raceTime = 0.0;  // [s]
  };

 private:
  const Track *Find(const std::string &name) const;

  // A vessel watched while it lives, with its address as of the last retirement.
  struct Watched {
    OBJHANDLE handle;
    const simhost::Vessel *vessel;
    std::size_t track;  // index into tracks_
  };
  void Watch(const simhost::Sim &sim);

  std::size_t room_;
  std::unordered_map<OBJHANDLE, std::size_t> byHandle_;  // every vessel ever watched, its track
  std::vector<Watched> watched_;                         // the live ones, in the world's order
  std::vector<Track> tracks_;
  std::uint64_t openings_ = ~std::uint64_t{0};     // the displays' Openings() last looked at
  std::uint64_t retirements_ = ~std::uint64_t{0};  // the world's Retirements() last looked at
};

}  // namespace vsim
