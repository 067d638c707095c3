// The world: bodies, the ordered vessel list with stable handles, deletion, focus, motion and time.
#include "simhost/world.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "simhost/text.h"
#include "simhost/units.h"

namespace simhost {
namespace {

std::deque<Body> MakeBodies() {
  // Handles of bodies and vessels share one space of opaque, never dereferenced values.
  return {
      {"Earth", 6.37101e6, 9.81, {0.0, 0.0, 0.0}, reinterpret_cast<OBJHANDLE>(std::uintptr_t{0x100})},
      {"Moon", 1.738e6, 1.62, {3.844e8, 0.0, 0.0}, reinterpret_cast<OBJHANDLE>(std::uintptr_t{0x110})},
      {"Mars", 3.39e6, 3.71, {2.279e11, 0.0, 0.0}, reinterpret_cast<OBJHANDLE>(std::uintptr_t{0x120})},
  };
}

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

World::World(VesselHooks &hooks) : hooks_(hooks), bodies_(MakeBodies()) {}

World::ModuleCallScope::~ModuleCallScope() {
  if (--world_.moduleCallDepth_ == 0) world_.FlushGraveyard();
}

void World::Reset(const Options &options) {
  options_ = options;
  bodies_ = MakeBodies();
  simTime_ = 0.0;
  frame_ = 0;
  nextHandle_ = 0;
  localClock_.reset();
}

void World::Clear() {
  while (!list_.empty()) Retire(list_.back());
  FlushGraveyard();
  focus_ = nullptr;
}

const Body *World::FindBody(std::string_view name) const {
  for (const Body &b : bodies_)
    if (EqualsNoCase(b.name, name)) return &b;
  return nullptr;
}

const Body *World::FindBody(OBJHANDLE handle) const {
  for (const Body &b : bodies_)
    if (b.handle == handle) return &b;
  return nullptr;
}

const Body *World::AddBody(const std::string &name, double radius, double gravity, VECTOR3 position) {
  if (name.empty() || FindBody(name)) return nullptr;
  const auto handle = reinterpret_cast<OBJHANDLE>(std::uintptr_t{0x1000} + bodies_.size() * 16);
  bodies_.push_back(Body{name, radius, gravity, position, handle});
  return &bodies_.back();
}

OBJHANDLE World::NextHandle() {
  nextHandle_ += 1;
  return reinterpret_cast<OBJHANDLE>(std::uintptr_t{0x100000} + nextHandle_ * 16);
}

OBJHANDLE World::CreateVessel(const VesselInit &init) {
  const Body *body = FindBody(init.body);
  if (!body || init.name.empty()) return nullptr;
  for (const Vessel *v : list_)
    if (!v->pendingDelete && v->name == init.name) return nullptr;

  auto *v = new Vessel;
  v->handle = NextHandle();
  v->name = init.name;
  v->className = init.className;
  v->hasClassName = !init.className.empty();
  v->body = body;
  v->lon = init.lon;
  v->lat = init.lat;
  v->alt = init.landed ? 0.0 : init.alt;
  v->heading = init.heading;
  v->airspeed = init.landed ? 0.0 : init.airspeed;
  v->landed = init.landed;
  for (int side = 0; side < 2; ++side) {
    v->displays[side].vessel = v;
    v->displays[side].side = side;
  }
  list_.push_back(v);
  byHandle_[v->handle] = v;
  {
    ModuleCallScope scope(*this);
    hooks_.SetUpVessel(*v);
  }
  if (init.mass) v->mass = *init.mass;
  if (!focus_) focus_ = v->handle;
  return v->handle;
}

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
  } else {
    // Position and velocity relative to the body, in its (non-rotating) frame: y is the north axis.
    const VECTOR3 &p = status.rpos;
    const double r = std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z);
    init.landed = false;
    init.lat = r > 0.0 ? std::asin(std::clamp(p.y / r, -1.0, 1.0)) : 0.0;
    init.lon = std::atan2(p.z, p.x);
    init.alt = r - body->radius;
    const VECTOR3 &w = status.rvel;
    init.airspeed = std::sqrt(w.x * w.x + w.y * w.y + w.z * w.z);
    const double sl = std::sin(init.lon), cl = std::cos(init.lon);
    const double sp = std::sin(init.lat), cp = std::cos(init.lat);
    const double east = -sl * w.x + cl * w.z;
    const double north = -sp * cl * w.x + cp * w.y - sp * sl * w.z;
    init.heading = std::atan2(east, north);
    if (init.heading < 0.0) init.heading += 2.0 * std::numbers::pi;
  }
  return CreateVessel(init);
}

bool World::DeleteVessel(OBJHANDLE handle) {
  Vessel *v = Find(handle);
  if (!v || v->pendingDelete) return false;
  if (options_.deletion == Deletion::Deferred) {
    v->pendingDelete = true;
  } else {
    ModuleCallScope scope(*this);
    Retire(v);
  }
  return true;
}

Vessel *World::Find(OBJHANDLE handle) {
  auto it = byHandle_.find(handle);
  return it == byHandle_.end() ? nullptr : it->second;
}

const Vessel *World::Find(OBJHANDLE handle) const {
  auto it = byHandle_.find(handle);
  return it == byHandle_.end() ? nullptr : it->second;
}

Vessel *World::FindByName(std::string_view name) {
  for (Vessel *v : list_)
    if (v->name == name) return v;
  return nullptr;
}

void World::SetFocus(OBJHANDLE handle) {
  if (Find(handle)) focus_ = handle;
}

void World::SetPilot(OBJHANDLE handle, std::unique_ptr<Pilot> pilot) {
  if (Vessel *v = Find(handle)) v->pilot = std::move(pilot);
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
  const VECTOR3 g = GlobalPosition(v);
  status.rpos = {g.x - v.body->position.x, g.y - v.body->position.y, g.z - v.body->position.z};
  status.rvel = RelativeVelocity(v);
  status.arot = {0.0, v.heading, 0.0};
  status.rbody = v.body->handle;
  status.status = v.landed ? kStatusLanded : 0;
  status.vdata[0] = {v.lon, v.lat, v.heading};
}

void World::Retire(Vessel *v) {
  auto it = std::find(list_.begin(), list_.end(), v);
  if (it == list_.end()) return;
  list_.erase(it);
  byHandle_.erase(v->handle);
  if (focus_ == v->handle) focus_ = list_.empty() ? nullptr : list_.front()->handle;
  graveyard_.push_back(v);
  if (moduleCallDepth_ == 0) FlushGraveyard();
}

void World::FlushGraveyard() {
  while (!graveyard_.empty()) {
    Vessel *v = graveyard_.back();
    graveyard_.pop_back();
    DestroyVessel(v);
  }
}

void World::DestroyVessel(Vessel *v) {
  ++moduleCallDepth_;
  hooks_.TearDownVessel(*v);
  --moduleCallDepth_;
  delete v;
}

void World::RemovePendingDeletions() {
  std::vector<Vessel *> doomed;
  for (Vessel *v : list_)
    if (v->pendingDelete) doomed.push_back(v);
  ModuleCallScope scope(*this);
  for (Vessel *v : doomed) Retire(v);
}

double World::BeginFrame() {
  simTime_ = static_cast<double>(frame_) * options_.step;
  return simTime_;
}

void World::EndFrame() {
  ++frame_;
  simTime_ = static_cast<double>(frame_) * options_.step;
  for (Vessel *v : list_)
    if (v->pilot) {
      const double oldAlt = v->alt, oldAirspeed = v->airspeed;
      v->pilot->Fly(*v, simTime_);
      TrackMotion(*v, oldAlt, oldAirspeed, options_.step);
    }
}

VesselInit LandedVessel(const std::string &name, double lonDeg, double latDeg, const std::string &className,
                        const std::string &body) {
  VesselInit init;
  init.name = name;
  init.className = className;
  init.body = body;
  init.lon = lonDeg * kRadPerDeg;
  init.lat = latDeg * kRadPerDeg;
  init.landed = true;
  return init;
}

VesselInit FlyingVessel(const std::string &name, double lonDeg, double latDeg, double alt, double airspeed,
                        double headingDeg, const std::string &className, const std::string &body) {
  VesselInit init = LandedVessel(name, lonDeg, latDeg, className, body);
  init.alt = alt;
  init.airspeed = airspeed;
  init.heading = headingDeg * kRadPerDeg;
  init.landed = false;
  return init;
}

}  // namespace simhost
