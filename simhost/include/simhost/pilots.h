// The stand-in's pilots: a flight plan flown along great circles and a recorded flight replayed.
// Both put the vessel where it is at time t as a function of t alone, so nothing drifts.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "simhost/world.h"

namespace simhost {

// A point of a flight plan.
struct Waypoint {
  double lon = 0.0;       // [deg]
  double lat = 0.0;       // [deg]
  double alt = 0.0;       // [m]
  double airspeed = 0.0;  // [m/s] over the leg that ends here
};

// One row of a recorded flight: t,lon,lat,alt,airspeed,heading.
struct ReplaySample {
  double t = 0.0;         // [s] of the recording
  double lon = 0.0;       // [deg]
  double lat = 0.0;       // [deg]
  double alt = 0.0;       // [m]
  double airspeed = 0.0;  // [m/s]
  double heading = 0.0;   // [deg]
};

// A pilot that a saved scenario can carry on.
class ScenarioPilot : public Pilot {
 public:
  // Appends the section that continues this pilot from time t (nothing when it has no more to do).
  virtual void WriteSection(std::string &out, const std::string &vessel, double t) const = 0;
};

// Holds the vessel until START, then flies from where the vessel is to each waypoint in turn:
// along the great circle on the body's mean sphere at the waypoint's airspeed, altitude changing
// evenly over the leg, heading along the course. After the last waypoint it stops there.
class FlightPlanPilot : public ScenarioPilot {
 public:
  FlightPlanPilot(double start, std::vector<Waypoint> waypoints);
  void Fly(Vessel &vessel, double t) override;
  void WriteSection(std::string &out, const std::string &vessel, double t) const override;
  // Time at which the last waypoint is reached; known once the vessel has set off.
  double ArrivalTime() const;

 private:
  struct Leg {
    VECTOR3 from{}, to{};  // unit vectors
    double angle = 0.0;    // [rad] between them
    double sinAngle = 0.0, cosAngle = 1.0;
    double begin = 0.0;  // [s] after START
    double duration = 0.0;
    double alt0 = 0.0, alt1 = 0.0;
    double airspeed = 0.0;
  };
  void SetOff(const Vessel &vessel);

  double start_;
  std::vector<Waypoint> waypoints_;
  std::vector<Leg> legs_;
  bool underway_ = false;
  std::size_t current_ = 0;    // the leg flown last
  double finalHeading_ = 0.0;  // [rad]
};

// Interpolates a recorded flight linearly; longitude and heading the short way round. Outside
// the recording the vessel holds its first or last row.
class ReplayPilot : public ScenarioPilot {
 public:
  ReplayPilot(std::string file, std::vector<ReplaySample> samples, double offset);
  void Fly(Vessel &vessel, double t) override;
  void WriteSection(std::string &out, const std::string &vessel, double t) const override;
  // The recording at its own time tr (degrees as in the file).
  ReplaySample At(double tr) const;

 private:
  std::string file_;
  std::vector<ReplaySample> samples_;
  double offset_;
};

// One telemetry sample of a recorded race, as its log gives it.
struct GhostSample {
  double t = 0.0;         // simulation time of the recording [s]
  double lon = 0.0;       // [deg]
  double lat = 0.0;       // [deg]
  double alt = 0.0;       // [m]
  double airspeed = 0.0;  // [m/s]
};

// A race read back from its log for a ghost to fly again.
struct GhostRun {
  std::vector<GhostSample> samples;  // in time order
  double timerStart = 0.0;           // simulation time of the recording at its timer start [s]
  std::string vesselClass;           // the racer's class in the log; empty: none
};

// Flies a recorded race against a racer: stands where the recording's timer started until the
// racer's race timer runs, then flies the recording from its timer start at the racer's race
// time, interpolating between samples (longitude the short way round). After the last sample it
// holds there. `log` and `racer` are what a save writes back.
class GhostPilot : public ScenarioPilot {
 public:
  GhostPilot(std::string log, std::string racer, GhostRun run);
  void Fly(Vessel &vessel, double t) override;
  void WriteSection(std::string &out, const std::string &vessel, double t) const override;

  // The simulation time at which the racer's timer started; none while it does not run.
  void SetRaceStart(std::optional<double> start) { raceStart_ = start; }
  std::optional<double> RaceStart() const { return raceStart_; }
  const std::string &Racer() const { return racer_; }
  // Where the recording is at its own time tr, heading [deg] along its motion.
  ReplaySample At(double tr) const;

 private:
  std::string log_;
  std::string racer_;
  GhostRun run_;
  std::optional<double> raceStart_;
};

}  // namespace simhost
