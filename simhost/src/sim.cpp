// The stand-in's rooms held together: a fresh world, the end of a run and the frame stages.
#include "simhost/sim.h"

namespace simhost {

Sim &Sim::Get() {
  static Sim sim;
  return sim;
}

Sim::Sim() : world(*this), modules(world), displays(world, modules) {}

Sim::~Sim() { Shutdown(); }

void Sim::Reset(const Options &options) {
  Shutdown();
  world.Reset(options);
  displays.Reset();
  quit_ = false;
  onEvents = nullptr;
  onRedrawn = nullptr;
}

void Sim::Shutdown() {
  displays.CancelInput();
  // Instances of a mode must go while the plug-in that made them is still loaded.
  for (Vessel *v : world.Vessels()) displays.CloseDisplays(v->handle);
  world.Clear();
  modules.Shutdown();
  displays.Clear();
}

void Sim::SetUpVessel(Vessel &v) { modules.SetUpClass(v); }

void Sim::RetireVessel(Vessel &v) { modules.Retire(v.handle); }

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
  world.RemovePendingDeletions();
  displays.RedrawDue(t);
  RunHook(onRedrawn, t);
  world.EndFrame();
}

void Sim::StepFrames(long long n) {
  for (long long i = 0; i < n && !quit_; ++i) StepFrame();
}

void Sim::RunUntil(double t) {
  while (!quit_ && world.SimTime() < t - 1e-9) StepFrame();
}

}  // namespace simhost
