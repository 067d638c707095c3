// The world: bodies, the ordered vessel list with stable handles, deletion, focus, motion and
// the frame loop.
#include "simhost/sim.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "internal.h"
#include "simhost/host_files.h"

namespace simhost {
namespace {

constexpr double kMjdAtStart = 51544.5;  // simulation time 0 [MJD]
constexpr double kRadPerDeg = std::numbers::pi / 180.0;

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

Sim &Sim::Get() {
  static Sim sim;
  return sim;
}

Sim::Sim() : bodies_(MakeBodies()) {}

Sim::~Sim() { Shutdown(); }

Sim::Dispatch::~Dispatch() {
  if (--sim_.dispatchDepth_ == 0) sim_.FlushGraveyard();
}

void Sim::Reset(const Options &options) {
  Shutdown();
  options_ = options;
  bodies_ = MakeBodies();
  simTime_ = 0.0;
  frame_ = 0;
  quit_ = false;
  nextHandle_ = 0;
  nextModeId_ = 1;
  penStats_ = {};
  localClock_.reset();
  onEvents = nullptr;
  onRedrawn = nullptr;
}

void Sim::Shutdown() {
  inputBox_.reset();
  // Instances of a mode must go while the plug-in that made them is still loaded.
  for (Vessel *v : list_)
    for (Display &d : v->displays) CloseDisplay(d);
  while (!list_.empty()) Retire(list_.back());
  FlushGraveyard();
  focus_ = nullptr;
  for (auto it = pluginExports_.rbegin(); it != pluginExports_.rend(); ++it)
    if (it->exit) it->exit(static_cast<HINSTANCE>(it->library));
  std::vector<PluginExports> plugins = std::move(pluginExports_);
  pluginExports_.clear();
  modes_.clear();
  displayOf_.clear();
  pens_.clear();
  for (const PluginExports &p : plugins) CloseLibrary(p.library);
  for (auto &m : vesselModules_) CloseLibrary(m->dl);
  vesselModules_.clear();
}

const Body *Sim::FindBody(std::string_view name) const {
  for (const Body &b : bodies_)
    if (EqualsNoCase(b.name, name)) return &b;
  return nullptr;
}

const Body *Sim::FindBody(OBJHANDLE handle) const {
  for (const Body &b : bodies_)
    if (b.handle == handle) return &b;
  return nullptr;
}

const Body *Sim::AddBody(const std::string &name, double radius, double gravity, VECTOR3 position) {
  if (name.empty() || FindBody(name)) return nullptr;
  const auto handle = reinterpret_cast<OBJHANDLE>(std::uintptr_t{0x1000} + bodies_.size() * 16);
  bodies_.push_back(Body{name, radius, gravity, position, handle});
  return &bodies_.back();
}

OBJHANDLE Sim::NextHandle() {
  nextHandle_ += 1;
  return reinterpret_cast<OBJHANDLE>(std::uintptr_t{0x100000} + nextHandle_ * 16);
}

OBJHANDLE Sim::CreateVessel(const VesselInit &init) {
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
    Dispatch dispatch(*this);
    SetUpClass(*v);
  }
  if (init.mass) v->mass = *init.mass;
  if (!focus_) focus_ = v->handle;
  return v->handle;
}

OBJHANDLE Sim::CreateVessel(const char *name, const char *className, const VESSELSTATUS &status) {
  const Body *body = FindBody(status.rbody);
  if (!name || !body) return nullptr;
  VesselInit init;
  init.name = name;
  init.className = className ? className : "";
  init.body = body->name;
  if (status.status == 1) {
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

bool Sim::DeleteVessel(OBJHANDLE handle) {
  Vessel *v = Find(handle);
  if (!v || v->pendingDelete) return false;
  if (options_.deletion == Deletion::Deferred) {
    v->pendingDelete = true;
  } else {
    Dispatch dispatch(*this);
    Retire(v);
  }
  return true;
}

Vessel *Sim::Find(OBJHANDLE handle) {
  auto it = byHandle_.find(handle);
  return it == byHandle_.end() ? nullptr : it->second;
}

const Vessel *Sim::Find(OBJHANDLE handle) const {
  auto it = byHandle_.find(handle);
  return it == byHandle_.end() ? nullptr : it->second;
}

Vessel *Sim::FindByName(std::string_view name) {
  for (Vessel *v : list_)
    if (v->name == name) return v;
  return nullptr;
}

void Sim::SetFocus(OBJHANDLE handle) {
  if (Find(handle)) focus_ = handle;
}

void Sim::SetPilot(OBJHANDLE handle, std::unique_ptr<Pilot> pilot) {
  if (Vessel *v = Find(handle)) v->pilot = std::move(pilot);
}

void Sim::Place(Vessel &v, double lon, double lat, double alt, double heading, double airspeed, double dt) {
  const double oldAlt = v.alt, oldAirspeed = v.airspeed;
  v.lon = lon;
  v.lat = lat;
  v.alt = alt;
  v.heading = heading;
  v.airspeed = airspeed;
  v.landed = false;
  TrackMotion(v, oldAlt, oldAirspeed, dt);
}

VECTOR3 Sim::GlobalPosition(const Vessel &v) const {
  const double r = v.body->radius + v.alt;
  const double cp = std::cos(v.lat);
  return {v.body->position.x + r * cp * std::cos(v.lon), v.body->position.y + r * std::sin(v.lat),
          v.body->position.z + r * cp * std::sin(v.lon)};
}

VECTOR3 Sim::RelativeVelocity(const Vessel &v) const {
  if (v.landed) return {0.0, 0.0, 0.0};
  const double sl = std::sin(v.lon), cl = std::cos(v.lon);
  const double sp = std::sin(v.lat), cp = std::cos(v.lat);
  const double horizontal = std::sqrt(std::max(0.0, v.airspeed * v.airspeed - v.verticalSpeed * v.verticalSpeed));
  const double ve = horizontal * std::sin(v.heading), vn = horizontal * std::cos(v.heading);
  const double vu = v.verticalSpeed;
  // east (-sl, 0, cl), north (-sp cl, cp, -sp sl), up (cp cl, sp, cp sl)
  return {-sl * ve - sp * cl * vn + cp * cl * vu, cp * vn + sp * vu, cl * ve - sp * sl * vn + cp * sl * vu};
}

double Sim::Gravity(const Vessel &v) const {
  const double r = v.body->radius + v.alt;
  const double q = r > 0.0 ? v.body->radius / r : 1.0;
  return v.body->gravity * q * q;
}

void Sim::FillStatus(const Vessel &v, VESSELSTATUS &status) const {
  status = VESSELSTATUS{};
  const VECTOR3 g = GlobalPosition(v);
  status.rpos = {g.x - v.body->position.x, g.y - v.body->position.y, g.z - v.body->position.z};
  status.rvel = RelativeVelocity(v);
  status.arot = {0.0, v.heading, 0.0};
  status.rbody = v.body->handle;
  status.status = v.landed ? 1 : 0;
  status.vdata[0] = {v.lon, v.lat, v.heading};
}

void Sim::Retire(Vessel *v) {
  auto it = std::find(list_.begin(), list_.end(), v);
  if (it == list_.end()) return;
  list_.erase(it);
  byHandle_.erase(v->handle);
  if (focus_ == v->handle) focus_ = list_.empty() ? nullptr : list_.front()->handle;
  graveyard_.push_back(v);
  if (dispatchDepth_ == 0) FlushGraveyard();
}

void Sim::FlushGraveyard() {
  while (!graveyard_.empty()) {
    Vessel *v = graveyard_.back();
    graveyard_.pop_back();
    DestroyVessel(v);
  }
}

void Sim::DestroyVessel(Vessel *v) {
  ++dispatchDepth_;
  for (Display &d : v->displays) CloseDisplay(d);
  // A module's object is its module's to destroy: the host knows neither its type nor its
  // allocator, so without ovcExit it is left alone.
  if (!v->module) {
    delete v->iface;
  } else if (v->module->ovcExit) {
    v->module->ovcExit(v->iface);
  }
  v->iface = nullptr;
  --dispatchDepth_;
  delete v;
}

void Sim::RemovePendingDeletions() {
  std::vector<Vessel *> doomed;
  for (Vessel *v : list_)
    if (v->pendingDelete) doomed.push_back(v);
  Dispatch dispatch(*this);
  for (Vessel *v : doomed) Retire(v);
}

void Sim::CallPreSteps(double t) {
  Dispatch dispatch(*this);
  const double mjd = kMjdAtStart + t / 86400.0;
  for (const PluginExports &p : pluginExports_)
    if (p.preStep) p.preStep(t, options_.step, mjd);
  // Vessel callbacks: by handle, since a callback may delete vessels. The list is kept between
  // frames so that a frame allocates nothing.
  std::vector<OBJHANDLE> &handles = preStepHandles_;
  handles.clear();
  for (const Vessel *v : list_)
    if (v->vessel2) handles.push_back(v->handle);
  for (OBJHANDLE h : handles)
    if (Vessel *v = Find(h); v && v->vessel2) static_cast<VESSEL2 *>(v->iface)->clbkPreStep(t, options_.step, mjd);
}

void Sim::MovePiloted(double t, double dt) {
  for (Vessel *v : list_)
    if (v->pilot) {
      const double oldAlt = v->alt, oldAirspeed = v->airspeed;
      v->pilot->Fly(*v, t);
      TrackMotion(*v, oldAlt, oldAirspeed, dt);
    }
}

void Sim::StepFrame() {
  simTime_ = static_cast<double>(frame_) * options_.step;
  const double t = simTime_;
  if (onEvents) {
    Dispatch dispatch(*this);
    onEvents(t);
  }
  CallPreSteps(t);
  RemovePendingDeletions();
  RedrawDue(t);
  if (onRedrawn) {
    Dispatch dispatch(*this);
    onRedrawn(t);
  }
  ++frame_;
  simTime_ = static_cast<double>(frame_) * options_.step;
  MovePiloted(simTime_, options_.step);
}

void Sim::StepFrames(long long n) {
  for (long long i = 0; i < n && !quit_; ++i) StepFrame();
}

void Sim::RunUntil(double t) {
  while (!quit_ && simTime_ < t - 1e-9) StepFrame();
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

const char *SideName(int side) { return side == MFD_RIGHT ? "Right" : "Left"; }

std::optional<int> ParseSide(std::string_view text) {
  if (EqualsNoCase(text, "Left")) return MFD_LEFT;
  if (EqualsNoCase(text, "Right")) return MFD_RIGHT;
  return std::nullopt;
}

}  // namespace simhost
