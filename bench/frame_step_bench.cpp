// The frame step for 1 to 10,000 racing vessels against its floor (goal: within 1.2x per racer,
// linear in the racers), the stand-in's whole frame with either in it, the heap allocations per
// frame (goal: none) and the record look-up of every redraw (goal: flat as the registry grows).
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "bench/bench_report.h"
#include "bench/bench_world.h"
#include "host/vessel_api.h"
#include "plugin/geo/geodesy.h"
#include "tests/support/counting_new.h"

namespace {

constexpr int kRacerCounts[] = {1, 10, 100, 1000, 10000};

// The floor: what any frame step must do for every racer, and no more. For each record it asks
// whether the vessel exists, the time, the vessel's interface, position, body radius, altitude
// and airspeed (the pass test needs all of them), and measures one GreatCircleDistance to the
// next checkpoint. It writes nothing, no telemetry and no log, as the step at a frame with no
// sample due writes nothing either.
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

void NewWorld(int racers) {
  ClearRegistry();
  simhost::Sim::Get().Reset();
  vbench::AddRacers(racers, 7);
  RegistryPreStep();  // the first frame of a race writes its first sample
}

// Calls per run, so that a run of a few racers lasts long enough to be timed.
int CallsPerRun(int racers) { return racers >= 1000 ? 1 : 10000 / racers; }

// opcPreStep's work at a frame with no telemetry due: prune, then one frame of every race.
void AddFrameSteps() {
  for (const int racers : kRacerCounts) {
    const int calls = CallsPerRun(racers);
    vbench::Figure f;
    f.family = "frame step";
    f.unit = "racer";
    f.size = racers;
    f.goal = 1.2;
    f.floorDoes = "the same host queries and one great-circle distance per racer";
    f.setUp = [racers] {
      NewWorld(racers);
      return RegistryRecords().size() == static_cast<std::size_t>(racers);
    };
    f.batch = calls;
    f.product = [calls] {
      return vbench::Seconds([calls] {
        for (int i = 0; i < calls; ++i) RegistryPreStep();
      });
    };
    f.floor = [calls] {
      return vbench::Seconds([calls] {
        for (int i = 0; i < calls; ++i) benchmark::DoNotOptimize(FloorStep());
      });
    };
    f.tearDown = [] {
      ClearRegistry();
      simhost::Sim::Get().Reset();
    };
    vbench::Add(f);
  }
}

// Which of the two runs as the plug-in's pre-step in the whole frames.
bool g_floorStep = false;
void PreStep(double, double, double) {
  if (g_floorStep)
    benchmark::DoNotOptimize(FloorStep());
  else
    RegistryPreStep();
}

// Whole frames of the stand-in at 50 frames per simulated second, so every race also writes a
// telemetry sample to its log once a second; the floor runs the same frames with the floor's
// step in place of the plug-in's.
void AddHostFrames() {
  for (const int racers : kRacerCounts) {
    const int frames = racers >= 1000 ? 50 : 500;
    vbench::Figure f;
    f.family = "stand-in frame";
    f.unit = "racer";
    f.size = racers;
    f.floorDoes = "the same frames with the floor's step as the plug-in's";
    f.setUp = [racers] {
      NewWorld(racers);
      simhost::PluginExports p;
      p.name = "bench";
      p.preStep = PreStep;
      simhost::Sim::Get().modules.AddPlugin(p);
      simhost::Sim::Get().StepFrames(2);
      return true;
    };
    f.batch = frames;
    const auto run = [frames](bool floor) {
      g_floorStep = floor;
      return vbench::Seconds([frames] { simhost::Sim::Get().StepFrames(frames); });
    };
    f.product = [run] { return run(false); };
    f.floor = [run] { return run(true); };
    f.tearDown = [] {
      ClearRegistry();
      simhost::Sim::Get().Reset();
    };
    vbench::Add(f);
  }
}

void Finish(benchmark::State &state) {
  state.counters["racers"] = static_cast<double>(state.range(0));
  state.SetComplexityN(state.range(0));
  ClearRegistry();
  simhost::Sim::Get().Reset();
}

// Heap allocations of the frame step once the races run (goal: none; the unit tests count them
// too, over whole races).
void BM_AllocationsPerFrameStep(benchmark::State &state) {
  NewWorld(static_cast<int>(state.range(0)));
  const long long before = vtest::Allocations();
  for (auto _ : state) RegistryPreStep();
  // Counted before the counters below are made: they allocate.
  const auto allocations = static_cast<double>(vtest::Allocations() - before);
  state.counters["allocs/frame"] = benchmark::Counter(allocations, benchmark::Counter::kAvgIterations);
  Finish(state);
}

// Every redraw of every open display finds its vessel's record: one look-up per record here.
// Goal: the time per look-up stays flat as the registry grows (a walk of the list grew with it).
void BM_FindRacerView(benchmark::State &state) {
  NewWorld(static_cast<int>(state.range(0)));
  std::vector<OBJHANDLE> vessels;
  for (const auto &view : RegistryRecords()) vessels.push_back(view->race->vessel);
  for (auto _ : state)
    for (OBJHANDLE v : vessels) benchmark::DoNotOptimize(FindRacerView(v));
  state.counters["per_lookup_ns"] =
      benchmark::Counter(static_cast<double>(vessels.size()) * 1e-9,
                         benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  Finish(state);
}

void Racers(benchmark::internal::Benchmark *b) {
  for (const int n : kRacerCounts) b->Arg(n);
  b->Unit(benchmark::kMicrosecond);
}
BENCHMARK(BM_AllocationsPerFrameStep)->Apply(Racers);
BENCHMARK(BM_FindRacerView)->Apply(Racers);

}  // namespace

int main(int argc, char **argv) {
  const vbench::ScratchFolder folder;
  AddFrameSteps();
  AddHostFrames();
  return vbench::Main(argc, argv);
}
