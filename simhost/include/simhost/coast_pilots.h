// Pilots of the simulator's own kinds of motion: a vessel coasting on its orbit, a flight the
// simulator recorded played back, and vessels carried by the one they are docked or attached to.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "simhost/coast.h"
#include "simhost/flight_recording.h"
#include "simhost/pilots.h"
#include "simhost/world.h"

namespace simhost {

// The body's mass and rotation; a body of the host's own (a test sphere) gets a mass that gives
// its surface gravity, and does not turn.
BodySpec SpecOf(const Body &body);
// A vessel's position and velocity relative to its body in the ecliptic frame at the world's
// date: from its pilot's orbit when it coasts, else from its place and motion over the surface.
StateVector EclipticState(const World &world, const Vessel &v);

class CoastPilot : public Pilot {
 public:
  explicit CoastPilot(const Coast &coast) : coast_(coast) {}
  // The coast built in place: it is large, and a scenario may start thousands.
  CoastPilot(const BodySpec &body, double startMjd, double t0, const KeplerOrbit &orbit)
      : coast_(body, startMjd, t0, orbit) {}
  void Fly(Vessel &vessel, double t) override;
  SurfaceFix At(double t) { return coast_.At(t); }
  StateVector StateAt(double t) const { return coast_.StateAt(t); }
  // The climb rate where the last Fly put the vessel [m/s].
  double VerticalSpeed() const { return last_.verticalSpeed; }

 private:
  Coast coast_;
  SurfaceFix last_;
};

// `bodies` holds the world's body for each of the recording's references. A recording named by
// a BEGIN_REPLAY section (`file` not empty) is written back as one; one found for a FLIGHTDATA
// ship follows from the ship block and the date.
class PlaybackPilot : public ScenarioPilot {
 public:
  PlaybackPilot(RecordedFlight flight, std::vector<const Body *> bodies, std::string file);
  void Fly(Vessel &vessel, double t) override;
  void WriteSection(std::string &out, const std::string &vessel, double t) const override;

 private:
  RecordedFlight flight_;
  std::vector<const Body *> bodies_;
  std::string file_;
};

// Flies a vessel with its own pilot and carries the vessels docked or attached to it at its own
// place (the stand-in knows no docking ports); the carried ones need no pilot of their own.
class CarrierPilot : public ScenarioPilot {
 public:
  CarrierPilot(World &world, const Vessel &carrier, std::unique_ptr<Pilot> own);
  void Carry(Vessel &carried);
  void Fly(Vessel &vessel, double t) override;
  void WriteSection(std::string &out, const std::string &vessel, double t) const override;
  const Pilot *Own() const { return own_.get(); }

 private:
  World &world_;
  OBJHANDLE carrier_;
  std::unique_ptr<Pilot> own_;
  std::vector<OBJHANDLE> carried_;
};

}  // namespace simhost
