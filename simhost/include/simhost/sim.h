// The stand-in simulator: its rooms held together and the frame run through them in order.
// The host API (src/abi/) and the vantrel-sim command reach it through Sim::Get().
#pragma once

#include <functional>
#include <memory>

#include "simhost/displays.h"
#include "simhost/modules.h"
#include "simhost/pilot.h"
#include "simhost/scenario_world.h"
#include "simhost/world.h"

namespace simhost {

// Sim is also what the scenario reader asks of the world.
class Sim : private VesselHooks, public ScenarioWorld {
 public:
  static Sim &Get();

  Sim();
  ~Sim();
  Sim(const Sim &) = delete;
  Sim &operator=(const Sim &) = delete;

  // The one way a vessel comes into the world: named, set up by its class, placed where its
  // coast puts it when it has a state, and flown by `pilot` (else by its coast, if any). Null
  // for an empty or taken name, an unknown body or a state that gives no orbit.
  OBJHANDLE CreateVessel(const VesselInit &init, std::unique_ptr<Pilot> pilot = nullptr);

  // A fresh world (after Shutdown of the old one) with these options.
  void Reset(const Options &options = {});
  // The end of a run: displays closed, vessels gone, plug-ins stopped and unloaded.
  void Shutdown();

  // One frame at the current time: (1) events, (2) pre-steps, (3) deletions, (4) redraws and
  // renders, (5) time and motion.
  void StepFrame();
  void StepFrames(long long n);
  // Frames until the time reaches t or a quit is asked for.
  void RunUntil(double t);
  void RequestQuit() { quit_ = true; }
  bool QuitRequested() const { return quit_; }
  std::function<void(double t)> onEvents;   // frame stage 1
  std::function<void(double t)> onRedrawn;  // frame stage 4, after the due redraws

  World world;
  Modules modules;
  Displays displays;
  Pilots pilots;

 private:
  const Body *FindBody(std::string_view name) const override { return world.FindBody(name); }
  bool HasMode(std::string_view name) const override { return displays.FindMode(name) != nullptr; }
  std::vector<std::string> ModeNames() const override;
  const Options &Settings() const override { return world.Settings(); }
  std::optional<PluginState> PluginStateOf(std::string_view module) const override;

  void SetUpVessel(Vessel &v) override;
  void RetireVessel(Vessel &v) override;
  void TearDownVessel(Vessel &v) override;
  // A frame hook run inside a module-call scope.
  void RunHook(const std::function<void(double)> &hook, double t);

  bool quit_ = false;
};

}  // namespace simhost
