// The simulator's own files in the stand-in. Reading and starting a scenario of N ships (landed
// on pads, orbiting by state vector and by elements, with class lines) against its floor, the
// same file's bytes read and split into lines: the ratio must stay under 2. A recorded flight
// of 100,000 samples read and played back frame by frame: the real-time factor must stay over
// 1,000. And files of many lines that each name something (a recording's references, a
// scenario's events): the time must grow as the file does, O(N).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "bench/bench_report.h"
#include "bench/bench_world.h"
#include "simhost/flight_recording.h"
#include "simhost/scenario.h"
#include "simhost/scenario_player.h"
#include "simhost/sim.h"

namespace {

namespace fs = std::filesystem;

vbench::ScratchFolder &Scratch() {
  static vbench::ScratchFolder folder;
  return folder;
}

// One generated scenario per size, written once per run.
std::string ScenarioFile(int ships) {
  static std::map<int, std::string> files;
  std::string &path = files[ships];
  if (!path.empty()) return path;
  path = (Scratch().Path() / ("ships-" + std::to_string(ships) + ".scn")).string();
  std::ofstream out(path, std::ios::binary);
  out << "BEGIN_HYPERDESC\n<h1>" << ships << " ships</h1>\nEND_HYPERDESC\n"
      << "BEGIN_ENVIRONMENT\n  System Sol\n  Date MJD 55245.75\nEND_ENVIRONMENT\n"
      << "BEGIN_FOCUS\n  Ship S-0\nEND_FOCUS\nBEGIN_SHIPS\n";
  char line[256];
  for (int i = 0; i < ships; ++i) {
    out << "S-" << i << ":DeltaGlider\n";
    switch (i % 3) {
      case 0:
        out << "  STATUS Landed Earth\n  BASE Habana:" << 1 + i % 4 << "\n  HEADING " << i % 360 << "\n";
        break;
      case 1:
        std::snprintf(line, sizeof line, "  STATUS Orbiting Earth\n  RPOS %.3f %.3f %.3f\n  RVEL %.4f %.4f %.4f\n",
                      6.8e6 + i, 1000.0 * (i % 17), -2.0e5, 12.5, 7600.0 - i % 50, 300.0);
        out << line;
        break;
      default:
        std::snprintf(line, sizeof line, "  STATUS Orbiting Earth\n  ELEMENTS %.1f 0.001 51.6 %d 80 %d 55200\n",
                      6.778e6 + 10.0 * i, i % 360, (7 * i) % 360);
        out << line;
    }
    out << "  AROT 10.00 20.00 30.00\n  PRPLEVEL 0:0.75 1:0.5\n  GEAR 1 1.0\n  NOSECONE 0 0.0000\n  SKIN BLUE\n"
        << "END\n";
  }
  out << "END_SHIPS\nBEGIN_MFD Left\n  TYPE Orbit\n  REF Earth\nEND_MFD\n";
  return path;
}

// The floor: the file's bytes read and split into one string per line.
void BM_ReadAndSplitLines(benchmark::State &state) {
  const std::string path = ScenarioFile(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    const std::string text = ss.str();
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
      std::size_t end = text.find('\n', start);
      if (end == std::string::npos) end = text.size();
      lines.emplace_back(text, start, end - start);
      start = end + 1;
    }
    benchmark::DoNotOptimize(lines.data());
  }
}

// Reading, checking and starting: every vessel created where its items put it, the orbiting ones
// with their coasts. The world is torn down outside the timing.
void BM_ReadAndStartScenario(benchmark::State &state) {
  const std::string path = ScenarioFile(static_cast<int>(state.range(0)));
  simhost::Sim &sim = simhost::Sim::Get();
  for (auto _ : state) {
    state.PauseTiming();
    sim.Reset();
    state.ResumeTiming();
    simhost::Result<simhost::Scenario> scenario = simhost::ReadScenario(path, sim);
    if (!scenario) {
      state.SkipWithError(scenario.problem().Text().c_str());
      break;
    }
    simhost::ScenarioPlayer player(sim, std::move(*scenario));
    player.Start();
    benchmark::DoNotOptimize(sim.world.Vessels().data());
    state.PauseTiming();
    sim.Shutdown();
    state.ResumeTiming();
  }
}

BENCHMARK(BM_ReadAndSplitLines)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReadAndStartScenario)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

// A flight east over Earth, sampled every 0.1 s, climbing and weaving: 100,000 samples.
std::string RecordingFolder(int samples) {
  const fs::path dir = Scratch().Path() / "Flights" / "long";
  if (fs::exists(dir / "LONG.pos")) return dir.string();
  fs::create_directories(dir);
  std::ofstream out(dir / "LONG.pos", std::ios::binary);
  out << "STARTMJD 55245.7500000\nREF Earth\nFRM EQUATORIAL\nCRD POLAR\n";
  char line[256];
  const double R = 6.37101e6;
  for (int i = 0; i < samples; ++i) {
    const double t = 0.1 * i;
    std::snprintf(line, sizeof line, "%.4f %.6f %.12f %.12f %.6f %.12g %.12g\n", t, R + 2000 + 500 * std::sin(t / 40),
                  -1.4 + 200.0 / R * t, 0.4 + 1e-4 * std::sin(t / 90), 500 / 40.0 * std::cos(t / 40), 200.0 / R,
                  1e-4 / 90 * std::cos(t / 90));
    out << line;
  }
  return dir.string();
}

double g_recorded = 0.0;  // seconds of recording played back

// Reading the recording and flying the whole of it at the command's 0.02 s step.
void BM_PlaybackRecording(benchmark::State &state) {
  RecordingFolder(static_cast<int>(state.range(0)));
  const fs::path scenario = Scratch().Path() / "long.scn";
  if (!fs::exists(scenario)) {
    std::ofstream(scenario) << "BEGIN_ENVIRONMENT\n  System Sol\n  Date MJD 55245.75\nEND_ENVIRONMENT\n"
                               "BEGIN_SHIPS\nLONG:DeltaGlider\n  STATUS Landed Earth\n  FLIGHTDATA\nEND\nEND_SHIPS\n";
  }
  simhost::Sim &sim = simhost::Sim::Get();
  for (auto _ : state) {
    state.PauseTiming();
    sim.Reset();
    state.ResumeTiming();
    simhost::Result<simhost::Scenario> s = simhost::ReadScenario(scenario.string(), sim);
    if (!s || !s->ships[0].recording) {
      state.SkipWithError("the recording did not load");
      break;
    }
    g_recorded = s->ships[0].recording->samples.back().t;
    simhost::ScenarioPlayer player(sim, std::move(*s));
    player.Start();
    const long long frames = static_cast<long long>(g_recorded / sim.world.Step());
    for (long long k = 0; k < frames; ++k) sim.StepFrame();
    benchmark::DoNotOptimize(sim.world.Vessels().front()->lon);
    state.PauseTiming();
    sim.Shutdown();
    state.ResumeTiming();
  }
  state.counters["rtf"] = benchmark::Counter(g_recorded, benchmark::Counter::kIsIterationInvariantRate);
}

BENCHMARK(BM_PlaybackRecording)->Arg(100000)->Unit(benchmark::kMillisecond);

// A recording that names N references, each once, then flies at the last.
void BM_ReadRecordingOfManyReferences(benchmark::State &state) {
  const int refs = static_cast<int>(state.range(0));
  std::string text = "FRM EQUATORIAL\nCRD POLAR\n";
  for (int k = 0; k < refs; ++k) text += "REF Body" + std::to_string(k) + "\n";
  text += "REF Earth\n0 6372000 -1.4 0.4 0 0 0\n";
  for (auto _ : state) {
    simhost::Result<simhost::FlightRecording> rec = simhost::ParsePosFile(text, "refs.pos");
    if (!rec) {
      state.SkipWithError(rec.problem().Text().c_str());
      break;
    }
    benchmark::DoNotOptimize(rec->refs.data());
  }
  state.SetComplexityN(refs);
}

// A scenario of N KEY events for one ship.
void BM_ReadScenarioOfManyEvents(benchmark::State &state) {
  const int events = static_cast<int>(state.range(0));
  std::string text = "BEGIN_SHIPS\nA\n  STATUS Landed Earth\nEND\nEND_SHIPS\nBEGIN_EVENTS\n";
  for (int k = 0; k < events; ++k) text += "  5 KEY A Left P\n";
  text += "END_EVENTS\n";
  simhost::Sim &sim = simhost::Sim::Get();
  sim.Reset();
  for (auto _ : state) {
    simhost::Result<simhost::Scenario> s = simhost::ParseScenario(text, "events.scn", sim);
    if (!s) {
      state.SkipWithError(s.problem().Text().c_str());
      break;
    }
    benchmark::DoNotOptimize(s->events.data());
  }
  sim.Shutdown();
  state.SetComplexityN(events);
}

BENCHMARK(BM_ReadRecordingOfManyReferences)
    ->Arg(25000)
    ->Arg(100000)
    ->Arg(200000)
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadScenarioOfManyEvents)
    ->Arg(100000)
    ->Arg(1000000)
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char **argv) {
  Scratch();
  return vbench::RunWithSummary(
      argc, argv, {{"BM_ReadAndStartScenario", "BM_ReadAndSplitLines", "ship"}}, [](const vbench::SummaryReporter &r) {
        const double t = r.Time("BM_PlaybackRecording", 100000);
        if (t > 0.0)
          std::printf("\nplayback of 100,000 samples (%.0f s recorded), read and flown: %.0f times real time\n",
                      g_recorded, g_recorded / (t * 1e-9));
      });
}
