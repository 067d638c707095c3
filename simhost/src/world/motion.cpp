// Where vessels are and how they move: surface coordinates and state vectors, derived values,
// and the piloted vessels moved at the end of a frame.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "simhost/coast_pilots.h"
#include "simhost/world.h"

namespace simhost {
namespace {

// The vertical speed and the accelerations from how altitude and airspeed changed over dt; a
// vessel put somewhere without a time span is at rest in its frame.
void TrackMotion(Vessel &v, double oldAlt, double oldAirspeed, double dt) {
  if (dt <= 0.0) {
    v.verticalAccel = v.forwardAccel = v.verticalSpeed = 0.0;
    return;
  }
  const double verticalSpeed = (v.alt - oldAlt) / dt;
  v.verticalAccel = (verticalSpeed - v.verticalSpeed) / dt;
  v.forwardAccel = (v.airspeed - oldAirspeed) / dt;
  v.verticalSpeed = verticalSpeed;
}

}  // namespace

OBJHANDLE World::CreateVessel(const char *name, const char *className, const VESSELSTATUS &status) {
  const Body *body = FindBody(status.rbody);
  if (!name || !body) return nullptr;
  VesselInit init;
  init.name = name;
  init.className = className ? className : "";
  init.body = body->name;
  if (status.status == kStatusLanded) {
    init.landed = true;
    init.lon = status.vdata[0].x;
    init.lat = status.vdata[0].y;
    init.heading = status.vdata[0].z;
    return CreateVessel(init);
  }
  // Free flight, as the simulator takes it: position and velocity relative to the body in the
  // ecliptic frame, and the vessel coasts from there.
  const BodySpec spec = SpecOf(*body);
  const StateVector state{status.rpos, status.rvel};
  std::optional<Coast> coast = Coast::Make(spec, startMjd_, simTime_, state);
  if (!coast) return nullptr;
  const SurfaceFix f = coast->At(simTime_);
  init.landed = f.landed;
  init.lon = f.lon;
  init.lat = f.lat;
  init.alt = f.alt;
  init.airspeed = f.airspeed;
  init.heading = f.heading;
  const OBJHANDLE h = CreateVessel(init);
  if (Vessel *v = Find(h)) {
    v->orbiting = true;
    v->verticalSpeed = f.verticalSpeed;
    SetPilot(h, std::make_unique<CoastPilot>(*coast));
  }
  return h;
}

void World::Place(Vessel &v, double lon, double lat, double alt, double heading, double airspeed, double dt) {
  const double oldAlt = v.alt, oldAirspeed = v.airspeed;
  v.lon = lon;
  v.lat = lat;
  v.alt = alt;
  v.heading = heading;
  v.airspeed = airspeed;
  v.landed = false;
  TrackMotion(v, oldAlt, oldAirspeed, dt);
}

VECTOR3 World::GlobalPosition(const Vessel &v) const {
  const double r = v.body->radius + v.alt;
  const double cp = std::cos(v.lat);
  return {v.body->position.x + r * cp * std::cos(v.lon), v.body->position.y + r * std::sin(v.lat),
          v.body->position.z + r * cp * std::sin(v.lon)};
}

VECTOR3 World::RelativeVelocity(const Vessel &v) const {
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
  const double q = r > 0.0 ? v.body->radius / r : 1.0;
  return v.body->gravity * q * q;
}

void World::FillStatus(const Vessel &v, VESSELSTATUS &status) const {
  status = VESSELSTATUS{};
  // As the simulator gives them: relative to the body, in the ecliptic frame at the date.
  const StateVector state = EclipticState(*this, v);
  status.rpos = state.r;
  status.rvel = state.v;
  status.arot = {0.0, v.heading, 0.0};
  status.rbody = v.body->handle;
  status.status = v.landed ? kStatusLanded : 0;
  status.vdata[0] = {v.lon, v.lat, v.heading};
}

void World::EndFrame() {
  ++frame_;
  simTime_ = static_cast<double>(frame_) * options_.step;
  std::size_t kept = 0;
  for (const OBJHANDLE h : piloted_) {
    Vessel *v = Find(h);
    if (!v || !v->pilot) continue;
    piloted_[kept++] = h;
    const double oldAlt = v->alt, oldAirspeed = v->airspeed;
    v->pilot->Fly(*v, simTime_);
    TrackMotion(*v, oldAlt, oldAirspeed, options_.step);
  }
  piloted_.resize(kept);
}

}  // namespace simhost
