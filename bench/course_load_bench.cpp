// A course of K checkpoints loaded by a racer in vantrel-sim, the whole process timed: start,
// plug-ins and modules, the load through the input box with its K marker vessels, 10 s of flight,
// the exit. The floor is the plug-in's own parse of the same file in this process. Goal: the
// process costs at most 3x the parse plus a cost per marker that stays flat from 100 to 262,144
// markers; the closing curve prints that cost (the process less the same flight with a course of
// one checkpoint, per further marker).
#include <benchmark/benchmark.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/bench_report.h"
#include "bench/bench_world.h"
#include "plugin/track/track_loader.h"
#include "simhost/sim.h"

namespace {

namespace fs = std::filesystem;

vbench::SimRoot &Root() {
  static vbench::SimRoot root("course");
  return root;
}

std::string CourseName(int count) { return "course-" + std::to_string(count); }

// A racer flying east past Habana opens the instrument, types the course's name into the input
// box and arms the race.
fs::path Scenario(int count) {
  const fs::path path = Root().Path() / "Scenarios" / ("course-load-" + std::to_string(count) + ".scn");
  if (fs::exists(path)) return path;
  vbench::WriteCourseFile(Root().Path() / "checkpoints" / (CourseName(count) + ".chkpt"), count);
  std::ofstream out(path, std::ios::binary);
  out << "BEGIN_SHIPS\nGL-01:DeltaGlider\n  STATUS Flying Earth\n  POS -82.45 23.0\n  HEADING 90\n  ALT 1500\n"
         "  AIRSPEED 190\nEND\nEND_SHIPS\n"
         "BEGIN_FLIGHTPLAN GL-01\n  WAYPOINT -82.30 23.0 1500 190\nEND_FLIGHTPLAN\n"
         "BEGIN_EVENTS\n  0.1 OPEN GL-01 Left Vantrel MFD\n  0.2 KEY GL-01 Left L\n  0.3 INPUT "
      << CourseName(count) << "\n  0.4 KEY GL-01 Left S\nEND_EVENTS\n";
  return path;
}

// The logs removed: one per run that loaded its course and started the race.
int ClearLogs() {
  std::error_code ec;
  int removed = 0;
  for (const auto &entry : fs::directory_iterator(Root().Path() / "checkpoints" / "logs", ec))
    removed += fs::remove(entry.path(), ec) ? 1 : 0;
  return removed;
}

// Wall-clock seconds of one whole run of the command, or a negative value when it failed.
double RunCommand(int count) {
  const std::string command = "'" + vbench::SimRoot::Command() + "' run '" + Scenario(count).string() + "' --root '" +
                              Root().Path().string() + "' --until 10 > /dev/null 2>&1";
  const auto start = std::chrono::steady_clock::now();
  const int status = std::system(command.c_str());
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const int logs = ClearLogs();
  const bool ok = WIFEXITED(status) && WEXITSTATUS(status) == 0 && logs == 1;
  return ok ? wall : -1.0;
}

void BM_SimLoadCourse(benchmark::State &state) {
  const int count = static_cast<int>(state.range(0));
  if (!Root().Ok()) {
    state.SkipWithError("vantrel-sim init did not lay out a folder");
    return;
  }
  Scenario(count);
  for (auto _ : state) {
    const double wall = RunCommand(count);
    if (wall < 0.0) {
      state.SkipWithError("vantrel-sim failed, or did not load the course");
      return;
    }
    state.SetIterationTime(wall);
  }
  state.counters["markers"] = count;
}

// The plug-in's parse of the same file, with no racer in the world, so no marker is placed.
void BM_ParseCourse(benchmark::State &state) {
  const int count = static_cast<int>(state.range(0));
  Scenario(count);
  const std::string path = (Root().Path() / "checkpoints" / (CourseName(count) + ".chkpt")).string();
  simhost::Sim::Get().Reset();
  RaceState race(nullptr);
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    LoadTrack(path.c_str(), race);
    benchmark::DoNotOptimize(race.checkpoints.data());
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  if (race.checkpoints.size() != static_cast<std::size_t>(count)) state.SkipWithError("wrong checkpoint count");
  simhost::Sim::Get().Reset();
}

constexpr long long kSizes[] = {100, 1000, 10000, 100000, 262144};

void Sizes(benchmark::internal::Benchmark *b) {
  for (long long n : kSizes) b->Arg(n);
  b->Unit(benchmark::kMillisecond)->UseManualTime();
}
// The same flight with a course of one checkpoint: what every run costs whatever its course,
// the vessel module's first load and the class files included. Runs of a few milliseconds
// scatter by as much, so the short ones are repeated more.
BENCHMARK(BM_SimLoadCourse)->Arg(1)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(20);
BENCHMARK(BM_SimLoadCourse)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);
BENCHMARK(BM_SimLoadCourse)
    ->Arg(10000)
    ->Arg(100000)
    ->Arg(262144)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1);
BENCHMARK(BM_ParseCourse)->Apply(Sizes);

// The curve of the goal: per marker, what the process costs beyond the flight with one, and
// beyond that and three parses.
void PrintCurve(const vbench::SummaryReporter &r) {
  const double base = r.Time("BM_SimLoadCourse", 1);
  if (base <= 0.0) return;
  std::printf("\nvantrel-sim loading a course, whole process; the flight with a course of one takes %.1f ms\n",
              base / 1e6);
  std::printf("%9s %12s %11s %7s %17s %22s %s\n", "markers", "process [ms]", "parse [ms]", "ratio", "per marker [us]",
              "beyond 3 parses [us]", "growth per marker");
  double previous = -1.0;
  for (long long n : kSizes) {
    const double t = r.Time("BM_SimLoadCourse", n), parse = r.Time("BM_ParseCourse", n);
    if (t <= 0.0 || parse <= 0.0) continue;
    const double perMarker = (t - base) / static_cast<double>(n - 1) / 1e3;
    const double beyond = (t - base - 3.0 * parse) / static_cast<double>(n - 1) / 1e3;
    char growth[32] = "-";
    if (previous > 0.0) std::snprintf(growth, sizeof growth, "x%.2f", perMarker / previous);
    std::printf("%9lld %12.1f %11.2f %7.2f %17.3f %22.3f %s\n", n, t / 1e6, parse / 1e6, (t - base) / parse, perMarker,
                beyond, growth);
    previous = perMarker;
  }
}

}  // namespace

int main(int argc, char **argv) {
  const vbench::ScratchFolder folder;
  return vbench::RunWithSummary(argc, argv, {{"BM_SimLoadCourse", "BM_ParseCourse", "checkpoint"}}, PrintCurve);
}
