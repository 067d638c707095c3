// Where vessels are and how they move: surface coordinates, derived values, and the vessels
// oapiCreateVessel asks for.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "simhost/world.h"

namespace simhost {

// Moves vessels over a body and derives speeds, accelerations, positions and gravity from their
// surface coordinates. Place saves the old altitude and airspeed, writes the new ones through
// FlyAt, then has TrackMotion difference them, so TrackMotion must run after the move. The
// vertical speed it stores feeds RelativeVelocity and the next frame's acceleration.
void TrackMotion(Vessel &v, double oldAlt, double oldAirspeed, double dt) {
  if (dt <= 0.0) {
    v.verticalAccel = v.forwardAccel = v.verticalSpeed = 0.0;
    return;
  }
  const double verticalSpeed = (v.alt - oldAlt) / dt;
  // Needs the previous frame's vertical speed, so it must come before that field is overwritten
  // below.
  v.verticalAccel = (verticalSpeed - v.verticalSpeed) / dt;
  v.forwardAccel = (v.airspeed - oldAirspeed) / dt;
  v.verticalSpeed = verticalSpeed;
}

std::optional<VesselInit> World::InitFromStatus(const char *name, const char *className,
                                                const VESSELSTATUS &status) const {
  const Body *body = FindBody(status.rbody);
  if (!name || !body) return std::nullopt;
  VesselInit init;
  init.name = name;
  init.className = className ? className : "";
  init.body = body->name;
  // A landed status carries longitude, latitude and heading in vdata[0]; rpos and rvel are not
  // read.
  if (status.status == kStatusLanded) {
    init.landed = true;
    init.lon = status.vdata[0].x;
    init.lat = status.vdata[0].y;
    init.heading = status.vdata[0].z;
    return init;
  }
  // Free flight, as the simulator takes it: position and velocity relative to the body in the
  // ecliptic frame, and the vessel coasts from there.
  init.orbiting = true;
  init.state = StateVector{status.rpos, status.rvel};
  return init;
}

void FlyAt(Vessel &v, double lon, double lat, double alt, double heading, double airspeed) {
  v.lon = lon;
  v.lat = lat;
  v.alt = alt;
  v.heading = heading;
  v.airspeed = airspeed;
  v.landed = false;
}

void World::Place(Vessel &v, double lon, double lat, double alt, double heading, double airspeed, double dt) {
  // FlyAt overwrites both values, so they are taken first.
  const double oldAlt = v.alt, oldAirspeed = v.airspeed;
  FlyAt(v, lon, lat, alt, heading, airspeed);
  TrackMotion(v, oldAlt, oldAirspeed, dt);
}

// The axes have y through the north pole and x through longitude 0 on the equator; longitude 90
// degrees lies along z. The body's tilt and rotation are not applied, unlike in EclipticState.
VECTOR3 World::GlobalPosition(const Vessel &v) const {
  const double r = v.body->radius + v.alt;
  const double cp = std::cos(v.lat);
  return {v.body->position.x + r * cp * std::cos(v.lon), v.body->position.y + r * std::sin(v.lat),
          v.body->position.z + r * cp * std::sin(v.lon)};
}

VECTOR3 World::RelativeVelocity(const Vessel &v) const {
  // Velocity is measured against the ground, so a landed vessel has none.
  if (v.landed) return {0.0, 0.0, 0.0};
  const double sl = std::sin(v.lon), cl = std::cos(v.lon);
  const double sp = std::sin(v.lat), cp = std::cos(v.lat);
  const double horizontal = std::sqrt(std::max(0.0, v.airspeed * v.airspeed - v.verticalSpeed * v.verticalSpeed));
  const double ve = horizontal * std::sin(v.heading), vn = horizontal * std::cos(v.heading);
  const double vu = v.verticalSpeed;
  // east (-sl, 0, cl), north (-sp cl, cp, -sp sl), up (cp cl, sp, cp sl)
  return {-sl * ve - sp * cl * vn + cp * cl * vu, cp * vn + sp * vu, cl * ve - sp * sl * vn + cp * sl * vu};
}

bool World::RelativePosition(const Vessel &v, OBJHANDLE ref, VECTOR3 &pos) const {
  // Cleared first, so an unknown reference returns false with a zero position.
  pos = {0.0, 0.0, 0.0};
  VECTOR3 origin{0.0, 0.0, 0.0};
  if (const Vessel *r = Find(ref)) {
    origin = GlobalPosition(*r);
  } else if (const Body *b = FindBody(ref)) {
    origin = b->position;
  } else {
    return false;
  }
  const VECTOR3 own = GlobalPosition(v);
  pos = {own.x - origin.x, own.y - origin.y, own.z - origin.z};
  return true;
}

double World::Gravity(const Vessel &v) const {
  const double r = v.body->radius + v.alt;
  // Inverse square law: one radius above the surface q is 0.5 and gravity a quarter. At or below
  // the centre the surface value is used, which avoids dividing by zero.
  const double q = r > 0.0 ? v.body->radius / r : 1.0;
  return v.body->gravity * q * q;
}

void World::AdvanceTime() {
  ++frame_;
  // Multiplying the frame count keeps rounding errors from piling up as they would by adding the
  // step each frame.
  simTime_ = static_cast<double>(frame_) * options_.step;
}

}  // namespace simhost
