// Coasting with touchdown on the body's mean sphere.
#include "simhost/coast.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "simhost/mjd.h"

namespace simhost {

SurfaceFix FixOf(const SurfaceState &s, double radius) {
  SurfaceFix f;
  f.lon = s.lon;
  f.lat = s.lat;
  f.alt = s.radius - radius;
  f.airspeed = std::sqrt(s.east * s.east + s.north * s.north + s.up * s.up);
  f.heading = std::atan2(s.east, s.north);
  if (f.heading < 0.0) f.heading += 2.0 * std::numbers::pi;
  f.verticalSpeed = s.up;
  return f;
}

namespace {

bool Finite(const SurfaceFix &f) {
  return std::isfinite(f.lon) && std::isfinite(f.lat) && std::isfinite(f.alt) && std::isfinite(f.heading) &&
         std::isfinite(f.airspeed) && std::isfinite(f.verticalSpeed);
}

}  // namespace

Coast::Coast(const BodySpec &body, double startMjd, double t0, const KeplerOrbit &orbit)
    : body_(body),
      startMjd_(startMjd),
      t0_(t0),
      orbit_(orbit),
      lastAbove_(t0),
      above_(FixOf(Surface(t0), body.radius)) {
  // Below the surface from the start (a saved state on the ground may read back a fraction of
  // a millimetre low: that is still on it, not under it).
  if (vec::Norm(orbit.Initial().r) < body.radius - 1e-3) {
    touchdown_ = t0;
    rest_ = FixOf(Surface(t0), body.radius);
  } else if (const std::optional<double> reach = orbit.TimeToRadius(body.radius)) {
    reach_ = t0 + *reach;
  }
  if (touchdown_) {
    rest_.alt = 0.0;
    rest_.airspeed = rest_.verticalSpeed = 0.0;
    rest_.landed = true;
  }
}

std::optional<Coast> Coast::Make(const BodySpec &body, double startMjd, double t0, const StateVector &state) {
  std::optional<KeplerOrbit> orbit = KeplerOrbit::FromState(state, body.Mu());
  if (!orbit) return std::nullopt;
  Coast coast(body, startMjd, t0, *orbit);
  // A state all but at the body's centre has an orbit whose place on the body has no digits left.
  if (!Finite(coast.above_) || !Finite(coast.rest_)) return std::nullopt;
  return coast;
}

SurfaceState Coast::Surface(double t) const {
  return ToSurface(OrientationAt(body_, MjdAt(startMjd_, t)), orbit_.At(t - t0_));
}

SurfaceFix Coast::At(double t) {
  if (touchdown_ && t >= *touchdown_) return rest_;
  if (haveLast_ && t == lastT_) return last_;  // asked twice for one moment (start-up)
  last_ = Fix(t);
  lastT_ = t;
  haveLast_ = !touchdown_ || t < *touchdown_;
  return last_;
}

SurfaceFix Coast::Fix(double t) {
  SurfaceState s = Surface(t);
  // Fast enough, a vessel passes the whole body between two frames.
  const bool pastReach = reach_ && t >= *reach_;
  if ((s.radius >= body_.radius && !pastReach) || t <= lastAbove_) {
    const SurfaceFix f = FixOf(s, body_.radius);
    if (!Finite(f)) return above_;
    if (s.radius >= body_.radius && t > lastAbove_) {
      lastAbove_ = t;
      above_ = f;
    }
    return f;
  }
  // Below the surface, or past the time its trajectory reaches the surface: the touchdown lies
  // between the last time above it and now, and not after that time.
  double lo = lastAbove_, hi = pastReach ? std::max(lo, *reach_) : t;
  for (int k = 0; k < 60 && hi - lo > 1e-6; ++k) {
    const double mid = 0.5 * (lo + hi);
    (vec::Norm(orbit_.At(mid - t0_).r) >= body_.radius ? lo : hi) = mid;
  }
  touchdown_ = hi;
  rest_ = FixOf(Surface(hi), body_.radius);
  // A plunge straight at a small body from far out, faster than anything flies, leaves the
  // coast no digits near the surface: it comes down where it was last seen.
  if (!Finite(rest_)) rest_ = above_;
  rest_.alt = 0.0;
  rest_.airspeed = rest_.verticalSpeed = 0.0;
  rest_.landed = true;
  return rest_;
}

StateVector Coast::StateAt(double t) const {
  if (touchdown_ && t >= *touchdown_) {
    SurfaceState still;
    still.lon = rest_.lon;
    still.lat = rest_.lat;
    still.radius = body_.radius;
    return FromSurface(OrientationAt(body_, MjdAt(startMjd_, t)), still);
  }
  return orbit_.At(t - t0_);
}

}  // namespace simhost
