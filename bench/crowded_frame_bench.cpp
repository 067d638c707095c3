// A simulated second (50 frames of the stand-in) for 1 to 100 racers with 10,000 marker vessels
// standing, made by the real vessel module from the real class files, against the same second
// with no marker. Goal: within 1.5x per racer, since markers need nothing from a frame.
#include <benchmark/benchmark.h>

#include <string>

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

void Second(benchmark::State &state, int markers) {
  const int racers = static_cast<int>(state.range(0));
  if (!Root().Ok() || !NewWorld(racers, markers)) {
    state.SkipWithError("the world was not made");
    return;
  }
  for (auto _ : state) simhost::Sim::Get().StepFrames(kFramesPerSecond);
  state.counters["vessels"] = static_cast<double>(oapiGetVesselCount());
  ClearRegistry();
  simhost::Sim::Get().Reset();
}

void BM_CrowdedSecond(benchmark::State &state) { Second(state, kMarkers); }
void BM_EmptySecond(benchmark::State &state) { Second(state, 0); }

void Racers(benchmark::internal::Benchmark *b) { b->Arg(1)->Arg(10)->Arg(100)->Unit(benchmark::kMicrosecond); }
BENCHMARK(BM_CrowdedSecond)->Apply(Racers);
BENCHMARK(BM_EmptySecond)->Apply(Racers);

}  // namespace

int main(int argc, char **argv) {
  const vbench::ScratchFolder folder;
  return vbench::RunWithSummary(argc, argv, {{"BM_CrowdedSecond", "BM_EmptySecond", "racer"}});
}
