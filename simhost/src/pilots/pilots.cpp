// The pilots' table, the frame's motion stage and the states that depend on how a vessel moves.
#include "simhost/pilot.h"

#include <algorithm>
#include <cmath>
#include <functional>

namespace simhost {

// Holds the pilot of each vessel and runs them each frame, then derives speeds and orbit states
// from the result. The map owns the pilots, while flown_ is a list sorted by handle with bare
// pointers for the frame loop. Dropping a pilot only blanks its entry there and counts it in
// dropped_; the next Fly removes such entries before it runs. Start sets the first vertical
// speeds, which Fly afterwards tracks from frame to frame.
std::vector<Pilots::Flown>::iterator Pilots::At(OBJHANDLE vessel) {
  return std::lower_bound(flown_.begin(), flown_.end(), vessel,
                          [](const Flown &f, OBJHANDLE h) { return std::less<>()(f.handle, h); });
}

void Pilots::Set(OBJHANDLE vessel, std::unique_ptr<Pilot> pilot) {
  Vessel *v = world_.Find(vessel);
  if (!v) return;
  // Handles grow with the list: the sorted handles are in list order.
  const auto at = At(vessel);
  const bool listed = at != flown_.end() && at->handle == vessel;
  if (!pilot) {
    pilots_.erase(vessel);
    if (listed && at->vessel) {
      at->vessel = nullptr;
      ++dropped_;
    }
    return;
  }
  Pilot *raw = pilot.get();
  pilots_[vessel] = std::move(pilot);
  if (!listed) {
    flown_.insert(at, Flown{vessel, v, raw});
  } else {
    // The entry was blanked but not yet removed; it is used again, so it no longer counts as
    // dropped.
    if (!at->vessel) --dropped_;
    at->vessel = v;
    at->pilot = raw;
  }
}

std::unique_ptr<Pilot> Pilots::Take(OBJHANDLE vessel) {
  const auto it = pilots_.find(vessel);
  if (it == pilots_.end()) return nullptr;
  // Moved out first, because Set with no pilot erases the map entry and would destroy it.
  std::unique_ptr<Pilot> pilot = std::move(it->second);
  Set(vessel, nullptr);
  return pilot;
}

Pilot *Pilots::Of(OBJHANDLE vessel) const {
  const auto it = pilots_.find(vessel);
  return it == pilots_.end() ? nullptr : it->second.get();
}

void Pilots::Retire(OBJHANDLE vessel) {
  carriers_.erase(vessel);
  // The carrier link above goes even when the vessel has no pilot of its own.
  if (pilots_.erase(vessel) == 0) return;
  const auto at = At(vessel);
  if (at != flown_.end() && at->handle == vessel && at->vessel) {
    at->vessel = nullptr;
    ++dropped_;
  }
}

void Pilots::Clear() {
  pilots_.clear();
  flown_.clear();
  dropped_ = 0;
  carriers_.clear();
}

void Pilots::Start(double t, double step) {
  // All vessels are placed at t before any look ahead, so the second pass starts from final
  // positions, carried vessels included.
  for (const Flown &f : flown_)
    if (f.vessel) f.pilot->Fly(*f.vessel, t);
  Vessel next;
  for (const Flown &f : flown_) {
    if (!f.vessel) continue;
    Vessel &v = *f.vessel;
    v.verticalAccel = v.forwardAccel = 0.0;
    if (const std::optional<double> climb = f.pilot->Climb()) {
      v.verticalSpeed = *climb;
      continue;
    }
    next.body = v.body;
    next.lon = v.lon;
    next.lat = v.lat;
    next.alt = v.alt;
    next.heading = v.heading;
    next.airspeed = v.airspeed;
    next.landed = v.landed;
    // The scratch vessel does not get v's handle, which is how a carrier's pilot knows to leave
    // its carried vessels alone.
    f.pilot->Fly(next, t + step);
    // A pilot that gives no climb rate gets the mean over the step, which must not be zero: 1000 m
    // to 1010 m in 0.5 s is 20 m/s.
    v.verticalSpeed = (next.alt - v.alt) / step;
  }
}

void Pilots::Fly(double t, double step) {
  // Must come before the loop, which uses each vessel pointer without a check.
  if (dropped_ > 0) {
    std::erase_if(flown_, [](const Flown &f) { return !f.vessel; });
    dropped_ = 0;
  }
  for (const Flown &f : flown_) {
    Vessel &v = *f.vessel;
    const double oldAlt = v.alt, oldAirspeed = v.airspeed;
    f.pilot->Fly(v, t);
    TrackMotion(v, oldAlt, oldAirspeed, step);
  }
}

OBJHANDLE Pilots::CarrierOf(OBJHANDLE vessel) const {
  const auto it = carriers_.find(vessel);
  return it == carriers_.end() ? nullptr : it->second;
}

// Takes the first source that applies: the carrier's state, the pilot's own orbit unless landed,
// then the surface position and speeds.
StateVector Pilots::EclipticState(const Vessel &v) const {
  // A carried vessel is where its carrier is, to the last digit a save writes.
  if (const OBJHANDLE by = CarrierOf(v.handle))
    if (const Vessel *carrier = world_.Find(by); carrier && carrier != &v) return EclipticState(*carrier);
  if (const Pilot *pilot = Of(v.handle); pilot && !v.landed)
    if (const std::optional<StateVector> state = pilot->OrbitState(world_.SimTime())) return *state;
  SurfaceState s;
  s.lon = v.lon;
  s.lat = v.lat;
  s.radius = v.body->radius + v.alt;
  if (!v.landed) {
    const double up = v.verticalSpeed;
    // The airspeed includes the climb: 5 m/s with 3 m/s up leaves 4 m/s level. The max keeps a
    // climb above the airspeed from giving the root of a negative number.
    const double horizontal = std::sqrt(std::max(0.0, v.airspeed * v.airspeed - up * up));
    s.east = horizontal * std::sin(v.heading);
    s.north = horizontal * std::cos(v.heading);
    s.up = up;
  }
  return FromSurface(OrientationAt(SpecOf(*v.body), world_.Mjd()), s);
}

void Pilots::FillStatus(const Vessel &v, VESSELSTATUS &status) const {
  status = VESSELSTATUS{};
  // As the simulator gives them: relative to the body, in the ecliptic frame at the date.
  const StateVector state = EclipticState(v);
  status.rpos = state.r;
  status.rvel = state.v;
  status.arot = {0.0, v.heading, 0.0};
  status.rbody = v.body->handle;
  status.status = v.landed ? kStatusLanded : 0;
  status.vdata[0] = {v.lon, v.lat, v.heading};
}

}  // namespace simhost
