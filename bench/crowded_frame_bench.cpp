// A simulated second (50 frames of the stand-in) for 1 to 100 racers with 10,000 marker vessels
// standing, made by the real vessel module from the real class files. As in the simulator, every
// VESSEL2's clbkPreStep is called each frame, the markers' empty one too. Goal: what the markers
// add to a second, beyond the same second with no marker, at most 1.5x the bare loop of their
// pre-step calls.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <vector>

#include "bench/bench_report.h"
#include "bench/bench_world.h"
#include "host/vessel_api.h"
#include "plugin/race/registry.h"
#include "plugin/track/markers.h"

namespace {

constexpr int kMarkers = 10000;
constexpr int kFramesPerSecond = 50;

vbench::SimRoot &Root() {
  static vbench::SimRoot root("crowd");
  return root;
}

void PluginPreStep(double, double, double) { RegistryPreStep(); }

// Racers as the frame-step benchmark makes them, and markers of a course of `markers` checkpoints.
bool NewWorld(int racers, int markers) {
  ClearRegistry();
  simhost::Sim &sim = simhost::Sim::Get();
  simhost::Options options;
  options.root = Root().Path().string();
  sim.Reset(options);
  const std::vector<OBJHANDLE> handles = vbench::AddRacers(racers, 7);
  if (markers > 0) {
    RaceState stand(handles.front());
    stand.checkpoints = vbench::Course(markers);
    ReplaceMarkerVessels(stand);
  }
  simhost::PluginExports p;
  p.name = "bench";
  p.preStep = PluginPreStep;
  sim.modules.AddPlugin(p);
  sim.StepFrames(2);
  return oapiGetVesselCount() == static_cast<DWORD>(racers + markers);
}

double Second() {
  return vbench::Seconds([] { simhost::Sim::Get().StepFrames(kFramesPerSecond); });
}

// The floor: the markers' interfaces in the world's order, each called through its vtable for
// every frame of the second: the least a host can do that calls every VESSEL2's pre-step.
std::vector<VESSEL2 *> &Interfaces() {
  static std::vector<VESSEL2 *> interfaces;
  return interfaces;
}

struct FrameArguments {
  double t, step, mjd;
};

// The arguments are read from memory at every call, as a host's loop reads them: held in
// registers across the calls they would be saved and restored around each, a chain of stores and
// loads that no host loop pays.
[[gnu::noinline]] void CallPreSteps(const std::vector<VESSEL2 *> &interfaces, const FrameArguments &a) {
  for (VESSEL2 *v : interfaces) v->clbkPreStep(a.t, a.step, a.mjd);
}

double BareLoop() {
  const simhost::World &world = simhost::Sim::Get().world;
  const double step = world.Step(), mjd = world.Mjd();
  const double start = world.SimTime();
  return vbench::Seconds([&] {
    for (int frame = 0; frame < kFramesPerSecond; ++frame) {
      const FrameArguments a{start + frame * step, step, mjd + frame * step / 86400.0};
      CallPreSteps(Interfaces(), a);
    }
  });
}

// The second without markers is timed first, in its own world; the crowded second's rounds
// then take its median off.
void AddCrowdedSeconds() {
  for (const int racers : {1, 10, 100}) {
    auto empty = std::make_shared<double>(0.0);
    vbench::Figure f;
    f.family = "crowded second";
    f.unit = "racer";
    f.size = racers;
    f.floorDoes = "a bare loop of 10,000 markers' pre-step calls; the figure is beyond a second without them";
    f.goal = 1.5;
    f.setUp = [racers, empty] {
      if (!Root().Ok() || !NewWorld(racers, 0)) return false;
      std::vector<double> seconds;
      for (int i = 0; i < 31; ++i) seconds.push_back(Second());
      std::sort(seconds.begin(), seconds.end());
      *empty = seconds[seconds.size() / 2];
      if (!NewWorld(racers, kMarkers)) return false;
      Interfaces().clear();
      for (DWORD i = 0; i < oapiGetVesselCount(); ++i) {
        OBJHANDLE h = oapiGetVesselByIndex(static_cast<int>(i));
        if (const simhost::VesselInstance *in = simhost::Sim::Get().modules.Instance(h); in && in->vessel2)
          Interfaces().push_back(static_cast<VESSEL2 *>(in->iface));
      }
      return Interfaces().size() == static_cast<std::size_t>(kMarkers);
    };
    // What the markers add (never below a nanosecond, which would read as a failed run).
    f.product = [empty] { return std::max(Second() - *empty, 1e-9); };
    f.floor = BareLoop;
    f.tearDown = [] {
      Interfaces().clear();
      ClearRegistry();
      simhost::Sim::Get().Reset();
    };
    vbench::Add(f);
  }
}

}  // namespace

int main(int argc, char **argv) {
  const vbench::ScratchFolder folder;
  AddCrowdedSeconds();
  return vbench::Main(argc, argv);
}
