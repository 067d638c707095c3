// Figures against their floors. A figure and its floor are timed in the same process in
// alternating rounds (figure, floor, floor, figure, ...), so that both see the same machine from
// moment to moment; each round gives a ratio, and a figure reports the lowest, median and highest
// of them. Run with --instructions under callgrind, a program instead runs each counted figure and
// its floor once to warm up and once more with its instructions counted, one callgrind dump each.
#pragma once

#include <benchmark/benchmark.h>
#include <unistd.h>
#include <valgrind/callgrind.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace vbench {

// Seconds taken by the timed part of one run; a negative value: the run failed.
using Timed = std::function<double()>;

// Seconds that work takes.
template <typename Work>
double Seconds(Work &&work) {
  const auto start = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// One figure at one size: the product's run and its floor's, with whatever must come first.
struct Figure {
  std::string family;  // e.g. "track load"
  std::string unit;    // what size counts, e.g. "checkpoint"
  long long size = 0;
  std::string floorDoes;  // what the floor does, in a few words for the table
  double goal = 0.0;      // the ratio it must stay within; 0: none
  std::function<bool()> setUp;
  Timed product, floor;
  // Around every run of either, neither timed nor counted (e.g. a world made afresh).
  std::function<void()> beforeRun, afterRun;
  std::function<void()> tearDown;
  // Counters of the figure's own, added to the report after its rounds.
  std::function<void(benchmark::UserCounters &)> moreCounters;
  int rounds = 15;
  double minSeconds = 0.004;  // each side's share of a round lasts at least this
  int batch = 1;              // what a run does this many times: the figures are per one of them
  bool counted = true;        // also counted under callgrind
};

// Registered figures of the program, in order.
inline std::vector<Figure> &Figures() {
  static std::vector<Figure> figures;
  return figures;
}

inline Figure &Add(Figure f) {
  Figures().push_back(std::move(f));
  return Figures().back();
}

namespace detail {

inline double Median(std::vector<double> v) {
  if (v.empty()) return -1.0;
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n % 2 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
}

// Seconds per run of `run` over `reps` runs; negative when one failed.
inline double PerRun(const Figure &f, const Timed &run, int reps) {
  double total = 0.0;
  for (int i = 0; i < reps; ++i) {
    if (f.beforeRun) f.beforeRun();
    const double t = run();
    if (f.afterRun) f.afterRun();
    if (t < 0.0) return -1.0;
    total += t;
  }
  return total / reps;
}

inline void TimeFigure(benchmark::State &state, const Figure &f) {
  for (auto _ : state) {
    if (f.setUp && !f.setUp()) {
      state.SkipWithError("the figure's world was not made");
      break;
    }
    // A first run of each warms the caches and sizes a round.
    const double p0 = PerRun(f, f.product, 1), f0 = PerRun(f, f.floor, 1);
    if (p0 < 0.0 || f0 < 0.0) {
      state.SkipWithError("a run failed");
      break;
    }
    const auto reps = [&](double t) {
      return static_cast<int>(std::clamp(std::ceil(f.minSeconds / std::max(t, 1e-9)), 1.0, 1e6));
    };
    const int pr = reps(p0), fr = reps(f0);
    std::vector<double> products, floors, ratios;
    bool failed = false;
    for (int r = 0; r < f.rounds && !failed; ++r) {
      double p = 0.0, q = 0.0;
      if (r % 4 == 0 || r % 4 == 3) {
        p = PerRun(f, f.product, pr);
        q = PerRun(f, f.floor, fr);
      } else {
        q = PerRun(f, f.floor, fr);
        p = PerRun(f, f.product, pr);
      }
      failed = p < 0.0 || q <= 0.0;
      products.push_back(p);
      floors.push_back(q);
      ratios.push_back(p / q);
    }
    if (f.tearDown) f.tearDown();
    if (failed) {
      state.SkipWithError("a run failed");
      break;
    }
    const double product = Median(products) / f.batch, floor = Median(floors) / f.batch;
    state.SetIterationTime(product);
    state.counters["product_s"] = product;
    state.counters["floor_s"] = floor;
    state.counters["ratio"] = Median(ratios);
    state.counters["ratio_min"] = *std::min_element(ratios.begin(), ratios.end());
    state.counters["ratio_max"] = *std::max_element(ratios.begin(), ratios.end());
    state.counters["rounds"] = static_cast<double>(ratios.size());
    state.counters["size"] = static_cast<double>(f.size);
    state.counters["batch"] = f.batch;
    if (f.goal > 0.0) state.counters["goal"] = f.goal;
    if (f.moreCounters) f.moreCounters(state.counters);
  }
  state.SetLabel(f.unit + "|" + f.floorDoes);
}

inline std::string BenchmarkName(const Figure &f) {
  std::string name = f.family;
  std::replace(name.begin(), name.end(), ' ', '_');
  return "Figure/" + name + "/" + std::to_string(f.size);
}

// Runs every counted figure and its floor once to warm up, then once with their instructions
// counted, dumping each count under "<family>|<size>|product" or "...|floor".
inline int CountInstructions() {
  for (Figure &f : Figures()) {
    if (!f.counted) continue;
    if (f.setUp && !f.setUp()) {
      std::fprintf(stderr, "%s %lld: the figure's world was not made\n", f.family.c_str(), f.size);
      continue;
    }
    for (const auto &[run, side] : {std::pair{&f.product, "product"}, std::pair{&f.floor, "floor"}}) {
      PerRun(f, *run, 1);
      const std::string name = f.family + "|" + std::to_string(f.size) + "|" + side;
      if (f.beforeRun) f.beforeRun();
      CALLGRIND_ZERO_STATS;
      (*run)();
      CALLGRIND_DUMP_STATS_AT(name.c_str());
      if (f.afterRun) f.afterRun();
    }
    if (f.tearDown) f.tearDown();
  }
  return 0;
}

}  // namespace detail

// Collects plain benchmarks' times (the median when repeated) while printing as usual.
class SummaryReporter : public benchmark::ConsoleReporter {
 public:
  // Colours only on a terminal, so that saved output stays plain text.
  SummaryReporter() : ConsoleReporter(::isatty(STDOUT_FILENO) ? OO_ColorTabular : OO_Tabular) {}

  void ReportRuns(const std::vector<Run> &runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run &run : runs) {
      if (run.error_occurred) continue;
      const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
      if (run.run_type == Run::RT_Aggregate && !median) continue;
      const double ns = run.GetAdjustedRealTime() * 1e9 / benchmark::GetTimeUnitMultiplier(run.time_unit);
      Sample &s = samples_[run.run_name.function_name][FirstArgument(run.run_name.args)];
      if (median) {
        s.median = ns;
      } else {
        s.sum += ns;
        s.count += 1;
      }
      if (run.counters.count("ratio")) figures_[run.run_name.function_name] = run.counters;
    }
  }

  // Nanoseconds per iteration of a plain benchmark at arg, or a negative value when it did not run.
  double Time(const std::string &family, long long arg) const {
    const auto f = samples_.find(family);
    if (f == samples_.end()) return -1.0;
    const auto a = f->second.find(arg);
    if (a == f->second.end()) return -1.0;
    return a->second.median >= 0.0 ? a->second.median : a->second.sum / a->second.count;
  }

  // The counters of a figure that ran, or null.
  const benchmark::UserCounters *CountersOf(const Figure &f) const {
    const auto it = figures_.find(detail::BenchmarkName(f));
    return it == figures_.end() ? nullptr : &it->second;
  }

  // The figures' table: per run, per unit, and the ratio's median with its range over the rounds.
  void PrintFigures() const {
    if (Figures().empty()) return;
    std::printf("\n%-24s %9s %14s %14s %7s %15s %6s %13s\n", "figure", "size", "product [us]", "floor [us]", "ratio",
                "(min - max)", "goal", "per unit [ns]");
    for (const Figure &f : Figures()) {
      const auto it = figures_.find(detail::BenchmarkName(f));
      if (it == figures_.end()) continue;
      const auto at = [&](const char *name) { return it->second.at(name).value; };
      char goal[16] = "-";
      if (f.goal > 0.0) std::snprintf(goal, sizeof goal, "%.2f", f.goal);
      char range[32];
      std::snprintf(range, sizeof range, "(%.2f - %.2f)", at("ratio_min"), at("ratio_max"));
      std::printf("%-24s %9lld %14.3f %14.3f %7.2f %15s %6s %13.1f\n", f.family.c_str(), f.size, at("product_s") * 1e6,
                  at("floor_s") * 1e6, at("ratio"), range, goal,
                  f.size ? at("product_s") * 1e9 / static_cast<double>(f.size) : at("product_s") * 1e9);
    }
  }

 private:
  struct Sample {
    double median = -1.0;
    double sum = 0.0;
    int count = 0;
  };

  static long long FirstArgument(const std::string &args) {
    return args.empty() ? 0 : std::strtoll(args.c_str(), nullptr, 10);
  }

  std::map<std::string, std::map<long long, Sample>> samples_;
  std::map<std::string, benchmark::UserCounters> figures_;
};

// The program's main: with --instructions, the counted runs for callgrind; else the registered
// figures and benchmarks chosen on the command line, then the figures' table, then after (when
// given) with the collected times, for figures of the program's own.
template <typename After>
int Main(int argc, char **argv, After after) {
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], "--instructions") == 0) return detail::CountInstructions();
  for (const Figure &f : Figures())
    benchmark::RegisterBenchmark(detail::BenchmarkName(f).c_str(),
                                 [&f](benchmark::State &state) { detail::TimeFigure(state, f); })
        ->Iterations(1)
        ->UseManualTime()
        ->Unit(benchmark::kMicrosecond);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  SummaryReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintFigures();
  after(reporter);
  benchmark::Shutdown();
  return 0;
}

inline int Main(int argc, char **argv) {
  return Main(argc, argv, [](const SummaryReporter &) {});
}

}  // namespace vbench
