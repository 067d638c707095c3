// Loading large tracks: the reader and the checkpoint keys must stay linear in the file's size.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "plugin/track/key_value_file.h"
#include "plugin/track/track_loader.h"

namespace {

std::string WriteTrack(int count) {
  const auto path = std::filesystem::temp_directory_path() / ("vantrel-bench-" + std::to_string(count) + ".chkpt");
  std::ofstream out(path, std::ios::binary);
  out << "; generated\nCheckpointCount = " << count << "\n";
  for (int n = 1; n <= count; ++n) {
    const std::string k = "Checkpoint_" + std::to_string(n) + "_";
    out << k << "Lon = " << -82.0 + n * 1e-4 << "\n"
        << k << "Lat = " << 23.0 + n * 1e-4 << "\n"
        << k << "Alt = 1500\n"
        << k << "AltThresh = 500\n"
        << k << "Radius = 800\n"
        << k << "MaxSpeed = 250\n"
        << k << "AltWarnDist = 3000\n"
        << k << "VelWarnDist = 3000\n"
        << k << "Name = Gate " << n << " ; comment\n"
        << k << "Heading = 90\n";
  }
  return path.string();
}

// The whole parse of a track; with no racer in the world no markers are placed, so this is the
// file's share of a load.
void BM_ParseTrack(benchmark::State &state) {
  const int count = static_cast<int>(state.range(0));
  const std::string path = WriteTrack(count);
  RaceState race(nullptr);
  for (auto _ : state) {
    LoadTrack(path.c_str(), race);
    benchmark::DoNotOptimize(race.checkpoints.data());
  }
  if (race.checkpoints.size() != static_cast<std::size_t>(count)) state.SkipWithError("wrong checkpoint count");
  state.SetComplexityN(count);
  std::filesystem::remove(path);
}
BENCHMARK(BM_ParseTrack)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->Complexity();

void BM_KeyValueLoad(benchmark::State &state) {
  const std::string path = WriteTrack(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    KeyValueFile file;
    file.Load(path.c_str());
    benchmark::DoNotOptimize(file.GetInt("CheckpointCount"));
  }
  std::filesystem::remove(path);
}
BENCHMARK(BM_KeyValueLoad)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
