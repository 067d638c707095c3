// Track loading against its floor: reading the same file whole and splitting every line at "="
// and blanks. The ratio must stay under 2 at every size and the time grow linearly; so must a
// file of one line without a line feed against one whole-file read. Also the
// marker replacement that ends a load, in a world of 1,000 vessels, against the same host calls.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "bench/bench_report.h"
#include "bench/bench_world.h"
#include "host/vessel_api.h"
#include "plugin/track/key_value_file.h"
#include "plugin/track/markers.h"
#include "plugin/track/track_loader.h"
#include "simhost/sim.h"

namespace {

namespace fs = std::filesystem;

// One generated track per size, written once per run into the scratch working folder.
class Tracks {
 public:
  const std::string &Path(int count) {
    std::string &path = paths_[count];
    if (path.empty()) path = Write(count);
    return path;
  }
  std::uintmax_t Size(int count) { return fs::file_size(Path(count)); }

 private:
  std::string Write(int count) {
    const fs::path path = fs::path("checkpoints") / ("generated-" + std::to_string(count) + ".chkpt");
    vbench::WriteFullCourseFile(path, count);
    return path.string();
  }

  std::map<int, std::string> paths_;
};

Tracks &GeneratedTracks() {
  static Tracks tracks;
  return tracks;
}

// The floor: the whole file read at once, then every line split at "=" and blanks into pieces
// that are only looked at.
std::size_t SplitLines(const std::string &path) {
  std::FILE *f = std::fopen(path.c_str(), "rb");
  if (!f) return 0;
  std::string text(static_cast<std::size_t>(fs::file_size(path)), '\0');
  text.resize(std::fread(text.data(), 1, text.size(), f));
  std::fclose(f);
  std::size_t pieces = 0, i = 0;
  while (i < text.size()) {
    const std::size_t end = std::min(text.find('\n', i), text.size());
    while (i < end) {
      while (i < end && (text[i] == '=' || text[i] == ' ')) ++i;
      if (i == end) break;
      const std::size_t start = i;
      while (i < end && text[i] != '=' && text[i] != ' ') ++i;
      pieces += i - start;
    }
    i = end + 1;
  }
  return pieces;
}

void SetCounters(benchmark::State &state, int count) {
  const auto bytes = static_cast<std::int64_t>(GeneratedTracks().Size(count));
  state.SetBytesProcessed(state.iterations() * bytes);
  state.SetComplexityN(count);
}

// A load with no racer in the world: the file's share of a load (no marker is placed).
void BM_LoadTrack(benchmark::State &state) {
  const int count = static_cast<int>(state.range(0));
  const std::string &path = GeneratedTracks().Path(count);
  simhost::Sim::Get().Reset();
  RaceState race(nullptr);
  for (auto _ : state) {
    LoadTrack(path.c_str(), race);
    benchmark::DoNotOptimize(race.checkpoints.data());
  }
  if (race.checkpoints.size() != static_cast<std::size_t>(count)) state.SkipWithError("wrong checkpoint count");
  SetCounters(state, count);
}

void BM_LoadTrackFloor(benchmark::State &state) {
  const int count = static_cast<int>(state.range(0));
  const std::string &path = GeneratedTracks().Path(count);
  for (auto _ : state) benchmark::DoNotOptimize(SplitLines(path));
  SetCounters(state, count);
}

void Sizes(benchmark::internal::Benchmark *b) {
  b->Arg(100)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);
}
BENCHMARK(BM_LoadTrack)->Apply(Sizes)->Complexity(benchmark::oN);
BENCHMARK(BM_LoadTrackFloor)->Apply(Sizes)->Complexity(benchmark::oN);

// A track of one line without a line feed, of this many MiB: the count, then blanks. Read in
// chunks, the unfinished line must not be searched again after each of them.
const std::string &LongLineTrack(int mebibytes) {
  static std::map<int, std::string> paths;
  std::string &path = paths[mebibytes];
  if (path.empty()) {
    path = "checkpoints/long-line-" + std::to_string(mebibytes) + ".chkpt";
    std::ofstream out(path, std::ios::binary);
    const std::string head = "CheckpointCount = 1";
    out << head << std::string((static_cast<std::size_t>(mebibytes) << 20) - head.size(), ' ');
  }
  return path;
}

void BM_LoadLongLine(benchmark::State &state) {
  const int mebibytes = static_cast<int>(state.range(0));
  const std::string &path = LongLineTrack(mebibytes);
  for (auto _ : state) {
    KeyValueFile file;
    file.Load(path.c_str());
    if (file.GetInt("CheckpointCount") != 1) state.SkipWithError("the line was not read");
  }
  state.SetBytesProcessed(state.iterations() * (static_cast<std::int64_t>(mebibytes) << 20));
  state.SetComplexityN(mebibytes);
}

// The floor: the whole file read at once and searched for line feeds.
void BM_LoadLongLineFloor(benchmark::State &state) {
  const int mebibytes = static_cast<int>(state.range(0));
  const std::string &path = LongLineTrack(mebibytes);
  std::vector<char> buffer(static_cast<std::size_t>(mebibytes) << 20);
  for (auto _ : state) {
    std::FILE *f = std::fopen(path.c_str(), "rb");
    const std::size_t got = f ? std::fread(buffer.data(), 1, buffer.size(), f) : 0;
    if (f) std::fclose(f);
    benchmark::DoNotOptimize(std::memchr(buffer.data(), '\n', got));
  }
  state.SetBytesProcessed(state.iterations() * (static_cast<std::int64_t>(mebibytes) << 20));
  state.SetComplexityN(mebibytes);
}

void LongLines(benchmark::internal::Benchmark *b) { b->Arg(1)->Arg(8)->Arg(64)->Unit(benchmark::kMillisecond); }
BENCHMARK(BM_LoadLongLine)->Apply(LongLines)->Complexity(benchmark::oN);
BENCHMARK(BM_LoadLongLineFloor)->Apply(LongLines)->Complexity(benchmark::oN);

constexpr int kWorldVessels = 1000;

// A world of 1,000 vessels besides the racer, with the markers of a course already standing, in
// a folder laid out by vantrel-sim init: markers get the real class files and vessel module. The
// host removes deleted vessels at once, so every replacement starts from the same world.
RaceState &MarkerWorld(int courseSize) {
  static const vbench::SimRoot root("markers");
  ClearRegistry();
  simhost::Sim &sim = simhost::Sim::Get();
  simhost::Options options;
  options.root = root.Path().string();
  sim.Reset(options);
  sim.world.SetDeletion(simhost::Deletion::Immediate);
  for (int i = 0; i < kWorldVessels; ++i) vbench::Flyer("Traffic-" + std::to_string(i), -82.0, 23.0, 3000.0, 200.0);
  RaceState &race = vbench::StartRace(vbench::Flyer("GL-01", -82.4, 23.0, 1500.0, 190.0), courseSize);
  ReplaceMarkerVessels(race);
  return race;
}

void BM_ReplaceMarkers(benchmark::State &state) {
  RaceState &race = MarkerWorld(static_cast<int>(state.range(0)));
  for (auto _ : state) ReplaceMarkerVessels(race);
  state.counters["vessels"] = static_cast<double>(oapiGetVesselCount());
  ClearRegistry();
  simhost::Sim::Get().Reset();
}

// The same host calls: the walk over every vessel with its class name, the deletions, the
// racer's status, and the creations under the same names and classes, each set up by the host
// with its class file and the vessel module.
void ReplaceMarkersFloor(const RaceState &race, std::vector<OBJHANDLE> &doomed) {
  doomed.clear();
  for (DWORD i = 0; i < oapiGetVesselCount(); ++i) {
    OBJHANDLE h = oapiGetVesselByIndex(static_cast<int>(i));
    if (!oapiIsVessel(h)) continue;
    const char *cls = oapiGetVesselInterface(h)->GetClassName();
    if (cls && std::strncmp(cls, "MERX_", 5) == 0) doomed.push_back(h);
  }
  for (OBJHANDLE h : doomed) oapiDeleteVessel(h);
  VESSELSTATUS status{};
  oapiGetVesselInterface(race.vessel)->GetStatus(status);
  status.status = 1;
  const std::size_t n = race.checkpoints.size();
  char name[256];
  for (std::size_t i = 0; i < n; ++i) {
    status.vdata[0] = {race.checkpoints[i].longitude, race.checkpoints[i].latitude, 0.0};
    const char *cls = i == 0 ? "MERX_Start" : i == n - 1 ? "MERX_Finish" : "MERX_CHKPT";
    std::snprintf(name, sizeof name,
                  i == 0       ? "MERX_Start"
                  : i == n - 1 ? "MERX_Finish"
                               : "MERX_Checkpoint %d",
                  static_cast<int>(i));
    oapiCreateVessel(name, cls, status);
  }
}

void BM_ReplaceMarkersFloor(benchmark::State &state) {
  const RaceState &race = MarkerWorld(static_cast<int>(state.range(0)));
  std::vector<OBJHANDLE> doomed;
  for (auto _ : state) ReplaceMarkersFloor(race, doomed);
  state.counters["vessels"] = static_cast<double>(oapiGetVesselCount());
  ClearRegistry();
  simhost::Sim::Get().Reset();
}

void Markers(benchmark::internal::Benchmark *b) { b->Arg(10)->Arg(1000)->Unit(benchmark::kMicrosecond); }
BENCHMARK(BM_ReplaceMarkers)->Apply(Markers);
BENCHMARK(BM_ReplaceMarkersFloor)->Apply(Markers);

}  // namespace

int main(int argc, char **argv) {
  const vbench::ScratchFolder folder;
  return vbench::RunWithSummary(argc, argv,
                                {{"BM_LoadTrack", "BM_LoadTrackFloor", "checkpoint"},
                                 {"BM_LoadLongLine", "BM_LoadLongLineFloor", "MiB"},
                                 {"BM_ReplaceMarkers", "BM_ReplaceMarkersFloor", "checkpoint"}});
}
