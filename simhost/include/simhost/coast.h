// A vessel coasting around its body: where it is over the rotating surface at each moment, until
// its trajectory meets the mean sphere, where it comes to rest.
#pragma once

#include <optional>

#include "simhost/catalogue.h"
#include "simhost/orbit.h"

namespace simhost {

// A vessel's place and motion as the world keeps them.
struct SurfaceFix {
  double lon = 0.0, lat = 0.0;  // [rad]
  double alt = 0.0;             // over the mean radius [m]
  double heading = 0.0;         // of the motion over the surface [rad], 0 north
  double airspeed = 0.0;        // relative to the rotating body [m/s]
  double verticalSpeed = 0.0;   // [m/s]
  bool landed = false;
};

SurfaceFix FixOf(const SurfaceState &s, double radius);

class Coast {
 public:
  // `state` holds at simulation time t0; `startMjd` is the date at simulation time 0.
  Coast(const BodySpec &body, double startMjd, double t0, const KeplerOrbit &orbit);
  // None when the state gives no orbit (see KeplerOrbit::FromState).
  static std::optional<Coast> Make(const BodySpec &body, double startMjd, double t0, const StateVector &state);

  // The fix at simulation time t. Asked for in increasing time it finds the touchdown: from then
  // on the vessel rests where it touched.
  SurfaceFix At(double t);
  // Ecliptic state at t; at rest on the surface once landed.
  StateVector StateAt(double t) const;
  std::optional<double> TouchdownTime() const { return touchdown_; }
  const BodySpec &Body() const { return body_; }

 private:
  SurfaceState Surface(double t) const;
  SurfaceFix Fix(double t);

  BodySpec body_;
  double startMjd_;
  double t0_;
  KeplerOrbit orbit_;
  double lastAbove_;  // the latest time asked for at which the vessel was above the surface
  SurfaceFix above_;  // and its fix then
  std::optional<double> touchdown_;
  std::optional<double> reach_;  // when the trajectory, coming in, reaches the surface
  SurfaceFix rest_;
  bool haveLast_ = false;
  double lastT_ = 0.0;
  SurfaceFix last_;
};

}  // namespace simhost
