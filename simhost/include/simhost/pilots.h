// The stand-in's pilots: a flight plan flown along great circles and a recorded flight replayed.
// Both put the vessel where it is at time t as a function of t alone, so nothing drifts.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "simhost/pilot.h"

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

// Holds the vessel until START, then flies from where the vessel is to each waypoint in turn:
// along the great circle on the body's mean sphere at the waypoint's airspeed, altitude changing
// evenly over the leg, heading along the course. After the last waypoint it stops there.
class FlightPlanPilot : public Pilot {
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
class ReplayPilot : public Pilot {
 public:
  // The samples are shared: every vessel replaying one file flies the same.
  ReplayPilot(std::string file, std::shared_ptr<const std::vector<ReplaySample>> samples, double offset);
  void Fly(Vessel &vessel, double t) override;
  void WriteSection(std::string &out, const std::string &vessel, double t) const override;
  std::optional<std::string> Unsavable(double t) const override;
  // The recording at its own time tr (degrees as in the file).
  ReplaySample At(double tr) const;

 private:
  std::string file_;
  std::shared_ptr<const std::vector<ReplaySample>> samples_;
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

// The simulation time at which a racer's race timer started; none while it does not run. Whoever
// watches the racer's instrument sets it; the racer's ghost reads it.
struct RaceStart {
  std::optional<double> at;
};

// Flies a recorded race against a racer: stands where the recording's timer started until the
// racer's race timer runs, then flies the recording from its timer start at the racer's race
// time, interpolating between samples (longitude the short way round). After the last sample it
// holds there. `log` and `racer` are what a save writes back.
class GhostPilot : public Pilot {
 public:
  // The run is shared: every ghost of one log flies the same.
  GhostPilot(std::string log, std::string racer, std::shared_ptr<const GhostRun> run,
             std::shared_ptr<const RaceStart> raceStart = std::make_shared<RaceStart>());
  void Fly(Vessel &vessel, double t) override;
  void WriteSection(std::string &out, const std::string &vessel, double t) const override;
  bool SavedAsShip() const override { return false; }

  std::optional<double> RaceStartTime() const { return raceStart_->at; }
  const std::string &Racer() const { return racer_; }
  // Where the recording is at its own time tr, heading [deg] along its motion.
  ReplaySample At(double tr) const;

 private:
  std::string log_;
  std::string racer_;
  std::shared_ptr<const GhostRun> run_;
  std::shared_ptr<const RaceStart> raceStart_;
};

}  // namespace simhost
