// Writes doc/performance.md from one run of the benchmark programs: their JSON outputs and, when
// valgrind counted them, the instruction counts of their figures and of whole vantrel-sim runs.
//
//   performance_table BENCH_DIR OUTPUT
//
// BENCH_DIR holds <program>.json and, in instructions/, the callgrind outputs.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// The programs in the order their figures are shown.
const char *const kPrograms[] = {"track_load_bench",  "tools_bench",         "simulator_files_bench",
                                 "frame_step_bench",  "crowded_frame_bench", "course_load_bench",
                                 "page_redraw_bench", "sim_run_bench"};

// Formats one number through printf rules. The format must hold exactly one conversion for a
// double, and a result longer than 63 characters is cut to fit the buffer.
std::string Format(const char *format, double value) {
  char text[64];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

// 1234567 as "1,234,567".
std::string Thousands(long long n) {
  // Only the magnitude is grouped and the sign goes back on at the end, so a minus never counts as
  // a digit when the commas are placed.
  std::string digits = std::to_string(n < 0 ? -n : n), out;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    // A comma precedes a digit when the digits left, this one included, are a multiple of three:
    // 1234567 gets one at i = 1 (6 left) and at i = 4 (3 left). Without the test on i, 123456
    // would begin with a comma.
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return n < 0 ? "-" + out : out;
}

// Picks the unit by size, and a second decimal for microseconds and milliseconds below ten, so
// small values keep about three digits: 2.5e-6 gives "2.50 µs" and 2.5e-5 gives "25.0 µs".
std::string Duration(double seconds) {
  if (seconds < 1e-6) return Format("%.1f ns", seconds * 1e9);
  if (seconds < 1e-3) return Format(seconds < 1e-5 ? "%.2f µs" : "%.1f µs", seconds * 1e6);
  if (seconds < 1.0) return Format(seconds < 1e-2 ? "%.2f ms" : "%.1f ms", seconds * 1e3);
  return Format("%.2f s", seconds);
}

// Scales by powers of 1,000: 1234567 gives "1.23 M", and a count below 1,000 is shown whole.
std::string Instructions(double n) {
  if (n >= 1e9) return Format("%.2f G", n / 1e9);
  if (n >= 1e6) return Format("%.2f M", n / 1e6);
  if (n >= 1e3) return Format("%.1f k", n / 1e3);
  return Format("%.0f", n);
}

// A size with its unit, plural except for one and for MiB: "1 racer", "1,000 racers", "64 MiB".
std::string Counted(long long size, const std::string &unit) {
  const bool plural = size != 1 && unit != "MiB";
  return Thousands(size) + " " + unit + (plural ? "s" : "");
}

std::string Trim(const std::string &s) {
  const std::size_t a = s.find_first_not_of(" \t\r\n"), b = s.find_last_not_of(" \t\r\n");
  // A blank string has no first character to keep. It must return here, because substr from npos
  // would throw.
  return a == std::string::npos ? "" : s.substr(a, b - a + 1);
}

// The trimmed rest of the first line that starts with the prefix. A file that cannot be opened
// gives the same empty string as one without such a line, so callers need only test for empty.
std::string FirstLine(const fs::path &path, const std::string &prefix) {
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);)
    if (line.rfind(prefix, 0) == 0) return Trim(line.substr(prefix.size()));
  return {};
}

// Instruction counts by dump name ("family|size|product") and of whole runs ("vantrel-sim|size").
std::map<std::string, double> ReadInstructions(const fs::path &dir) {
  std::map<std::string, double> counts;
  // With the error code, a folder that does not exist gives an empty loop instead of an exception.
  // The map is then empty and the table shows "-" for the instructions.
  std::error_code ec;
  for (const fs::directory_entry &e : fs::directory_iterator(dir, ec)) {
    std::ifstream in(e.path());
    std::string line, trigger;
    // Negative means not seen, which keeps a real count of zero distinct from a file without the
    // line.
    double total = -1.0, totals = -1.0;
    while (std::getline(in, line)) {
      if (line.rfind("desc: Trigger: ", 0) == 0) trigger = line.substr(15);
      // The summary is the dump's count as callgrind_annotate gives it; the closing totals line
      // can be larger after a CALLGRIND_ZERO_STATS.
      if (line.rfind("summary: ", 0) == 0) total = std::stod(line.substr(9));
      if (line.rfind("totals: ", 0) == 0) totals = std::stod(line.substr(8));
    }
    // The totals line serves only when the file has no summary; a file with neither is left out.
    if (total < 0.0) total = totals;
    if (total < 0.0) continue;
    const std::string request = "Client Request: ";
    if (trigger.rfind(request, 0) == 0) {
      // The text after the request prefix is the dump's name and becomes the key as it stands. It
      // must match the "family|size|product" or "family|size|floor" key that main builds, or the
      // figure shows no count.
      counts[trigger.substr(request.size())] = total;
    } else if (const std::string name = e.path().filename().string(); name.rfind("vantrel-sim.", 0) == 0) {
      // vantrel-sim.<size>.out
      counts["vantrel-sim|" + name.substr(12, name.find(".out") - 12)] = total;
    }
  }
  return counts;
}

// One figure measured against a floor. The whole JSON entry is kept, so its times, ratios and goal
// are read by name only when a table needs them.
struct Row {
  std::string family, unit, floorDoes;
  long long size = 0;
  json counters;
};

// A counter that is absent or not a number gives the fallback. The default of -1 lets callers tell
// a missing value from a real one with a test for above zero.
double Counter(const json &c, const char *name, double otherwise = -1.0) {
  return c.contains(name) && c[name].is_number() ? c[name].get<double>() : otherwise;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc != 3) {
    std::cerr << "usage: performance_table BENCH_DIR OUTPUT\n";
    return 2;
  }
  const fs::path dir = argv[1];
  const std::map<std::string, double> instructions = ReadInstructions(dir / "instructions");

  std::vector<Row> figures;
  std::map<std::string, std::vector<json>> plain;  // benchmark family -> its runs
  json context;
  for (const char *program : kPrograms) {
    std::ifstream in(dir / (std::string(program) + ".json"));
    // A program without an output, or with one that does not parse, loses its own rows; the others
    // are still reported.
    if (!in) continue;
    json j;
    try {
      in >> j;
    } catch (const json::exception &) {
      continue;
    }
    // The first output with a context describes the machine and the date for the whole report.
    if (context.is_null() && j.contains("context")) context = j["context"];
    for (const json &b : j.value("benchmarks", json::array())) {
      if (b.value("error_occurred", false)) continue;
      const std::string name = b.value("name", "");
      // A ratio marks a figure timed against a floor; other benchmarks are kept by name for the
      // table of other figures.
      if (b.contains("ratio")) {
        Row r;
        // The label is "unit|what the floor does". Without a bar the whole label is the unit.
        const std::string label = b.value("label", "");
        r.unit = label.substr(0, label.find('|'));
        r.floorDoes = label.find('|') == std::string::npos ? "" : label.substr(label.find('|') + 1);
        // Figure/<family with underscores>/<size>/...
        const std::size_t a = name.find('/') + 1, c = name.find('/', a);
        // "Figure/frame_step/100/..." has a = 7 and c = 17, which cuts out "frame_step". The
        // spaces put back below make it the family name that the instruction keys and the growth
        // table use.
        r.family = name.substr(a, c - a);
        std::replace(r.family.begin(), r.family.end(), '_', ' ');
        r.size = static_cast<long long>(Counter(b, "size", 0.0));
        r.counters = b;
        figures.push_back(r);
      } else {
        // "BM_FindRacerView/1000" is filed under "BM_FindRacerView", so the sizes of one benchmark
        // collect in one list.
        plain[name.substr(0, name.find('/'))].push_back(b);
      }
    }
  }

  // The report is built in memory and the output opened only at the end, so an exception on the
  // way leaves an existing file as it was.
  std::ostringstream out;
  out << "# Performance\n\n"
      << "Current figures, written by `cmake --workflow --preset bench`: it builds and runs every program in "
         "`bench/`, counts their figures' instructions under callgrind when valgrind is installed, and writes "
         "this file.\n\n";
  std::string machine = FirstLine("/proc/cpuinfo", "model name\t: ");
  std::ifstream meminfo("/proc/meminfo");
  std::string memory;
  for (std::string line; std::getline(meminfo, line);)
    if (line.rfind("MemTotal:", 0) == 0) memory = Format("%.0f GB", std::stod(line.substr(9)) / 1048576.0);
  std::string os = FirstLine("/etc/os-release", "PRETTY_NAME=");
  os.erase(std::remove(os.begin(), os.end(), '"'), os.end());
  out << "Run on " << context.value("date", std::string("an unknown date")).substr(0, 10) << ", on "
      << (machine.empty() ? "an unknown processor" : machine) << " with " << context.value("num_cpus", 0)
      << " cores and " << memory << ", " << os << ", " << VANTREL_COMPILER << " (" << VANTREL_BUILD_TYPE << ")";
  if (context.contains("load_avg") && context["load_avg"].is_array() && !context["load_avg"].empty())
    out << "; load average " << Format("%.1f", context["load_avg"][0].get<double>()) << " when the runs began";
  out << ".\n\n"
      << "Each figure is timed against its floor in the same process, in rounds that alternate the two; the "
         "ratio is the median of the rounds' ratios, with the lowest and the highest in brackets. The "
         "instructions are callgrind's count of one run of each.\n\n";

  out << "| figure | size | product | floor | ratio (lowest - highest) | goal | instructions: product / floor "
         "(ratio) |\n|---|---|---|---|---|---|---|\n";
  std::map<std::string, std::map<long long, double>> perUnit;  // family -> size -> product seconds
  for (const Row &r : figures) {
    const json &c = r.counters;
    const double product = Counter(c, "product_s"), floor = Counter(c, "floor_s"), ratio = Counter(c, "ratio");
    const double goal = Counter(c, "goal");
    perUnit[r.family][r.size] = product;
    std::string goalText = "-";
    // The verdict compares the unrounded ratio: 1.203 against a goal of 1.2 prints as 1.20 and is
    // still not met.
    if (goal > 0.0) goalText = "≤ " + Format("%.2f", goal) + (ratio <= goal ? ", met" : ", not met");
    std::string counted = "-";
    const auto p = instructions.find(r.family + "|" + std::to_string(r.size) + "|product");
    const auto q = instructions.find(r.family + "|" + std::to_string(r.size) + "|floor");
    // A run of a batch does the figure's work that many times; the figure is one of them.
    const double batch = std::max(1.0, Counter(c, "batch", 1.0));
    // Both counts are needed, and the floor's must be above zero as it is the divisor. The ratio
    // leaves out the batch, which would cancel.
    if (p != instructions.end() && q != instructions.end() && q->second > 0.0)
      counted = Instructions(p->second / batch) + " / " + Instructions(q->second / batch) + " (" +
                Format("%.2f", p->second / q->second) + ")";
    out << "| " << r.family << " | " << Counted(r.size, r.unit) << " | " << Duration(product) << " | "
        << Duration(floor) << " | " << Format("%.2f", ratio) << " (" << Format("%.2f", Counter(c, "ratio_min")) << " - "
        << Format("%.2f", Counter(c, "ratio_max")) << ") | " << goalText << " | " << counted << " |\n";
  }

  // Growth of the cost per unit between two sizes.
  struct Growth {
    // The family must be spelled as in the figures, since it is the look-up key; the second string
    // is only the text shown.
    const char *family, *what;
    long long from, to;
    // Zero means no goal: the growth is shown without a verdict.
    double goal;
    bool beyondOne;  // less the run of size 1
  };
  const Growth growths[] = {
      {"track load", "track load, per checkpoint", 1000, 100000, 1.2, false},
      {"course in vantrel-sim", "course in vantrel-sim, whole process per checkpoint", 10000, 262144, 1.3, false},
      {"course in vantrel-sim", "course in vantrel-sim, per checkpoint beyond the run with a course of one", 10000,
       262144, 1.3, true},
      {"frame step", "frame step, per racer", 1, 10000, 0.0, false},
  };
  out << "\n| growth of the cost per unit | from | to | growth | goal |\n|---|---|---|---|---|\n";
  for (const Growth &g : growths) {
    const auto f = perUnit.find(g.family);
    // Both sizes must have been measured exactly; nothing is interpolated, and the row is dropped
    // otherwise.
    if (f == perUnit.end() || !f->second.count(g.from) || !f->second.count(g.to)) continue;
    // The run of size 1 stands for the fixed cost, such as starting the process. Spread over few
    // units, that cost would hide growth in the cost of each unit.
    const double base = g.beyondOne && f->second.count(1) ? f->second.at(1) : 0.0;
    if (g.beyondOne && base <= 0.0) continue;
    // The run taken off held one unit, so one also leaves the divisor. With 30 ms at 10,000 and 20
    // ms at 1, this is 10 ms / 9,999, about 1.00 µs, where the plain form gives 3.00 µs.
    const double a = (f->second.at(g.from) - base) / static_cast<double>(g.from - (g.beyondOne ? 1 : 0));
    const double b = (f->second.at(g.to) - base) / static_cast<double>(g.to - (g.beyondOne ? 1 : 0));
    // A growth of 1 means time linear in the size; 1.00 µs rising to 1.25 µs per unit gives x1.25.
    const double growth = b / a;
    out << "| " << g.what << " | " << Duration(a) << " at " << Thousands(g.from) << " | " << Duration(b) << " at "
        << Thousands(g.to) << " | x" << Format("%.2f", growth) << " | "
        << (g.goal > 0.0 ? "≤ " + Format("%.1f", g.goal) + (growth <= g.goal ? ", met" : ", not met") : "-") << " |\n";
  }

  // Looking up a benchmark that did not run adds an empty list to the map, so its loop below
  // writes no row.
  out << "\n| other figures | size | value |\n|---|---|---|\n";
  for (const json &b : plain["BM_FindRacerView"])
    out << "| `FindRacerView`, the record look-up of every redraw (goal: flat) | "
        << Counted(static_cast<long long>(Counter(b, "racers", 0.0)), "record") << " | "
        << Format("%.1f ns", Counter(b, "per_lookup_ns")) << " per look-up |\n";
  double allocations = 0.0;
  int allocationRuns = 0;
  for (const char *family : {"BM_AllocationsPerFrameStep", "BM_AllocationsPerRedraw"})
    for (const json &b : plain[family]) {
      // Each counter falls back to zero in runs that have only the other, so this keeps the worst
      // run of both benchmarks.
      allocations = std::max({allocations, Counter(b, "allocs/frame", 0.0), Counter(b, "allocs/redraw", 0.0)});
      ++allocationRuns;
    }
  // Without any run the maximum would still be zero and read as a goal met, so the row is written
  // only when something was measured.
  if (allocationRuns)
    out << "| heap allocations per frame step (1 to 10,000 racers) and per redraw of each page (10 and 1,000 "
           "checkpoints), once a race runs (goal: none) | "
        << allocationRuns << " runs | at most " << Format("%.0f", allocations) << " |\n";
  for (const json &b : plain["BM_PlaybackRecording"])
    out << "| a recorded flight of 100,000 samples read and played back at 0.02 s frames (goal: over 1,000 "
           "times real time) | 10,000 s recorded | "
        << Thousands(static_cast<long long>(Counter(b, "rtf"))) << " times real time |\n";
  for (const Row &r : figures)
    if (r.family == "demo flight" && Counter(r.counters, "simulated_s") > 0.0) {
      // Simulated seconds over the seconds of the frame loop: 300 s flown in 0.05 s gives 6,000.
      const double flown = Counter(r.counters, "simulated_s");
      out << "| the demo race flown by the stand-in, its frame loop: simulated seconds per second | "
          << Format("%.0f s", flown) << " of flight | "
          << Thousands(static_cast<long long>(flown / Counter(r.counters, "product_s"))) << " with the plug-in, "
          << Thousands(static_cast<long long>(flown / Counter(r.counters, "floor_s"))) << " without it |\n";
    }
  for (const char *size : {"1", "10000"})
    if (const auto it = instructions.find(std::string("vantrel-sim|") + size); it != instructions.end())
      out << "| instructions of a whole `vantrel-sim` run: a course loaded, 10 s of flight | "
          << Counted(std::stoll(size), "checkpoint") << " | " << Instructions(it->second) << " |\n";

  out << "\n## What the floors do\n\n"
      << "Each floor does what the product cannot avoid and nothing a better design would not do; each "
         "benchmark's comment says why that is the least.\n\n";
  // A family has a row for each size but needs one line here. The first row's text is used, and
  // the order of the figures is kept.
  std::vector<std::string> said;
  for (const Row &r : figures) {
    if (std::find(said.begin(), said.end(), r.family) != said.end()) continue;
    said.push_back(r.family);
    out << "- " << r.family << ": " << r.floorDoes << ".\n";
  }

  std::ofstream file(argv[2], std::ios::binary);
  file << out.str();
  // A stream that failed to open keeps its error state through the write, so the open needs no
  // test of its own.
  if (!file) {
    std::cerr << "performance_table: cannot write " << argv[2] << "\n";
    return 1;
  }
  std::cout << "wrote " << argv[2] << "\n";
  return 0;
}
