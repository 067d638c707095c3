// The frame step for 1 to 10,000 racing vessels against its floor: the same host queries and one
// GreatCircleDistance per racer. Goal: within 1.2x of the floor per racer, linear in the racers,
// and no heap allocation per frame (counted with a replaced operator new).
#include <benchmark/benchmark.h>

#include <vector>

#include "bench/bench_report.h"
#include "bench/bench_world.h"
#include "host/vessel_api.h"
#include "plugin/geo/geodesy.h"
#include "tests/support/counting_new.h"

namespace {

// The irreducible work of one frame: for every record, whether its vessel exists, the time, the
// vessel's position, body radius, altitude and airspeed, and its distance to the next checkpoint.
double FloorStep() {
  double sum = 0.0;
  for (const auto &view : RegistryRecords()) {
    const RaceState &race = *view->race;
    if (!oapiIsVessel(race.vessel)) continue;
    const double t = oapiGetSimTime();
    const VESSEL *v = oapiGetVesselInterface(race.vessel);
    double lon = 0.0, lat = 0.0, r = 0.0;
    v->GetEquPos(lon, lat, r);
    const double radius = oapiGetSize(v->GetSurfaceRef()) / 1000.0;
    const Checkpoint &c = race.checkpoints[static_cast<unsigned>(race.nextCheckpoint)];
    const double d = GreatCircleDistance(lon, lat, c.longitude * kRadPerDeg, c.latitude * kRadPerDeg, radius);
    sum += t + d + v->GetAltitude() + v->GetAirspeed();
  }
  return sum;
}

void FloorPreStep(double, double, double) { benchmark::DoNotOptimize(FloorStep()); }

void PluginPreStep(double, double, double) { RegistryPreStep(); }

void NewWorld(int racers) {
  ClearRegistry();
  simhost::Sim::Get().Reset();
  vbench::AddRacers(racers, 7);
}

void Finish(benchmark::State &state, long long allocationsBefore) {
  // Counted before the counters below are made: they allocate.
  const auto allocations = static_cast<double>(vtest::Allocations() - allocationsBefore);
  state.counters["allocs/frame"] = benchmark::Counter(allocations, benchmark::Counter::kAvgIterations);
  state.counters["racers"] = static_cast<double>(state.range(0));
  state.SetComplexityN(state.range(0));
  ClearRegistry();
  simhost::Sim::Get().Reset();
}

// opcPreStep's work at a frame with no telemetry due: prune, then one frame of every race.
void BM_PreStep(benchmark::State &state) {
  NewWorld(static_cast<int>(state.range(0)));
  RegistryPreStep();  // the first frame of a race writes its first sample
  const long long before = vtest::Allocations();
  for (auto _ : state) RegistryPreStep();
  Finish(state, before);
}

void BM_PreStepFloor(benchmark::State &state) {
  NewWorld(static_cast<int>(state.range(0)));
  const long long before = vtest::Allocations();
  for (auto _ : state) benchmark::DoNotOptimize(FloorStep());
  Finish(state, before);
}

// Whole frames of the stand-in at 50 frames per simulated second, so every race also writes a
// telemetry sample to its log once a second; the floor runs the same frames with the floor's
// work in place of the plug-in's.
void HostFrames(benchmark::State &state, void (*preStep)(double, double, double)) {
  NewWorld(static_cast<int>(state.range(0)));
  simhost::PluginExports p;
  p.name = "bench";
  p.preStep = preStep;
  simhost::Sim::Get().modules.AddPlugin(p);
  simhost::Sim::Get().StepFrames(2);
  const long long before = vtest::Allocations();
  for (auto _ : state) simhost::Sim::Get().StepFrame();
  Finish(state, before);
}

void BM_HostFrame(benchmark::State &state) { HostFrames(state, PluginPreStep); }
void BM_HostFrameFloor(benchmark::State &state) { HostFrames(state, FloorPreStep); }

// Every redraw of every open display finds its vessel's record: one look-up per record here.
// Goal: the time per look-up stays flat as the registry grows (a walk of the list grew with it).
void BM_FindRacerView(benchmark::State &state) {
  NewWorld(static_cast<int>(state.range(0)));
  std::vector<OBJHANDLE> vessels;
  for (const auto &view : RegistryRecords()) vessels.push_back(view->race->vessel);
  for (auto _ : state)
    for (OBJHANDLE v : vessels) benchmark::DoNotOptimize(FindRacerView(v));
  Finish(state, vtest::Allocations());
}

// The floor: each record's vessel read through the list in order, no search at all.
void BM_FindRacerViewFloor(benchmark::State &state) {
  NewWorld(static_cast<int>(state.range(0)));
  for (auto _ : state)
    for (const auto &view : RegistryRecords()) benchmark::DoNotOptimize(view->race->vessel);
  Finish(state, vtest::Allocations());
}

void Racers(benchmark::internal::Benchmark *b) {
  b->Arg(1)->Arg(10)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond)->Complexity(benchmark::oN);
}
BENCHMARK(BM_PreStep)->Apply(Racers);
BENCHMARK(BM_PreStepFloor)->Apply(Racers);
BENCHMARK(BM_HostFrame)->Apply(Racers);
BENCHMARK(BM_HostFrameFloor)->Apply(Racers);
BENCHMARK(BM_FindRacerView)->Apply(Racers);
BENCHMARK(BM_FindRacerViewFloor)->Apply(Racers);

}  // namespace

int main(int argc, char **argv) {
  const vbench::ScratchFolder folder;
  return vbench::RunWithSummary(argc, argv,
                                {{"BM_PreStep", "BM_PreStepFloor", "racer"},
                                 {"BM_HostFrame", "BM_HostFrameFloor", "racer"},
                                 {"BM_FindRacerView", "BM_FindRacerViewFloor", "racer"}});
}
