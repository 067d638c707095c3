// The stand-in's rooms held together: a fresh world, the end of a run and the frame stages.
#include "simhost/sim.h"

#include <cstring>

#include "simhost/coast_pilots.h"

namespace simhost {
namespace {

// Runs one simulated world together with its plug-in modules, displays and pilots. Reset tears
// down whatever ran before and starts afresh, and the destructor uses the same teardown.
// CreateVessel turns an optional state vector into a starting place and a pilot. StepFrame takes
// the parts through a frame in fixed order, with the clock moving only near its end.
bool SameState(const StateVector &a, const StateVector &b) { return std::memcmp(&a, &b, sizeof a) == 0; }

}  // namespace

Sim &Sim::Get() {
  static Sim sim;
  return sim;
}

Sim::Sim() : world(*this), modules(world), displays(world, modules), pilots(world) {}

Sim::~Sim() { Shutdown(); }

void Sim::Reset(const Options &options) {
  Shutdown();
  world.Reset(options);
  displays.Reset();
  quit_ = false;
  onEvents = nullptr;
  onRedrawn = nullptr;
}

// Reset and the destructor both come through here, so it may run again on an already emptied
// world.
void Sim::Shutdown() {
  displays.CancelInput();
  // Instances of a mode must go while the plug-in that made them is still loaded.
  for (Vessel *v : world.Vessels()) displays.CloseDisplays(v->handle);
  world.Clear();
  pilots.Clear();
  modules.Shutdown();
  displays.Clear();
}

std::vector<std::string> Sim::ModeNames() const {
  std::vector<std::string> names;
  for (const MfdMode &m : displays.Modes()) names.push_back(m.name);
  return names;
}

// An empty result means no such plug-in; a result with both flags false means one without state
// callbacks.
std::optional<ScenarioWorld::PluginState> Sim::PluginStateOf(std::string_view module) const {
  const PluginExports *p = modules.PluginNamed(module);
  if (!p) return std::nullopt;
  return PluginState{p->loadState != nullptr, p->saveState != nullptr};
}

void Sim::SetUpVessel(Vessel &v) { modules.SetUpClass(v); }

void Sim::RetireVessel(Vessel &v) {
  modules.Retire(v.handle);
  pilots.Retire(v.handle);
}

// Returns null for an unknown body or a state no coast can be made from. A pilot passed in takes
// precedence, and the coast then only supplies the starting place.
OBJHANDLE Sim::CreateVessel(const VesselInit &init, std::unique_ptr<Pilot> pilot) {
  const Body *body = world.FindBody(init.body);
  if (!body) return nullptr;
  VesselInit placed = init;
  std::unique_ptr<CoastPilot> coast;
  std::optional<SurfaceFix> fix;
  if (init.state) {
    const BodySpec spec = SpecOf(*body);
    // The reader's orbit serves while it is still the one of this state about this body.
    if (init.orbit && init.orbit->Mu() == spec.Mu() && SameState(init.orbit->Initial(), *init.state)) {
      // The match is byte for byte, so 0.0 against -0.0 merely costs a new coast.
      coast = std::make_unique<CoastPilot>(spec, world.StartMjd(), world.SimTime(), *init.orbit);
    } else if (const std::optional<Coast> made = Coast::Make(spec, world.StartMjd(), world.SimTime(), *init.state)) {
      coast = std::make_unique<CoastPilot>(*made);
    } else {
      return nullptr;
    }
    fix = coast->At(world.SimTime());
    placed.lon = fix->lon;
    placed.lat = fix->lat;
    placed.alt = fix->alt;
    placed.heading = fix->heading;
    placed.airspeed = fix->airspeed;
    placed.landed = fix->landed;
  }
  const OBJHANDLE h = world.CreateVessel(placed);
  Vessel *v = world.Find(h);
  if (!v) return nullptr;
  if (pilot) {
    pilots.Set(h, std::move(pilot));
  } else if (coast) {
    // placed carries no vertical speed, so it goes straight into the record; fix is set whenever
    // coast is.
    v->verticalSpeed = fix->verticalSpeed;
    pilots.Set(h, std::move(coast));
  }
  return h;
}

void Sim::TearDownVessel(Vessel &v) {
  displays.CloseDisplays(v.handle);
  modules.DestroyInterface(v.handle);
}

void Sim::RunHook(const std::function<void(double)> &hook, double t) {
  if (!hook) return;
  World::ModuleCallScope scope(world);
  hook(t);
}

void Sim::StepFrame() {
  const double t = world.BeginFrame();
  RunHook(onEvents, t);
  modules.CallPreSteps(t);
  // Vessels deleted during the pre-steps go before any display redraws.
  world.RemovePendingDeletions();
  displays.RedrawDue(t);
  RunHook(onRedrawn, t);
  world.AdvanceTime();
  pilots.Fly(world.SimTime(), world.Step());
}

// A quit raised within a frame still lets that frame finish.
void Sim::StepFrames(long long n) {
  for (long long i = 0; i < n && !quit_; ++i) StepFrame();
}

void Sim::RunUntil(double t) {
  while (!quit_ && world.SimTime() < t - 1e-9) StepFrame();
}

}  // namespace simhost
