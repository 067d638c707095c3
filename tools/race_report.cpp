// Splits, places and the best times of race logs; the text, CSV and JSON forms of a report.
#include "tools/race_report.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <ostream>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "platform/files.h"
#include "tools/text_util.h"

namespace vtools {
namespace {

// The plug-in's penalty of an automatic start [s].
constexpr double kAutomaticPenalty = 10.0;
// Samples and fragments are printed with six decimals; race times derived two ways may differ
// by a few of the last digits.
constexpr double kTimeSlack = 1e-3;

// Averages with equal weight for each sample, however far apart they lie. The window is open at
// `after` and closed at `upTo`, so a sample exactly at a checkpoint counts only for the leg that
// ends there: for a leg from 10 to 20 s, samples at 10, 15 and 20 s give the mean of the last two.
double MeanAirspeed(const std::vector<LogSample> &samples, double after, double upTo) {
  double sum = 0.0;
  int n = 0;
  for (const LogSample &s : samples) {
    if (!(s.simTime > after && s.simTime <= upTo)) continue;
    sum += s.airspeed;
    ++n;
  }
  // A leg without samples has no mean, so this gives NaN, which the writers turn into a dash, an
  // empty value or null.
  return n ? sum / n : kNone;
}

}  // namespace

// Works in three steps that must keep their order: find the timer start, check the samples' own
// race times against it, then build the splits, whose race times are all counted from it.
Run AnalyseRun(RaceLogData log) {
  Run run;
  run.log = std::move(log);
  const RaceLogData &l = run.log;

  // Where the race time was zero: the fragments say it when this log saw the timer start.
  const LogSample *timed = nullptr;
  // The first sample with a positive race time can anchor the timer. It is used only when the log
  // has neither a timer start nor an automatic start.
  for (const LogSample &s : l.samples)
    if (s.met > 0.0) {
      timed = &s;
      break;
    }
  // The order of these cases is their precedence: a logged start beats an automatic one, and both
  // beat a start worked out from a sample.
  if (l.timerStarted) {
    run.timerStart = l.timerStartedTime;
  } else if (l.automaticStart) {
    // The penalty counts as race time already run, so zero lies before the automatic start:
    // started at 500 s, the timer reads from 490 s, and a pass at 520 s has a race time of 30 s.
    run.timerStart = l.automaticStartTime - kAutomaticPenalty;
  } else if (timed) {
    // A race continued from a saved scenario keeps its race time but logs no timer start.
    run.timerStart = timed->simTime - timed->met;
    // With a sample at 1000 s that carries a race time of 250 s, the timer start is 750 s. The
    // flag makes the splits go without numbers, since passes before this log began are not in it.
    run.resumed = true;
  } else if (l.complete && l.duration > 0.0) {
    // Only the finish gives a race time here. timerStart stays NaN, so the passes get no race time
    // and the finish no simulation time.
    run.resumed = true;
  }
  // Without a timer start there is nothing to compare, and every difference would be NaN.
  if (std::isfinite(run.timerStart)) {
    for (const LogSample &s : l.samples) {
      if (!(s.met > 0.0) || s.simTime <= run.timerStart + kTimeSlack) continue;
      // Positive when the sample's race time is behind the timer: with a start at 100 s, a sample
      // at 130 s that says 29.5 s is off by 0.5 s.
      const double off = s.simTime - s.met - run.timerStart;
      if (std::fabs(off) > kTimeSlack) {
        run.notes.push_back(
            Format("the race time of the sample at %.2f s is off the timer start by %.3f s", s.simTime, off));
        // One note per run is enough; a constant offset would otherwise repeat itself for each
        // later sample.
        break;
      }
    }
  }

  // NaN marks that no split came before, so the first one gets no leg time.
  double previousSim = -INFINITY, previousRace = kNone;
  int number = 0;
  // Passes and the finish both go through here, in the order flown, because each leg is measured
  // from the split added last.
  auto add = [&](Split s) {
    s.number = run.resumed ? 0 : ++number;
    if (std::isfinite(previousRace)) s.legTime = s.raceTime - previousRace;
    // The first split ends no leg, so the samples before it are not averaged.
    if (std::isfinite(s.simTime) && run.splits.size() > 0)
      s.legAirspeed = MeanAirspeed(l.samples, previousSim, s.simTime);
    // Moved on only after the leg's time and airspeed have been taken from the old values.
    previousSim = s.simTime;
    previousRace = s.raceTime;
    run.splits.push_back(std::move(s));
  };
  for (const LogPass &p : l.passes) {
    Split s;
    s.name = p.name;
    s.simTime = p.simTime;
    // A timer start of NaN carries through to the race time, so no separate test is needed.
    s.raceTime = p.simTime - run.timerStart;
    add(std::move(s));
  }
  if (l.complete) {
    Split s;
    s.name = "Finish";
    s.finish = true;
    s.raceTime = l.duration;
    // The completion block gives a duration, not a moment, so the finish is placed from the timer
    // start: 490 s and a duration of 60 s put it at 550 s.
    s.simTime = run.timerStart + l.duration;
    if (!std::isfinite(run.timerStart) && l.duration == 0.0) s.raceTime = 0.0;
    add(std::move(s));
    run.finished = true;
    run.raceTime = l.duration;
  }
  return run;
}

// Works in two passes: first each log is analysed and put under its course, then each course is
// sorted, placed and compared with its best run. The second pass needs all runs of a course to be
// in.
Report MakeReport(std::vector<RaceLogData> logs) {
  Report report;
  // Courses by their track's name in lower case, folded once per log.
  std::unordered_map<std::string, std::size_t> courseOf;
  for (RaceLogData &log : logs) {
    // Without a header the track cannot be relied on for grouping. The log is kept whole, so that
    // its problems can still be listed.
    if (!log.header) {
      report.unreadable.push_back(std::move(log));
      continue;
    }
    Run run = AnalyseRun(std::move(log));
    // The log has been moved into the run by now, so the track is read from there. The map holds
    // indexes rather than pointers, because report.courses may reallocate as it grows; size() is
    // the index the new course is about to get.
    const auto [at, added] = courseOf.try_emplace(Lower(run.log.track), report.courses.size());
    // The course is shown with the spelling of its first log, whatever the letter case of later
    // ones.
    if (added) report.courses.emplace_back().track = run.log.track;
    report.courses[at->second].runs.push_back(std::move(run));
  }

  for (Course &c : report.courses) {
    // A finished run can still carry a race time that is not finite. Such a run gets no place, and
    // keeping it out of the time comparison keeps the sort's order consistent.
    auto placed = [](const Run &r) { return r.finished && std::isfinite(r.raceTime); };
    // Placed runs come first by time, then the rest by number of splits. The sort is stable, so
    // equal runs stay in the order the logs were given.
    std::stable_sort(c.runs.begin(), c.runs.end(), [&](const Run &a, const Run &b) {
      if (placed(a) != placed(b)) return placed(a);
      if (placed(a)) return a.raceTime < b.raceTime;
      return a.splits.size() > b.splits.size();
    });
    // After the sort, a first run without a place means that no run has one, so places stay 0 and
    // all gaps NaN.
    if (c.runs.empty() || !placed(c.runs.front())) continue;
    // This refers to an element that the loop below also writes to. That works because the loop
    // changes only places and gaps, never the race times read through it.
    const Run &best = c.runs.front();
    // The same checkpoint in two runs: the same name the same number of times over.
    std::map<std::pair<std::string, int>, double> bestAt;
    // Counts how often each name has come up so far: passes A, B, A get the keys (A, 0), (B, 0)
    // and (A, 1). The finish uses a key of its own, so it is not matched with a checkpoint called
    // "Finish".
    std::map<std::string, int> seen;
    for (const Split &s : best.splits)
      bestAt[{s.finish ? "\n" : s.name, seen[s.finish ? "\n" : s.name]++}] = s.raceTime;
    int place = 0;
    double last = kNone;
    for (std::size_t i = 0; i < c.runs.size(); ++i) {
      Run &r = c.runs[i];
      if (placed(r)) {
        // Equal times share a place and the next one skips ahead: 61.0, 61.0 and 62.5 s give 1, 1
        // and 3. `last` starts as NaN, which equals nothing, so the first run sets its place.
        if (!(r.raceTime == last)) place = static_cast<int>(i) + 1;
        r.place = place;
        last = r.raceTime;
        r.behind = r.raceTime - best.raceTime;
      }
      // The counts belong to one run; left over from the run before, they would shift every key.
      seen.clear();
      // Runs without a place are compared too, so an unfinished run shows its gap at each
      // checkpoint it shares with the best.
      for (Split &s : r.splits) {
        const std::string key = s.finish ? "\n" : s.name;
        const auto it = bestAt.find({key, seen[key]++});
        // A checkpoint the best run does not have leaves the gap as NaN.
        if (it != bestAt.end()) s.behind = s.raceTime - it->second;
      }
    }
  }
  return report;
}

namespace {

std::string Time(double t) { return std::isfinite(t) ? Format("%.2f", t) : std::string("-"); }
std::string Behind(double t) {
  if (!std::isfinite(t)) return "-";
  // Anything that would round to zero is printed without a sign; -0.003 would otherwise come out
  // as "-0.00".
  if (std::fabs(t) < 0.005) return "0.00";
  return Format("%+.2f", t);
}
std::string Number(const Split &s) { return s.number ? Format("%d", s.number) : std::string("?"); }
std::string Who(const Run &r) {
  return r.log.vessel + (r.log.vesselClass.empty() ? std::string() : " (" + r.log.vesselClass + ")");
}
std::string FileName(const std::string &path) { return std::filesystem::path(path).filename().string(); }

// Where an unfinished run stopped, for people.
std::string Stopped(const Run &r) {
  if (r.splits.empty()) return "did not pass the start gate";
  const Split &s = r.splits.back();
  return "stopped after " + s.name + (s.number ? Format(" (checkpoint %d)", s.number) : std::string());
}

// Columns whose bit is set in `text` are names, left-aligned; the others numbers, right-aligned.
void Table(const std::vector<std::vector<std::string>> &rows, std::ostream &out, const std::string &indent,
           unsigned text) {
  // The widths need a pass over all rows before the first line can be written.
  std::vector<std::size_t> width;
  for (const auto &row : rows)
    for (std::size_t i = 0; i < row.size(); ++i) {
      // Rows may differ in length. Columns are visited in order, so the list is never more than
      // one short.
      if (width.size() <= i) width.push_back(0);
      width[i] = std::max(width[i], Utf8Length(row[i]));
    }
  for (const auto &row : rows) {
    std::string line = indent;
    for (std::size_t i = 0; i < row.size(); ++i) {
      // Bit 0 stands for the first column.
      const bool numeric = !(text >> i & 1u);
      const std::string pad(width[i] - Utf8Length(row[i]), ' ');
      // A name in the last column gets no padding, as nothing follows it.
      line += numeric ? pad + row[i] : row[i] + (i + 1 < row.size() ? pad : std::string());
      if (i + 1 < row.size()) line += "  ";
    }
    while (!line.empty() && line.back() == ' ') line.pop_back();
    out << line << '\n';
  }
}

}  // namespace

void WriteText(const Report &report, std::ostream &out) {
  bool first = true;
  for (const Course &c : report.courses) {
    if (!first) out << '\n';
    first = false;
    int finished = 0;
    // `finished` is a bool and adds 0 or 1.
    for (const Run &r : c.runs) finished += r.finished;
    out << "Course " << c.track << ": " << c.runs.size() << (c.runs.size() == 1 ? " run" : " runs") << ", " << finished
        << " finished\n";
    if (!c.coursePath.empty()) out << "  checkpoints from " << c.coursePath << Format(" (%zu)", c.gates.size()) << '\n';
    for (const std::string &n : c.notes) out << "  note: " << n << '\n';
    // A table of places says nothing about a single run, so it is left out.
    if (c.runs.size() > 1) {
      std::vector<std::vector<std::string>> rows{{"place", "race time [s]", "behind [s]", "vessel", "log"}};
      for (const Run &r : c.runs)
        rows.push_back({r.place ? Format("%d", r.place) : std::string("-"), r.finished ? Time(r.raceTime) : Stopped(r),
                        Behind(r.behind), Who(r), FileName(r.log.path)});
      // Bits 3 and 4 are the vessel and the log, the two columns of names.
      Table(rows, out, "  ", 0b11000u);
    }
    for (const Run &r : c.runs) {
      out << '\n' << Who(r) << ", " << FileName(r.log.path) << ": ";
      if (r.finished) {
        out << "finished in " << Time(r.raceTime) << " s, " << Format("%.1f", r.log.distance) << " km at "
            << (std::isfinite(r.log.average) ? Format("%.1f km/h", r.log.average) : std::string("- km/h"));
      } else {
        out << StopReason(r);
      }
      out << "; race started at " << Time(r.log.startTime) << " s";
      if (std::isfinite(r.timerStart)) out << ", timer at " << Time(r.timerStart) << " s";
      // The penalty is spelled out in this text and must be changed along with kAutomaticPenalty.
      if (r.log.automaticStart) out << " (automatic start, 10 s penalty)";
      if (r.resumed) out << " (continued from a saved scenario)";
      out << '\n';
      if (!r.splits.empty()) {
        std::vector<std::vector<std::string>> rows{
            {"#", "checkpoint", "sim time [s]", "race time [s]", "leg [s]", "airspeed [m/s]", "behind best [s]"}};
        for (const Split &s : r.splits)
          rows.push_back({Number(s), s.name, Time(s.simTime), Time(s.raceTime), Time(s.legTime),
                          std::isfinite(s.legAirspeed) ? Format("%.1f", s.legAirspeed) : std::string("-"),
                          Behind(s.behind)});
        Table(rows, out, "  ", 0b10u);
      }
      for (const std::string &p : r.log.problems) out << "  note: " << p << '\n';
      for (const std::string &n : r.notes) out << "  note: " << n << '\n';
    }
  }
}

// Writes one row per split and repeats the run's eight columns on each, so that every row can be
// filtered or sorted by itself.
void WriteCsv(const Report &report, std::ostream &out) {
  out << "course,log,vessel,class,finished,place,race_time,behind,checkpoint,name,sim_time,split_time,leg_time,"
         "leg_airspeed,split_behind\n";
  for (const Course &c : report.courses)
    for (const Run &r : c.runs) {
      // Names come from the logs and their files: neutralised. The numbers are the report's own.
      const std::string run = CsvTextField(c.track) + ',' + CsvTextField(r.log.path) + ',' +
                              CsvTextField(r.log.vessel) + ',' + CsvTextField(r.log.vesselClass) + ',' +
                              (r.finished ? "1" : "0") + ',' + (r.place ? Format("%d", r.place) : std::string()) + ',' +
                              CsvNumber(r.raceTime) + ',' + CsvNumber(r.behind);
      // A run without splits still gets a row; the seven commas stand for its seven empty split
      // columns.
      if (r.splits.empty()) out << run << ",,,,,,,\n";
      for (const Split &s : r.splits)
        out << run << ',' << (s.number ? Format("%d", s.number) : std::string()) << ',' << CsvTextField(s.name) << ','
            << CsvNumber(s.simTime) << ',' << CsvNumber(s.raceTime) << ',' << CsvNumber(s.legTime) << ','
            << CsvNumber(s.legAirspeed) << ',' << CsvNumber(s.behind) << '\n';
    }
}

namespace {

using Json = nlohmann::ordered_json;

// JSON has no way to write NaN or infinity, so a value the log does not give becomes null.
Json Value(double v) { return std::isfinite(v) ? Json(v) : Json(nullptr); }

}  // namespace

// Builds the document from the inside out: splits and notes go into their run, runs into their
// course, and each finished part is moved into the next. The ordered JSON type keeps the keys in
// the order written here.
void WriteJson(const Report &report, std::ostream &out) {
  Json doc = Json::object();
  Json courses = Json::array();
  for (const Course &c : report.courses) {
    Json runs = Json::array();
    for (const Run &r : c.runs) {
      Json splits = Json::array();
      for (const Split &s : r.splits)
        splits.push_back({{"checkpoint", s.number ? Json(s.number) : Json(nullptr)},
                          {"name", s.name},
                          {"finish", s.finish},
                          {"sim_time", Value(s.simTime)},
                          {"race_time", Value(s.raceTime)},
                          {"leg_time", Value(s.legTime)},
                          {"leg_airspeed", Value(s.legAirspeed)},
                          {"behind", Value(s.behind)}});
      // The reader's problems and the analysis' notes end up in one list, problems first.
      Json notes = Json::array();
      for (const std::string &p : r.log.problems) notes.push_back(p);
      for (const std::string &n : r.notes) notes.push_back(n);
      // Where an unfinished run stopped; null for a finished one.
      Json stop = nullptr;
      // A `next` of 0 means the checkpoint is not known, so its number and name both become null.
      if (!r.finished)
        stop = {{"log_ends", Value(r.stop.simTime)},
                {"next_checkpoint", r.stop.next ? Json(r.stop.next) : Json(nullptr)},
                {"next_name", r.stop.next ? Json(r.stop.nextName) : Json(nullptr)},
                {"closest_m", Value(r.stop.closest)},
                {"closest_at", Value(r.stop.closestTime)},
                {"failed", r.stop.failed.empty() ? Json(nullptr) : Json(r.stop.failed)},
                {"reason", StopReason(r)}};
      // Distance and average are null for an unfinished run, because their default of 0 would look
      // like a measured value.
      runs.push_back({{"log", r.log.path},
                      {"vessel", r.log.vessel},
                      {"class", r.log.vesselClass},
                      {"stamp", r.log.stamp},
                      {"started", Value(r.log.startTime)},
                      {"timer_start", Value(r.timerStart)},
                      {"automatic_start", r.log.automaticStart},
                      {"resumed", r.resumed},
                      {"finished", r.finished},
                      {"race_time", Value(r.raceTime)},
                      {"distance_km", r.finished ? Value(r.log.distance) : Json(nullptr)},
                      {"average_kmh", r.finished ? Value(r.log.average) : Json(nullptr)},
                      {"place", r.place ? Json(r.place) : Json(nullptr)},
                      {"behind", Value(r.behind)},
                      {"stop", std::move(stop)},
                      {"splits", std::move(splits)},
                      {"notes", std::move(notes)}});
    }
    courses.push_back({{"track", c.track},
                       {"course_file", c.coursePath.empty() ? Json(nullptr) : Json(c.coursePath)},
                       {"notes", c.notes},
                       {"runs", std::move(runs)}});
  }
  Json unreadable = Json::array();
  for (const RaceLogData &l : report.unreadable) unreadable.push_back({{"log", l.path}, {"problems", l.problems}});
  doc["courses"] = std::move(courses);
  doc["unreadable"] = std::move(unreadable);
  // Names come from files: anything that is not UTF-8 is replaced rather than refused.
  out << doc.dump(2, ' ', false, Json::error_handler_t::replace) << '\n';
}

namespace {

// best.json nests five deep (the file, its list, an entry, its splits, a split); anything much
// deeper is no file of best times, and would overflow the stack where the document is written.
constexpr int kMaxBestDepth = 32;
constexpr std::uintmax_t kMaxBestFileBytes = std::uintmax_t{64} << 20;

// Whether JSON text nests arrays and objects deeper than limit. Exact for valid JSON, which is all
// the parser accepts; brackets inside strings do not count.
bool NestedDeeperThan(std::string_view text, int limit) {
  int depth = 0;
  bool inString = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (inString) {
      if (c == '\\') {
        // Skips the escaped character, so that in "a\"[" the inner quote does not end the string
        // and the bracket is not counted.
        ++i;
      } else if (c == '"') {
        inString = false;
      }
    } else if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      // Stops at the first bracket beyond the limit; with a limit of 1, "[[" is already too deep.
      if (++depth > limit) return true;
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return false;
}

// A course and class as best.json matches them, without regard to letter case.
std::string BestKey(const std::string &track, const std::string &vesselClass) {
  // The line break keeps the two parts apart; without it, track "ab" with class "c" would match
  // track "a" with class "bc".
  return Lower(track) + '\n' + Lower(vesselClass);
}

// The best times kept at path, or an empty list when there is no file yet; false with error
// when the file is there but cannot be read or holds something else.
bool ReadBestTimes(const std::string &path, Json &doc, std::string &error) {
  // Set before reading, so that a missing file leaves a document ready to be filled.
  doc = {{"best", Json::array()}};
  std::string text;
  const platform::FileResult read = platform::ReadFile(path, kMaxBestFileBytes, text);
  // This is the one read problem that counts as success. Any other must stop the update, or the
  // existing file would be replaced by a nearly empty one.
  if (read.problem == platform::FileProblem::Missing) return true;
  if (!read) {
    error = "cannot be read (" + read.Text() + "); it is left as it is";
    return false;
  }
  // Measured before anything is built, so nothing deep ever is.
  const bool tooDeep = NestedDeeperThan(text, kMaxBestDepth);
  // With exceptions turned off, text that is not JSON gives a discarded value, which fails the
  // is_object test below.
  if (!tooDeep) doc = Json::parse(text, nullptr, false);
  // The order matters: on a document that is too deep, `doc` still holds the valid empty list from
  // above, and contains() must come before [], which would add a missing key.
  bool valid = !tooDeep && doc.is_object() && doc.contains("best") && doc["best"].is_array();
  // UpdateBestTimes reads track, class and race_time from every entry without testing them again,
  // so each must be checked here. Other fields, such as the vessel, are not covered and need a
  // test where they are used.
  if (valid)
    for (const Json &e : doc["best"])
      valid = valid && e.is_object() && e.contains("track") && e["track"].is_string() && e.contains("class") &&
              e["class"].is_string() && e.contains("race_time") && e["race_time"].is_number();
  if (!valid) {
    error = "not a file of best times" +
            (tooDeep ? " (nested deeper than " + std::to_string(kMaxBestDepth) + " levels)" : std::string()) +
            "; it is left as it is";
    doc = Json();
    return false;
  }
  return true;
}

}  // namespace

// Reads the old list, replaces or adds entries in memory, then writes the file once at the end.
// Messages are collected before that write, so look at the result before showing them.
simhost::Result<> UpdateBestTimes(const Report &report, const std::string &path, std::vector<std::string> &messages) {
  Json doc;
  if (std::string error; !ReadBestTimes(path, doc, error)) return simhost::Problem{path, 0, error};
  Json &best = doc["best"];
  // Each course and class once: the last entry of the file for it, as the list is read.
  std::unordered_map<std::string, std::size_t> entryOf;
  for (std::size_t i = 0; i < best.size(); ++i)
    entryOf[BestKey(best[i]["track"].get<std::string>(), best[i]["class"].get<std::string>())] = i;
  bool changed = false;
  for (const Course &c : report.courses)
    for (const Run &r : c.runs) {
      // Only a finished run with a finite race time of zero or more can be a best.
      if (!r.finished || !std::isfinite(r.raceTime) || r.raceTime < 0.0) continue;
      const auto found = entryOf.find(BestKey(c.track, r.log.vesselClass));
      // Looked up anew for each run, because adding an entry to the array below can move the
      // others and leave an old pointer dangling.
      Json *entry = found == entryOf.end() ? nullptr : &best[found->second];
      const std::string what =
          c.track + " in a " + (r.log.vesselClass.empty() ? std::string("vessel without a class") : r.log.vesselClass);
      // The time must be strictly lower, so an equal one keeps the older record. As MakeReport
      // puts the fastest run first, a course and class changes at most once per report.
      if (entry && !(r.raceTime < (*entry)["race_time"].get<double>())) continue;
      Json splits = Json::array();
      for (const Split &s : r.splits) splits.push_back({{"name", s.name}, {"race_time", Value(s.raceTime)}});
      Json record = {{"track", c.track},           {"class", r.log.vesselClass}, {"race_time", r.raceTime},
                     {"vessel", r.log.vessel},     {"log", r.log.path},          {"stamp", r.log.stamp},
                     {"splits", std::move(splits)}};
      if (entry) {
        // The message must be made before the entry is overwritten, since it quotes the old time
        // and vessel.
        messages.push_back(Format("New best on %s: %.2f s by %s (was %.2f s by %s)", what.c_str(), r.raceTime,
                                  r.log.vessel.c_str(), (*entry)["race_time"].get<double>(),
                                  entry->contains("vessel") && (*entry)["vessel"].is_string()
                                      ? (*entry)["vessel"].get<std::string>().c_str()
                                      : "?"));
        *entry = std::move(record);
      } else {
        messages.push_back(Format("New best on %s: %.2f s by %s", what.c_str(), r.raceTime, r.log.vessel.c_str()));
        // Taken before the push, size() is the index the new entry will have. Registering it lets
        // later runs of the same course and class be compared with it.
        entryOf.emplace(BestKey(c.track, r.log.vesselClass), best.size());
        best.push_back(std::move(record));
      }
      changed = true;
    }
  // Without a new best the file is not touched, nor is one created where there was none.
  if (!changed) return simhost::Done{};
  // Replaced whole and on disk before the command says so: a crash leaves the old bests or the new.
  const platform::FileResult written =
      platform::ReplaceFile(path, doc.dump(2, ' ', false, Json::error_handler_t::replace) + "\n", {.sync = true});
  if (!written) return simhost::Refused("cannot write " + path + ": " + written.Text());
  return simhost::Done{};
}

}  // namespace vtools
