// The pilots' room: who flies which vessel, and the frame stage that moves them. Each pilot is
// kept by its vessel's handle; the frame walks a dense list of the piloted vessels.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "host/orbiter_sdk.h"
#include "simhost/orbit.h"
#include "simhost/world.h"

namespace simhost {

// Flies a vessel: puts it where it is at simulation time t. What a save and the start of a run
// need to know of a pilot it tells itself.
class Pilot {
 public:
  virtual ~Pilot() = default;
  virtual void Fly(Vessel &vessel, double t) = 0;
  // Appends the section that continues this pilot from time t in a saved scenario; nothing when
  // it has no more to do, or when the ship's own lines carry it on.
  virtual void WriteSection(std::string & /*out*/, const std::string & /*vessel*/, double /*t*/) const {}
  // The ecliptic state relative to the body at t, where the pilot knows the vessel's orbit
  // exactly; none when the place and motion over the surface tell it.
  virtual std::optional<StateVector> OrbitState(double /*t*/) const { return std::nullopt; }
  // The climb rate where the last Fly put the vessel, where the pilot knows it; none when a look
  // a step ahead tells it.
  virtual std::optional<double> Climb() const { return std::nullopt; }
  // A ghost comes back from its own section, not among the ships.
  virtual bool SavedAsShip() const { return true; }
  // Why the section WriteSection gives at t would not read back (a number beyond what its
  // reader takes), or nothing.
  virtual std::optional<std::string> Unsavable(double /*t*/) const { return std::nullopt; }
};

class Pilots {
 public:
  explicit Pilots(World &world) : world_(world) {}
  Pilots(const Pilots &) = delete;
  Pilots &operator=(const Pilots &) = delete;

  // The vessel's pilot from now on; null: it flies no more. Nothing for a vessel not in the world.
  void Set(OBJHANDLE vessel, std::unique_ptr<Pilot> pilot);
  // The pilot taken from the vessel, which then flies no more.
  std::unique_ptr<Pilot> Take(OBJHANDLE vessel);
  Pilot *Of(OBJHANDLE vessel) const;
  // The vessel left the world: its pilot and its carrier go.
  void Retire(OBJHANDLE vessel);
  void Clear();

  // Before the first frame: every piloted vessel where its pilot puts it at t, already moving as
  // it will over the first step. All at one moment, then all at the next: vessels around a body
  // share the body's turn.
  void Start(double t, double step);
  // Frame stage 5, once the time has advanced to t: the piloted vessels (only they) move to it.
  void Fly(double t, double step);

  // A vessel docked or attached to another is where its carrier is.
  void SetCarrier(OBJHANDLE carried, OBJHANDLE carrier) { carriers_[carried] = carrier; }
  OBJHANDLE CarrierOf(OBJHANDLE vessel) const;

  // A vessel's position and velocity relative to its body in the ecliptic frame at the world's
  // date: from its pilot's orbit when it coasts, else from its place and motion over the surface.
  StateVector EclipticState(const Vessel &v) const;
  // The vessel's state as the simulator gives it to modules.
  void FillStatus(const Vessel &v, VESSELSTATUS &status) const;

 private:
  struct Flown {
    OBJHANDLE handle;
    Vessel *vessel;  // null: retired, dropped at the next walk
    Pilot *pilot;
  };
  std::vector<Flown>::iterator At(OBJHANDLE vessel);

  World &world_;
  std::unordered_map<OBJHANDLE, std::unique_ptr<Pilot>> pilots_;
  std::vector<Flown> flown_;  // the piloted vessels in list order
  std::size_t dropped_ = 0;   // entries of flown_ without a vessel
  std::unordered_map<OBJHANDLE, OBJHANDLE> carriers_;
};

}  // namespace simhost
