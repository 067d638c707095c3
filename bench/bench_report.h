// The closing table of every benchmark program: each figure beside the floor measured in the same
// run, as a ratio, with the time per unit (racer, checkpoint, ...) and its growth from size to size.
#pragma once

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace vbench {

// A figure and its floor: benchmark families whose instances take the same first argument.
struct Pairing {
  std::string family;  // e.g. "BM_PreStep"
  std::string floor;   // e.g. "BM_PreStepFloor"
  std::string unit;    // what the first argument counts, e.g. "racer"
};

// Collects the time of every run (the median when repeated) while printing as usual.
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
    }
  }

  // Nanoseconds per iteration of family at arg, or a negative value when it did not run.
  double Time(const std::string &family, long long arg) const {
    const auto f = samples_.find(family);
    if (f == samples_.end()) return -1.0;
    const auto a = f->second.find(arg);
    if (a == f->second.end()) return -1.0;
    return a->second.median >= 0.0 ? a->second.median : a->second.sum / a->second.count;
  }

  void PrintSummary(const std::vector<Pairing> &pairs) const {
    std::printf("\n%-22s %-26s %8s %13s %13s %7s %14s %-11s %s\n", "figure", "floor", "size", "time [us]", "floor [us]",
                "ratio", "per unit [ns]", "unit", "growth");
    for (const Pairing &p : pairs) {
      const auto f = samples_.find(p.family);
      if (f == samples_.end()) continue;
      double previous = -1.0;
      long long previousArg = 0;
      for (const auto &[arg, sample] : f->second) {
        const double t = Time(p.family, arg);
        const double floor = Time(p.floor, arg);
        char ratio[32] = "-", growth[32] = "-", floorText[32] = "-";
        if (floor > 0.0) {
          std::snprintf(ratio, sizeof ratio, "%.2f", t / floor);
          std::snprintf(floorText, sizeof floorText, "%.3f", floor / 1e3);
        }
        if (previous > 0.0)
          std::snprintf(growth, sizeof growth, "x%.2f for x%lld", t / previous, previousArg ? arg / previousArg : 0);
        std::printf("%-22s %-26s %8lld %13.3f %13s %7s %14.1f %-11s %s\n", Short(p.family).c_str(),
                    Short(p.floor).c_str(), arg, t / 1e3, floorText, ratio, arg ? t / static_cast<double>(arg) : t,
                    p.unit.c_str(), growth);
        previous = t;
        previousArg = arg;
      }
    }
  }

 private:
  struct Sample {
    double median = -1.0;
    double sum = 0.0;
    int count = 0;
  };

  static std::string Short(const std::string &family) {
    return family.rfind("BM_", 0) == 0 ? family.substr(3) : family;
  }

  static long long FirstArgument(const std::string &args) {
    return args.empty() ? 0 : std::strtoll(args.c_str(), nullptr, 10);
  }

  std::map<std::string, std::map<long long, Sample>> samples_;
};

// Runs the benchmarks chosen on the command line, prints the summary of pairs, then hands the
// collected times to after (when given) for figures of the program's own.
template <typename After>
int RunWithSummary(int argc, char **argv, const std::vector<Pairing> &pairs, After after) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  SummaryReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintSummary(pairs);
  after(reporter);
  benchmark::Shutdown();
  return 0;
}

inline int RunWithSummary(int argc, char **argv, const std::vector<Pairing> &pairs) {
  return RunWithSummary(argc, argv, pairs, [](const SummaryReporter &) {});
}

}  // namespace vbench
