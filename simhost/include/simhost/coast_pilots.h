// Pilots of the simulator's own kinds of motion: a vessel coasting on its orbit, a flight the
// simulator recorded played back, and vessels carried by the one they are docked or attached to.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "simhost/coast.h"
#include "simhost/flight_recording.h"
#include "simhost/pilot.h"

namespace simhost {

class CoastPilot : public Pilot {
 public:
  explicit CoastPilot(const Coast &coast) : coast_(coast) {}
  // The coast built in place: it is large, and a scenario may start thousands.
  CoastPilot(const BodySpec &body, double startMjd, double t0, const KeplerOrbit &orbit)
      : coast_(body, startMjd, t0, orbit) {}
  void Fly(Vessel &vessel, double t) override;
  std::optional<StateVector> OrbitState(double t) const override { return coast_.StateAt(t); }
  std::optional<double> Climb() const override { return last_.verticalSpeed; }
  SurfaceFix At(double t) { return coast_.At(t); }

 private:
  Coast coast_;
  SurfaceFix last_;
};

// `bodies` holds the world's body for each of the recording's references. A recording named by
// a BEGIN_REPLAY section (`file` not empty) is written back as one; one found for a FLIGHTDATA
// ship follows from the ship block and the date.
class PlaybackPilot : public Pilot {
 public:
  PlaybackPilot(RecordedFlight flight, std::vector<const Body *> bodies, std::string file);
  void Fly(Vessel &vessel, double t) override;
  void WriteSection(std::string &out, const std::string &vessel, double t) const override;
  std::optional<std::string> Unsavable(double t) const override;

 private:
  RecordedFlight flight_;
  std::vector<const Body *> bodies_;
  std::string file_;
};

// Flies a vessel with its own pilot and carries the vessels docked or attached to it at its own
// place (the stand-in knows no docking ports); the carried ones need no pilot of their own.
class CarrierPilot : public Pilot {
 public:
  CarrierPilot(World &world, Pilots &pilots, OBJHANDLE carrier, std::unique_ptr<Pilot> own);
  // The vessel rides with the carrier from now on.
  void Carry(OBJHANDLE carried);
  void Fly(Vessel &vessel, double t) override;
  void WriteSection(std::string &out, const std::string &vessel, double t) const override;
  std::optional<StateVector> OrbitState(double t) const override;
  std::optional<std::string> Unsavable(double t) const override;
  // No Climb: a carrier's climb is told by a look ahead, whoever flies it.

 private:
  World &world_;
  Pilots &pilots_;
  OBJHANDLE carrier_;
  std::unique_ptr<Pilot> own_;
  std::vector<OBJHANDLE> carried_;
};

}  // namespace simhost
