// The tools against what they stand beside: `check` of a course against the plug-in's own load
// of it (goal: at most 2x at 100,000 checkpoints), and `report` of 100 race logs of real runs
// against reading the same files whole (goal: under a second).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "bench/bench_report.h"
#include "bench/bench_world.h"
#include "plugin/track/track_loader.h"
#include "simhost/sim.h"
#include "tools/race_report.h"
#include "tools/track_check.h"

namespace {

namespace fs = std::filesystem;

// The same generated course as the track load benchmark: every key of every checkpoint set.
const std::string &Course(int count) {
  static std::map<int, std::string> paths;
  std::string &path = paths[count];
  if (!path.empty()) return path;
  path = "checkpoints/generated-" + std::to_string(count) + ".chkpt";
  vbench::WriteFullCourseFile(path, count);
  return path;
}

void Counters(benchmark::State &state, int count) {
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(fs::file_size(Course(count))));
  state.SetComplexityN(count);
}

void BM_CheckTrack(benchmark::State &state) {
  const int count = static_cast<int>(state.range(0));
  const std::string &path = Course(count);
  for (auto _ : state) {
    const vtools::TrackCheck check = vtools::CheckTrackFile(path, {});
    if (check.checkpoints != count || !check.diagnostics.empty()) state.SkipWithError("the course did not check clean");
    benchmark::DoNotOptimize(check.diagnostics.data());
  }
  Counters(state, count);
}

// The plug-in's load of the same file, with no racer in the world (no marker is placed).
void BM_PluginLoad(benchmark::State &state) {
  const int count = static_cast<int>(state.range(0));
  const std::string &path = Course(count);
  simhost::Sim::Get().Reset();
  RaceState race(nullptr);
  for (auto _ : state) {
    LoadTrack(path.c_str(), race);
    benchmark::DoNotOptimize(race.checkpoints.data());
  }
  if (race.checkpoints.size() != static_cast<std::size_t>(count)) state.SkipWithError("wrong checkpoint count");
  Counters(state, count);
}

void Sizes(benchmark::internal::Benchmark *b) { b->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond); }
BENCHMARK(BM_CheckTrack)->Apply(Sizes)->Complexity(benchmark::oN);
BENCHMARK(BM_PluginLoad)->Apply(Sizes)->Complexity(benchmark::oN);

// 100 logs of the demo race as vantrel-sim wrote them: its two racers' logs, 50 copies each.
const std::vector<std::string> &Logs() {
  static std::vector<std::string> logs;
  if (!logs.empty()) return logs;
  const fs::path root = fs::current_path() / "sim";
  const std::string sim = "'" + std::string(VANTREL_BIN_DIR) + "/vantrel-sim'";
  if (std::system(
          (sim + " init '" + root.string() + "' >/dev/null && " + sim + " --quiet --root '" + root.string() + "'")
              .c_str()) != 0)
    return logs;
  std::vector<fs::path> flown;
  for (const fs::directory_entry &e : fs::directory_iterator(root / "checkpoints" / "logs")) flown.push_back(e.path());
  fs::create_directories("logs");
  for (int i = 0; i < 100 && !flown.empty(); ++i) {
    const fs::path copy = fs::path("logs") / ("run-" + std::to_string(i) + ".html");
    fs::copy_file(flown[static_cast<std::size_t>(i) % flown.size()], copy, fs::copy_options::overwrite_existing);
    logs.push_back(copy.string());
  }
  return logs;
}

std::uintmax_t LogBytes() {
  std::uintmax_t bytes = 0;
  for (const std::string &l : Logs()) bytes += fs::file_size(l);
  return bytes;
}

// The whole report: read, analysed, placed, and written as text and as the page.
void BM_Report(benchmark::State &state) {
  const std::vector<std::string> &files = Logs();
  if (files.size() != 100) {
    state.SkipWithError("the demo's logs were not made");
    return;
  }
  for (auto _ : state) {
    std::vector<vtools::RaceLogData> logs;
    for (const std::string &f : files) logs.push_back(vtools::ReadRaceLog(f));
    const vtools::Report report = vtools::MakeReport(std::move(logs));
    std::ostringstream out;
    vtools::WriteText(report, out);
    if (state.range(0) > 1) vtools::WriteHtml(report, out);
    benchmark::DoNotOptimize(out.str().size());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(LogBytes()));
}

// The floor: the same files read whole.
void BM_ReportFloor(benchmark::State &state) {
  const std::vector<std::string> &files = Logs();
  for (auto _ : state) {
    std::size_t bytes = 0;
    for (const std::string &f : files) {
      std::ifstream in(f, std::ios::binary);
      std::stringstream text;
      text << in.rdbuf();
      bytes += text.str().size();
    }
    benchmark::DoNotOptimize(bytes);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(LogBytes()));
}

// Logs of as many courses as logs, two runs a course, in memory as the plug-in writes them.
const std::vector<std::string> &CourseLogs(int courses) {
  static std::map<int, std::vector<std::string>> made;
  std::vector<std::string> &texts = made[courses];
  if (!texts.empty()) return texts;
  for (int i = 0; i < 2 * courses; ++i) {
    char text[1024];
    std::snprintf(text, sizeof text,
                  "<center><b><h1>Course-%d.chkpt</h1></b></center><center><b>4-25-2006 13-5-9</b></center>"
                  "<p><h1><center><b>Race started: 0.000000 with V%d (Glider) </b></center></h1></p>"
                  "<p><b><h2><center>Timer started at 0.000000 seconds</center></h2></b></p>"
                  "<p><b><h2><center>Gate passed at 5.000000 seconds</center></h2></b></p>"
                  "<p><b><h1><center>Race Complete</center></h1></b></p>Total Distance:  1.000000 km <br/>"
                  "Average vel   :  360.000000 km/h <br/>Duration      :  %d.000000 s <br/>",
                  i % courses, i, 10 + i / courses);
    texts.push_back(text);
  }
  return texts;
}

// The report of logs of many courses and the bests kept for them (goal: linear in the courses):
// each log finds its course, and each run its best, without a search.
void BM_ReportCourses(benchmark::State &state) {
  const std::vector<std::string> &texts = CourseLogs(static_cast<int>(state.range(0)));
  fs::remove("best.json");
  for (auto _ : state) {
    std::vector<vtools::RaceLogData> logs;
    for (const std::string &t : texts) logs.push_back(vtools::ParseRaceLog(t));
    const vtools::Report report = vtools::MakeReport(std::move(logs));
    std::vector<std::string> messages;
    if (const simhost::Result<> updated = vtools::UpdateBestTimes(report, "best.json", messages); !updated)
      state.SkipWithError(updated.problem().Text().c_str());
    benchmark::DoNotOptimize(report.courses.data());
  }
  state.SetComplexityN(state.range(0));
}

// The floor: the same logs parsed.
void BM_ReportCoursesFloor(benchmark::State &state) {
  const std::vector<std::string> &texts = CourseLogs(static_cast<int>(state.range(0)));
  for (auto _ : state)
    for (const std::string &t : texts) benchmark::DoNotOptimize(vtools::ParseRaceLog(t).passes.data());
  state.SetComplexityN(state.range(0));
}

void CourseCounts(benchmark::internal::Benchmark *b) {
  b->Arg(1000)->Arg(10000)->Arg(20000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);
}
BENCHMARK(BM_ReportCourses)->Apply(CourseCounts);
BENCHMARK(BM_ReportCoursesFloor)->Apply(CourseCounts);

// 1: the text report; 2: the text and the page.
BENCHMARK(BM_Report)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReportFloor)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char **argv) {
  const vbench::ScratchFolder folder;
  return vbench::RunWithSummary(argc, argv,
                                {{"BM_CheckTrack", "BM_PluginLoad", "checkpoint"},
                                 {"BM_Report", "BM_ReportFloor", "report"},
                                 {"BM_ReportCourses", "BM_ReportCoursesFloor", "course"}});
}
