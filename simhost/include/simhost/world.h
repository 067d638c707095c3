// The world: bodies, the ordered vessel list with stable handles, deletion, focus and time.
// It knows nothing of the other rooms; Sim plugs them in through VesselHooks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "host/orbiter_sdk.h"
#include "simhost/name_table.h"
#include "simhost/options.h"
#include "simhost/vessel.h"

namespace simhost {

// What the other rooms do when a vessel comes and goes.
class VesselHooks {
 public:
  virtual void SetUpVessel(Vessel &v) = 0;     // class set-up of a new vessel
  virtual void RetireVessel(Vessel &v) = 0;    // out of the world: no room hands it out any more
  virtual void TearDownVessel(Vessel &v) = 0;  // its displays closed, its module's object gone

 protected:
  ~VesselHooks() = default;
};

class Sim;

// The vertical speed and the accelerations from how altitude and airspeed changed over dt; a
// vessel put somewhere without a time span is at rest in its frame.
void TrackMotion(Vessel &v, double oldAlt, double oldAirspeed, double dt);
// The vessel off the ground at a place; its motion values are for whoever moved it to keep.
void FlyAt(Vessel &v, double lon, double lat, double alt, double heading, double airspeed);

class World {
 public:
  explicit World(VesselHooks &hooks);
  World(const World &) = delete;
  World &operator=(const World &) = delete;

  // Fresh bodies, time 0, these options; the vessels must be gone (Clear).
  void Reset(const Options &options);
  // Every vessel retired and destroyed, no focus.
  void Clear();
  const Options &Settings() const { return options_; }
  void SetDeletion(Deletion d) { options_.deletion = d; }

  // Bodies.
  const Body *FindBody(std::string_view name) const;
  const Body *FindBody(OBJHANDLE handle) const;
  // An extra body (for instance a small test sphere); null if the name is taken.
  const Body *AddBody(const std::string &name, double radius, double gravity, VECTOR3 position = {0, 0, 0});

  // Vessels (created through Sim::CreateVessel, which gives them their pilots too).
  // Room for `more` vessels besides the present ones, when a caller knows how many will come.
  void ReserveVessels(std::size_t more);
  // What oapiCreateVessel asks for; none for a missing name or an unknown body.
  std::optional<VesselInit> InitFromStatus(const char *name, const char *className, const VESSELSTATUS &status) const;
  bool DeleteVessel(OBJHANDLE handle);
  Vessel *Find(OBJHANDLE handle);
  const Vessel *Find(OBJHANDLE handle) const;
  // The vessel of that name that is not being deleted (found in constant time).
  Vessel *FindByName(std::string_view name);
  // Vessels retired so far: who keeps vessels' addresses looks them up again only when it grows.
  std::uint64_t Retirements() const { return retirements_; }
  // In creation order, as oapiGetVesselByIndex counts them.
  const std::vector<Vessel *> &Vessels() const {
    if (retiredInList_ > 0) CompactList();
    return list_;
  }
  void SetFocus(OBJHANDLE handle);
  OBJHANDLE Focus() const { return focus_; }
  // Moves a vessel and keeps its motion values (vertical speed, accelerations) consistent.
  void Place(Vessel &v, double lon, double lat, double alt, double heading, double airspeed, double dt = 0.0);

  // Derived vessel values.
  VECTOR3 GlobalPosition(const Vessel &v) const;
  VECTOR3 RelativeVelocity(const Vessel &v) const;
  // The vessel's position relative to a vessel or body; false for an unknown reference.
  bool RelativePosition(const Vessel &v, OBJHANDLE ref, VECTOR3 &pos) const;
  double Gravity(const Vessel &v) const;

  // Time: the frame number times the step, from the date at time 0 (J2000 unless a scenario
  // gives one).
  double SimTime() const { return simTime_; }
  void SetStartMjd(double mjd) { startMjd_ = mjd; }
  double StartMjd() const { return startMjd_; }
  double Mjd() const { return startMjd_ + simTime_ / 86400.0; }
  long long FrameNumber() const { return frame_; }
  double Step() const { return options_.step; }
  // The frame's time; the frame stages run at it.
  double BeginFrame();
  // Frame stage 3: vessels marked for deletion leave the list (nothing to do when none is).
  void RemovePendingDeletions();
  // Frame stage 5: time advances by a step (the pilots then move their vessels to it).
  void AdvanceTime();

  // The local clock; fixed for reproducible log names when set.
  void SetLocalClock(std::optional<SYSTEMTIME> t) { localClock_ = t; }
  const std::optional<SYSTEMTIME> &LocalClock() const { return localClock_; }

  // Held while host code calls into modules: vessels deleted meanwhile are destroyed when the
  // outermost scope ends, never under a module's feet.
  class ModuleCallScope {
   public:
    explicit ModuleCallScope(World &world) : world_(world) { ++world_.moduleCallDepth_; }
    ~ModuleCallScope();
    ModuleCallScope(const ModuleCallScope &) = delete;
    ModuleCallScope &operator=(const ModuleCallScope &) = delete;

   private:
    World &world_;
  };

 private:
  friend class Sim;
  // The world's part of a vessel's creation: fails (null) for an empty or taken name or an
  // unknown body. Anything else about the vessel (its pilot) is Sim::CreateVessel's.
  OBJHANDLE CreateVessel(const VesselInit &init);

  // Retiring only marks a vessel; the list drops the marked ones in one pass when it is next
  // looked at, so that retiring many vessels costs each a constant.
  void Retire(Vessel *v);
  void CompactList() const;
  void Unname(Vessel *v);
  void FlushGraveyard();
  void DestroyVessel(Vessel *v);
  OBJHANDLE NextHandle();

  VesselHooks &hooks_;
  Options options_;
  std::deque<Body> bodies_;  // stable addresses: vessels point at their body
  mutable std::vector<Vessel *> list_;
  mutable std::size_t retiredInList_ = 0;
  std::uint64_t retirements_ = 0;
  HandleTable<Vessel *> byHandle_;
  NameTable<Vessel *> names_;  // not being deleted, by views of their names
  std::size_t pendingDeletes_ = 0;
  std::vector<Vessel *> graveyard_;
  std::vector<Vessel *> doomed_;  // scratch list of the deletion stage
  OBJHANDLE focus_ = nullptr;
  std::uintptr_t nextHandle_ = 0;
  double simTime_ = 0.0;
  double startMjd_ = 51544.5;  // [MJD]
  long long frame_ = 0;
  int moduleCallDepth_ = 0;
  std::optional<SYSTEMTIME> localClock_;
};

}  // namespace simhost
