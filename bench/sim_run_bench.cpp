// vantrel-sim flying the demo race with rendering off: the real-time factor (simulated seconds
// per wall-clock second). The floor is the same scenario flown by the stand-in with no plug-in
// loaded (a mode of the same name that opens nothing stands in for the instrument), so the ratio
// is what the plug-in adds to a run. At the end the command itself flies it a few times, timing
// its frame loop and its whole process.
#include <benchmark/benchmark.h>
#include <stdio.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "bench/bench_report.h"
#include "simhost/modules.h"
#include "simhost/scenario.h"
#include "simhost/scenario_player.h"
#include "simhost/sim.h"

namespace {

namespace fs = std::filesystem;

constexpr const char *kDemoScenario = "Scenarios/Vantrel/Habana Sprint.scn";

struct Setup {
  fs::path root;       // a fresh folder laid out by vantrel-sim init
  fs::path scenario;   // the demo race, below root
  double flown = 0.0;  // simulated seconds of one flight
};

std::string Quoted(const fs::path &p) { return "'" + p.string() + "'"; }

Setup &TheSetup() {
  static Setup setup;
  return setup;
}

bool LayOut() {
  Setup &s = TheSetup();
  s.root = fs::temp_directory_path() / ("vantrel-bench-sim-" + std::to_string(::getpid()));
  const std::string sim = std::string(VANTREL_BIN_DIR) + "/vantrel-sim";
  if (std::system((Quoted(sim) + " init " + Quoted(s.root) + " > /dev/null").c_str()) != 0) return false;
  s.scenario = s.root / kDemoScenario;
  return fs::exists(s.scenario);
}

// A flight's outcome: simulated seconds flown and the wall-clock seconds of its frame loop.
struct Flight {
  double simulated = 0.0;
  double wall = 0.0;
};

// One flight of the scenario in the stand-in, as vantrel-sim runs it without renders. Like the
// command, only the frame loop is timed (it includes the track loads and marker vessels of the
// race); setting up and tearing down the world, the modules included, are not.
Flight Fly(bool withPlugins) {
  const Setup &s = TheSetup();
  simhost::Sim &sim = simhost::Sim::Get();
  simhost::Options options;
  options.root = s.root.string();
  sim.Reset(options);
  if (withPlugins) {
    for (const std::string &plugin : simhost::DiscoverPlugins(s.root.string()))
      if (!sim.modules.LoadPlugin(plugin)) return {};
  } else {
    static char name[] = "Vantrel MFD";
    MFDMODESPEC mode{name, OAPI_KEY_R, [](UINT, UINT, WPARAM, LPARAM) -> OAPI_MSGTYPE { return 0; }};
    sim.displays.RegisterMode(mode);
  }
  simhost::Result<simhost::Scenario> scenario = simhost::ReadScenario(s.scenario.string(), sim);
  if (!scenario) return {};
  Flight flight;
  {
    simhost::ScenarioPlayer player(sim, std::move(*scenario));
    player.onMessage = [](simhost::Severity, const simhost::Problem &) {
    };  // without the plug-in the mode does not open
    player.Start();
    const long long lastFrame = static_cast<long long>(600.0 / sim.world.Step());
    const auto start = std::chrono::steady_clock::now();
    while (!sim.QuitRequested() && sim.world.FrameNumber() < lastFrame) sim.StepFrame();
    flight.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    flight.simulated = sim.world.SimTime();
  }
  sim.Shutdown();
  return flight;
}

void ClearLogs() {
  std::error_code ec;
  for (const auto &entry : fs::directory_iterator(TheSetup().root / "checkpoints" / "logs", ec))
    fs::remove(entry.path(), ec);
}

// The demo's frame loop with the plug-in against the same flight without it: what the plug-in
// adds to a run. Rounds alternate the two flights, each in a world made afresh (not timed).
void AddFlights() {
  auto previous = std::make_shared<fs::path>();
  vbench::Figure f;
  f.family = "demo flight";
  f.unit = "flight";
  f.size = 1;
  f.floorDoes = "the same flight by the stand-in alone";
  f.rounds = 9;
  f.minSeconds = 0.0;
  f.counted = false;
  f.setUp = [previous] {
    *previous = fs::current_path();
    fs::current_path(TheSetup().root);  // the run works inside the simulator folder
    const Flight flight = Fly(true);
    ClearLogs();
    TheSetup().flown = flight.simulated;
    return flight.simulated > 0.0;
  };
  const auto run = [](bool withPlugins) {
    const Flight flight = Fly(withPlugins);
    ClearLogs();
    return flight.simulated > 0.0 ? flight.wall : -1.0;
  };
  f.product = [run] { return run(true); };
  f.floor = [run] { return run(false); };
  f.tearDown = [previous] { fs::current_path(*previous); };
  f.moreCounters = [](benchmark::UserCounters &c) { c["simulated_s"] = TheSetup().flown; };
  vbench::Add(f);
}

// The command's own report of the same flight, a few times over (one flight lasts only some
// milliseconds, so single runs scatter): the real-time factor of its frame loop, and of the whole
// process from its start to its exit as the command times it.
void FlyWithTheCommand() {
  const Setup &s = TheSetup();
  const std::string sim = std::string(VANTREL_BIN_DIR) + "/vantrel-sim";
  const std::string command = Quoted(sim) + " run " + Quoted(s.scenario) + " --root " + Quoted(s.root);
  std::printf("\nvantrel-sim flying the demo race:\n$ %s\n", command.c_str());
  std::vector<double> loop, whole;
  for (int run = 0; run < 9; ++run) {
    std::FILE *out = ::popen((command + " 2>&1").c_str(), "r");
    if (!out) break;
    char line[1024];
    while (std::fgets(line, sizeof line, out)) {
      const char *in = std::strstr(line, " s, ");
      if (!in) continue;
      if (std::strncmp(line, "Flew ", 5) == 0) {
        loop.push_back(std::strtod(in + 4, nullptr));
      } else if (std::strncmp(line, "Whole process: ", 15) == 0) {
        whole.push_back(std::strtod(in + 4, nullptr));
      } else {
        continue;
      }
      if (run == 0) std::fputs(line, stdout);
    }
    ::pclose(out);
    ClearLogs();
  }
  for (auto [factors, what] : {std::pair{&loop, "frame loop"}, std::pair{&whole, "whole process"}}) {
    if (factors->empty()) {
      std::printf("(the command did not report the speed of its %s)\n", what);
      continue;
    }
    std::sort(factors->begin(), factors->end());
    std::printf("real-time factor of the %s over %zu runs of the command: median %.0f, lowest %.0f, highest %.0f\n",
                what, factors->size(), (*factors)[factors->size() / 2], factors->front(), factors->back());
  }
}

}  // namespace

int main(int argc, char **argv) {
  if (!LayOut()) {
    std::fprintf(stderr, "sim_run_bench: vantrel-sim init did not lay out the demo race\n");
    return 1;
  }
  AddFlights();
  bool instructions = false;
  for (int i = 1; i < argc; ++i) instructions = instructions || std::string(argv[i]) == "--instructions";
  const int status = vbench::Main(argc, argv, [](const vbench::SummaryReporter &r) {
    const benchmark::UserCounters *c = r.CountersOf(vbench::Figures().front());
    if (c && c->count("product_s"))
      std::printf(
          "\nreal-time factor of the frame loop, repeated flights in one process: %.0f with the plug-in, "
          "%.0f without it\n",
          TheSetup().flown / c->at("product_s").value, TheSetup().flown / c->at("floor_s").value);
  });
  if (!instructions) FlyWithTheCommand();
  std::error_code ec;
  fs::remove_all(TheSetup().root, ec);
  return status;
}
