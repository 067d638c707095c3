// The world: bodies, the ordered vessel list with stable handles, deletion, focus and time.
#include "simhost/world.h"

#include <algorithm>

#include "simhost/catalogue.h"
#include "simhost/text.h"
#include "simhost/units.h"

namespace simhost {
namespace {

// The stock system. Positions are coarse (each body on the +x side of the one it circles, at its
// mean distance; Earth at the origin): enough for the distance between vessels on different
// bodies. The level-flight weight keeps the host's round surface gravities where it had them.
std::deque<Body> MakeBodies() {
  std::deque<Body> bodies;
  auto position = [](const BodySpec &b) {
    VECTOR3 p{0.0, 0.0, 0.0};
    const BodySpec *s = &b;
    for (; s && s->name != "Earth"; s = FindStockBody(s->parent)) p.x += s->distance;
    if (!s) p.x -= FindStockBody("Earth")->distance;  // reached the Sun, not Earth
    return p;
  };
  auto add = [&](const BodySpec &b, double gravity) {
    // Handles of bodies and vessels share one space of opaque, never dereferenced values.
    const auto handle = reinterpret_cast<OBJHANDLE>(std::uintptr_t{0x100} + bodies.size() * 16);
    bodies.push_back(Body{std::string(b.name), b.radius, gravity, position(b), handle, &b});
  };
  add(*FindStockBody("Earth"), 9.81);
  add(*FindStockBody("Moon"), 1.62);
  add(*FindStockBody("Mars"), 3.71);
  for (const BodySpec &b : StockBodies())
    if (b.name != "Earth" && b.name != "Moon" && b.name != "Mars") add(b, b.SurfaceGravity());
  return bodies;
}

}  // namespace

BodySpec SpecOf(const Body &body) {
  if (body.spec) return *body.spec;
  BodySpec s{};
  s.name = body.name;
  s.radius = body.radius;
  s.mass = body.gravity * body.radius * body.radius / kGravitationalConstant;
  return s;
}

World::World(VesselHooks &hooks) : hooks_(hooks), bodies_(MakeBodies()) {}

World::ModuleCallScope::~ModuleCallScope() {
  if (--world_.moduleCallDepth_ == 0) world_.FlushGraveyard();
}

void World::Reset(const Options &options) {
  options_ = options;
  bodies_ = MakeBodies();
  simTime_ = 0.0;
  frame_ = 0;
  startMjd_ = kMjdJ2000;
  nextHandle_ = 0;
  localClock_.reset();
}

void World::Clear() {
  // From the back, one at a time, each destroyed before the next goes.
  while (!Vessels().empty()) Retire(list_.back());
  FlushGraveyard();
  focus_ = nullptr;
  names_.Clear();
  pendingDeletes_ = 0;
}

const Body *World::FindBody(std::string_view name) const {
  // Looked up several times for every vessel created: the length tells most bodies apart first.
  for (const Body &b : bodies_)
    if (b.name.size() == name.size() && EqualsNoCase(b.name, name)) return &b;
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
  bodies_.push_back(Body{name, radius, gravity, position, handle, nullptr});
  return &bodies_.back();
}

OBJHANDLE World::NextHandle() {
  nextHandle_ += 1;
  return reinterpret_cast<OBJHANDLE>(std::uintptr_t{0x100000} + nextHandle_ * 16);
}

void World::ReserveVessels(std::size_t more) {
  list_.reserve(list_.size() + more);
  byHandle_.Reserve(byHandle_.Size() + more);
  names_.Reserve(names_.Size() + more);
}

OBJHANDLE World::CreateVessel(const VesselInit &init) {
  const Body *body = FindBody(init.body);
  if (!body || init.name.empty() || names_.Contains(init.name)) return nullptr;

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
  list_.push_back(v);
  byHandle_.Add(v->handle, v);
  names_.Add(v->name, v);
  {
    ModuleCallScope scope(*this);
    hooks_.SetUpVessel(*v);
  }
  if (init.mass) v->mass = *init.mass;
  v->orbiting = init.orbiting;
  if (!focus_) focus_ = v->handle;
  return v->handle;
}

bool World::DeleteVessel(OBJHANDLE handle) {
  Vessel *v = Find(handle);
  if (!v || v->pendingDelete) return false;
  if (options_.deletion == Deletion::Deferred) {
    v->pendingDelete = true;
    ++pendingDeletes_;
    Unname(v);  // the name is free for a new vessel at once
  } else {
    ModuleCallScope scope(*this);
    Retire(v);
  }
  return true;
}

Vessel *World::Find(OBJHANDLE handle) {
  Vessel *const *v = byHandle_.Find(handle);
  return v ? *v : nullptr;
}

const Vessel *World::Find(OBJHANDLE handle) const {
  Vessel *const *v = byHandle_.Find(handle);
  return v ? *v : nullptr;
}

Vessel *World::FindByName(std::string_view name) {
  Vessel *const *v = names_.Find(name);
  return v ? *v : nullptr;
}

void World::SetFocus(OBJHANDLE handle) {
  if (Find(handle)) focus_ = handle;
}

void World::Retire(Vessel *v) {
  if (v->retired) return;
  v->retired = true;
  ++retiredInList_;
  ++retirements_;
  byHandle_.Remove(v->handle, v);
  Unname(v);
  hooks_.RetireVessel(*v);
  if (v->pendingDelete && pendingDeletes_ > 0) --pendingDeletes_;
  if (focus_ == v->handle) {
    CompactList();
    focus_ = list_.empty() ? nullptr : list_.front()->handle;
  }
  graveyard_.push_back(v);
  if (moduleCallDepth_ == 0) FlushGraveyard();
}

void World::CompactList() const {
  // Retiring from the back (as at the end of a run) costs nothing here.
  while (retiredInList_ > 0 && !list_.empty() && list_.back()->retired) {
    list_.pop_back();
    --retiredInList_;
  }
  if (retiredInList_ == 0) return;
  std::erase_if(list_, [](const Vessel *v) { return v->retired; });
  retiredInList_ = 0;
}

void World::Unname(Vessel *v) { names_.Remove(v->name, v); }

void World::FlushGraveyard() {
  // Out of the list before any is destroyed: the list never holds a vessel that is gone.
  if (retiredInList_ > 0) CompactList();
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
  if (pendingDeletes_ == 0) return;
  doomed_.clear();
  for (Vessel *v : Vessels())
    if (v->pendingDelete) doomed_.push_back(v);
  ModuleCallScope scope(*this);
  for (Vessel *v : doomed_) Retire(v);
  pendingDeletes_ = 0;
}

double World::BeginFrame() {
  simTime_ = static_cast<double>(frame_) * options_.step;
  return simTime_;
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
