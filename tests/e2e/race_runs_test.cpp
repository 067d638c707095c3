// Races flown end to end through vantrel-sim with the real modules: the bundled demo and
// scenarios, automatic starts, saving mid-race, several racers, marker replacement, deletion, and
// the race log in a browser.
#include <gmock/gmock.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "tests/e2e/sim_command.h"
#include "tests/support/browser.h"
#include "tests/support/drawn_text.h"

namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::Not;
using vtest::Format;
using vtest::Quote;
using vtest::SimResult;

constexpr double kStep = 0.02;  // the command's default frame step [s]
constexpr const char *kDemo = "Scenarios/Vantrel/Habana Sprint.scn";

// A race log read back: the header, then its fragments in file order.
struct RaceLog {
  enum class Kind { Sample, AutoStart, TimerStart, Pass, Complete };
  struct Entry {
    Kind kind;
    double time = 0.0;  // simulation time; a sample's own, a pass's, a start's
    std::string name;   // passes
    double met = 0.0;   // samples
  };

  fs::path file;
  std::string text;
  std::string track, stamp, vessel, vesselClass;
  double started = NAN;
  std::vector<Entry> entries;
  double distance = NAN, average = NAN, duration = NAN;

  bool Complete() const { return !entries.empty() && entries.back().kind == Kind::Complete; }
  std::vector<std::string> PassNames() const {
    std::vector<std::string> out;
    for (const Entry &e : entries)
      if (e.kind == Kind::Pass) out.push_back(e.name);
    return out;
  }
  std::optional<double> PassTime(const std::string &name) const {
    for (const Entry &e : entries)
      if (e.kind == Kind::Pass && e.name == name) return e.time;
    return std::nullopt;
  }
  std::vector<Kind> Kinds() const {
    std::vector<Kind> out;
    for (const Entry &e : entries) out.push_back(e.kind);
    return out;
  }
  long Count(Kind kind) const {
    return std::count_if(entries.begin(), entries.end(), [&](const Entry &e) { return e.kind == kind; });
  }
  std::vector<double> SampleTimes() const {
    std::vector<double> out;
    for (const Entry &e : entries)
      if (e.kind == Kind::Sample) out.push_back(e.time);
    return out;
  }
};

using Kind = RaceLog::Kind;

RaceLog ParseLog(const fs::path &file) {
  RaceLog log;
  log.file = file;
  log.text = vtest::ReadFile(file);
  static const std::regex header(
      "^<center><b><h1>([^<]*)</h1></b></center><center><b>([0-9-]+ [0-9-]+)</b></center>"
      "<p><h1><center><b>Race started: ([0-9.]+) with ([^<]*) \\(([^<]*)\\) </b></center></h1></p>");
  std::smatch m;
  if (!std::regex_search(log.text, m, header)) {
    ADD_FAILURE() << file << " has no log header:\n" << log.text.substr(0, 300);
    return log;
  }
  log.track = m[1];
  log.stamp = m[2];
  log.started = std::stod(m[3]);
  log.vessel = m[4];
  log.vesselClass = m[5];

  static const std::regex fragment(
      "<p><b>Simulation Time: ([0-9.]+)s</b><br/>Mass     : [0-9.]+ kg<br/>Altitude : -?[0-9.]+ km<br/>"
      "Velocity : [0-9.]+ m/s<br/>Position : -?[0-9.]+ -?[0-9.]+<br/>MET      : (-?[0-9.]+) s</p>"
      "|<p><b><h2><center>Race timer automatically started at ([0-9.]+) with a 10 second penalty</center></h2></b></p>"
      "|<p><b><h2><center>Timer started at ([0-9.]+) seconds</center></h2></b></p>"
      "|<p><b><h2><center>([^<]*) passed at ([0-9.]+) seconds</center></h2></b></p>"
      "|<p><b><h1><center>Race Complete</center></h1></b></p>Total Distance:  ([0-9.]+) km <br/>"
      "Average vel   :  ([^ ]+) km/h <br/>Duration      :  ([0-9.]+) s <br/>");
  const std::string rest = m.suffix();
  std::size_t covered = 0;
  for (std::sregex_iterator it(rest.begin(), rest.end(), fragment), end; it != end; ++it) {
    const std::smatch &f = *it;
    EXPECT_EQ(static_cast<std::size_t>(f.position(0)), covered) << file << ": text between fragments";
    covered = static_cast<std::size_t>(f.position(0) + f.length(0));
    RaceLog::Entry e;
    if (f[1].matched) {
      e = {Kind::Sample, std::stod(f[1]), "", std::stod(f[2])};
    } else if (f[3].matched) {
      e = {Kind::AutoStart, std::stod(f[3]), "", 0.0};
    } else if (f[4].matched) {
      e = {Kind::TimerStart, std::stod(f[4]), "", 0.0};
    } else if (f[5].matched) {
      e = {Kind::Pass, std::stod(f[6]), f[5], 0.0};
    } else {
      e = {Kind::Complete, 0.0, "", 0.0};
      log.distance = std::stod(f[7]);
      log.average = std::strtod(std::string(f[8]).c_str(), nullptr);
      log.duration = std::stod(f[9]);
    }
    log.entries.push_back(e);
  }
  EXPECT_EQ(covered, rest.size()) << file << ": text after the last fragment";
  return log;
}

// The log with its timestamp taken out, for comparing runs made at different wall-clock times.
std::string WithoutStamp(const RaceLog &log) {
  std::string text = log.text;
  if (const std::size_t at = text.find(log.stamp); !log.stamp.empty() && at != std::string::npos)
    text.replace(at, log.stamp.size(), "<stamp>");
  return text;
}

std::string Sample(const std::string &text, std::size_t n = 400) { return text.substr(0, n); }

// A start gate on the equator, a pylon 0.05 degrees east and the finish 0.1 degrees east (5.56 km
// legs), all at 1000 m with a 500 m radius.
constexpr const char *kSprintTrack =
    "; a straight sprint along the equator\n"
    "CheckpointCount = 3\n"
    "Checkpoint_1_Name = Start Gate\n"
    "Checkpoint_1_Lon = 0.0\n"
    "Checkpoint_1_Lat = 0.0\n"
    "Checkpoint_1_Alt = 1000\n"
    "Checkpoint_1_AltThresh = 300\n"
    "Checkpoint_1_Radius = 500\n"
    "Checkpoint_1_MaxSpeed = 200\n"
    "Checkpoint_2_Name = Mid Pylon\n"
    "Checkpoint_2_Lon = 0.05\n"
    "Checkpoint_2_Lat = 0.0\n"
    "Checkpoint_2_Alt = 1000\n"
    "Checkpoint_2_AltThresh = 300\n"
    "Checkpoint_2_Radius = 500\n"
    "Checkpoint_3_Name = Finish Line\n"
    "Checkpoint_3_Lon = 0.10\n"
    "Checkpoint_3_Lat = 0.0\n"
    "Checkpoint_3_Alt = 1000\n"
    "Checkpoint_3_AltThresh = 300\n"
    "Checkpoint_3_Radius = 500\n"
    "Checkpoint_3_MaxSpeed = 250\n";

// Two gates far north of the sprint.
constexpr const char *kHopTrack =
    "CheckpointCount = 2\n"
    "Checkpoint_1_Name = Hop A\n"
    "Checkpoint_1_Lon = 1.0\n"
    "Checkpoint_1_Lat = 1.0\n"
    "Checkpoint_1_Alt = 500\n"
    "Checkpoint_1_AltThresh = 100\n"
    "Checkpoint_1_Radius = 300\n"
    "Checkpoint_2_Name = Hop B\n"
    "Checkpoint_2_Lon = 1.01\n"
    "Checkpoint_2_Lat = 1.0\n"
    "Checkpoint_2_Alt = 500\n"
    "Checkpoint_2_AltThresh = 100\n"
    "Checkpoint_2_Radius = 300\n";

// The distance a racer covers from its start-gate pass to its finish pass on the sprint when it
// flies along the equator: both passes come 500 m before the gate's centre.
constexpr double kSprintRaceDistance = 0.1 * 3.14159265358979 / 180.0 * 6.37101e6;  // [m]

// A glider flying east along the equator at 1000 m, from 0.05 degrees west of the start gate to
// past the finish.
std::string Racer(const std::string &name, double speed, double lat = 0.0) {
  return name + ":DeltaGlider\n  STATUS Flying Earth\n  POS -0.05 " + Format("%.4f", lat) +
         "\n  HEADING 90\n  ALT 1000\n  AIRSPEED " + Format("%.1f", speed) + "\nEND\n";
}

std::string EastwardPlan(const std::string &name, double speed, double lat = 0.0) {
  return "BEGIN_FLIGHTPLAN " + name + "\n  WAYPOINT 0.15 " + Format("%.4f", lat) + " 1000 " + Format("%.1f", speed) +
         "\nEND_FLIGHTPLAN\n";
}

// The events that open the instrument on a vessel's left display and load a track through the
// input box.
std::string OpenAndLoad(const std::string &name, double t, const std::string &track) {
  return Format("  %.2f OPEN %s Left Vantrel MFD\n", t, name.c_str()) +
         Format("  %.2f KEY %s Left L\n", t + 0.1, name.c_str()) + Format("  %.2f INPUT %s\n", t + 0.2, track.c_str());
}

class RaceRunTest : public vtest::SimCommandTest {
 protected:
  void SetUp() override {
    root_ = InitRoot("sim");
    dir_.Write("sim/checkpoints/sprint.chkpt", kSprintTrack);
    dir_.Write("sim/checkpoints/hop.chkpt", kHopTrack);
  }

  // Flies a scenario written into the root's Scenarios/ and expects a clean run.
  SimResult Fly(const std::string &scenario, const std::string &options = "", const std::string &rootName = "sim") {
    dir_.Write(rootName + "/Scenarios/test.scn", scenario);
    const SimResult r = Sim("test --root " + rootName + " " + options);
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.err, "");
    return r;
  }

  // Every race log of a root, by file name.
  std::vector<RaceLog> Logs(const std::string &rootName = "sim") const {
    std::vector<fs::path> files;
    for (const fs::directory_entry &e : fs::directory_iterator(dir_.Path() / rootName / "checkpoints" / "logs"))
      files.push_back(e.path());
    std::sort(files.begin(), files.end());
    std::vector<RaceLog> out;
    for (const fs::path &f : files) out.push_back(ParseLog(f));
    return out;
  }

  // The one log of a vessel among logs.
  static RaceLog LogOf(const std::vector<RaceLog> &logs, const std::string &vessel) {
    const RaceLog *found = nullptr;
    for (const RaceLog &l : logs) {
      if (l.vessel != vessel) continue;
      EXPECT_EQ(found, nullptr) << "more than one log of " << vessel;
      found = &l;
    }
    if (!found) {
      ADD_FAILURE() << "no log of " << vessel;
      return {};
    }
    return *found;
  }

  std::string Render(const std::string &file) const { return dir_.Read("renders/" + file + ".trace"); }

  fs::path root_;
};

// The results block a race page shows for a completed race.
std::vector<std::string> ResultsLines(const RaceLog &log, const std::string &trackPath) {
  return {Format("TEXT 56 96 #ffffe0 \"Race Time:   %.2fs\"", log.duration),
          Format("TEXT 56 108 #ffffe0 \"%s\"", trackPath.c_str()),
          Format("TEXT 56 120 #ffffe0 \"Total dis:   %.2f km\"", log.distance),
          Format("TEXT 56 132 #ffffe0 \"Avg. Vel :   %.2f km/h\"", log.average)};
}

std::vector<std::string> Lines(const std::string &text) {
  std::vector<std::string> out;
  std::size_t from = 0;
  while (from < text.size()) {
    std::size_t nl = text.find('\n', from);
    if (nl == std::string::npos) nl = text.size();
    out.push_back(text.substr(from, nl - from));
    from = nl + 1;
  }
  return out;
}

void ExpectSamplesEverySecond(const RaceLog &log) {
  const std::vector<double> t = log.SampleTimes();
  ASSERT_FALSE(t.empty()) << log.file;
  for (std::size_t i = 1; i < t.size(); ++i) {
    EXPECT_GE(t[i] - t[i - 1], 1.0 - 1e-6) << log.file << " sample " << i;
    EXPECT_LE(t[i] - t[i - 1], 1.0 + kStep + 1e-6) << log.file << " sample " << i;
  }
}

TEST_F(RaceRunTest, TheDemoFliesEveryGateAndEndsWithTheResults) {
  // Without a scenario the command flies the bundled demo.
  const SimResult r = Sim("--root sim --render renders");
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_THAT(r.out, HasSubstr("Flew " + (root_ / kDemo).string() + ": "));
  EXPECT_THAT(r.out, HasSubstr(" simulated seconds per wall-clock second.\n"));

  const std::vector<RaceLog> logs = Logs();
  ASSERT_EQ(logs.size(), 2u);
  const std::vector<std::string> gates = {"Habana Gate",     "Morro Castle", "Cojimar Pass",
                                          "Playas Low Pass", "Jibacoa Turn", "Escaleras Climb"};

  // GL-01 armed the race with S: the timer starts at the start gate.
  const RaceLog gl01 = LogOf(logs, "GL-01");
  EXPECT_EQ(gl01.track, "habana.chkpt");
  EXPECT_EQ(gl01.vesselClass, "DeltaGlider");
  EXPECT_THAT(gl01.stamp, ::testing::MatchesRegex("[0-9]+-[0-9]+-[0-9]+ [0-9]+-[0-9]+-[0-9]+"));
  EXPECT_THAT(r.out, HasSubstr("Race logs written:\n  " + logs[0].file.string() + "\n  " + logs[1].file.string()));
  EXPECT_EQ(gl01.PassNames(), gates);
  const std::vector<Kind> kinds = gl01.Kinds();
  ASSERT_GE(kinds.size(), 3u);
  EXPECT_EQ(kinds.front(), Kind::Sample);
  EXPECT_EQ(gl01.Count(Kind::TimerStart), 1);
  EXPECT_TRUE(gl01.Complete()) << Sample(gl01.text);
  EXPECT_NEAR(gl01.distance, 64.45, 0.01);
  EXPECT_NEAR(gl01.average, gl01.distance / gl01.duration * 3600.0, 1e-3);
  ExpectSamplesEverySecond(gl01);

  // GL-02 never armed: it started by itself at the gate, with the penalty.
  const RaceLog gl02 = LogOf(logs, "GL-02");
  ASSERT_GE(gl02.entries.size(), 3u);
  EXPECT_EQ(gl02.entries[0].kind, Kind::AutoStart);
  EXPECT_DOUBLE_EQ(gl02.entries[0].time, gl02.started);
  EXPECT_EQ(gl02.PassNames(), gates);
  EXPECT_TRUE(gl02.Complete());
  EXPECT_EQ(gl02.Count(Kind::TimerStart), 0);
  EXPECT_GT(gl02.duration, gl02.SampleTimes().back() - gl02.started + 10.0);

  // The final renders show each racer's results.
  EXPECT_THAT(Lines(Render("end-GL-01-Left")), ElementsAreArray(ResultsLines(gl01, "checkpoints/habana.chkpt")));
  EXPECT_THAT(Lines(Render("end-GL-02-Left")), ElementsAreArray(ResultsLines(gl02, "checkpoints/habana.chkpt")));

  // The renders along the way show what the race page, the contestants page and the map can show.
  struct Shown {
    const char *render;
    const char *line;
  };
  const std::vector<Shown> shown = {
      {"armed-GL-01-Left", "TEXT 7 12 #00ff00 \"status           :  Racing\""},
      {"armed-GL-01-Left", "TEXT 7 67 #ff0000 \"Altitude         :  1.50km\""},
      {"climb-warning-GL-01-Left", "TEXT 7 67 #ff0000 \"Altitude         :  1.50km\""},
      {"on-course-GL-01-Left", "TEXT 7 67 #00ff00 \"Altitude         :  1.20km\""},
      {"on-course-GL-01-Left", "TEXT 7 103 #00ff00 \"Max Pass Vel.    :  None\""},
      {"on-course-GL-01-Left", "TEXT 7 187 #00ff00 \"Habana Finish -82.22000 22.98000\""},
      {"on-course-GL-02-Left", "TEXT 7 12 #00ff00 \"status           :  Idle\""},
      {"over-speed-GL-01-Left", "TEXT 7 103 #ff0000 \"Max Pass Vel.    :  220.00m/s\""},
      {"speed-warning-GL-01-Left", "TEXT 7 103 #ff0000 \"Max Pass Vel.    :  220.00m/s\""},
      {"altitude-warning-GL-01-Left", "TEXT 7 67 #ff0000 \"Altitude         :  0.40km\""},
      // Half a second later the blinking line is off and the lines below it move up a row.
      {"altitude-blink-off-GL-01-Left", "TEXT 7 79 #00ff00 \"Alt. Threshold   :  150.00m\""},
      {"contestants-GL-01-Left", "TITLE \"Contestants Information Page\""},
      {"contestants-GL-01-Left", "TEXT 7 24 #ffffff \"Target    : GL-02\""},
      {"contestants-GL-01-Left", "TEXT 7 102 #ffffff \"Focus     : GL-01\""},
      {"map-GL-01-Left", "TEXT 10 10 #00ff00 \"Zoom      : 0.50x\""},
      {"map-GL-01-Left", "ROUNDRECT 0 0 255 255 15 15 #ffffff dash"},
      {"gl-01-finished-GL-01-Left", "TEXT 56 96 #ffffe0 \"Race Time:   258.00s\""},
      {"gl-01-finished-GL-02-Left", "TEXT 7 43 #ffffff \"Habana Finish\""},
  };
  for (const Shown &s : shown) EXPECT_THAT(Lines(Render(s.render)), ::testing::Contains(s.line)) << s.render;
  EXPECT_THAT(Render("altitude-blink-off-GL-01-Left"), Not(HasSubstr("\"Altitude         :  0.40km\"")));
  // On the map the next gate is green while the racer keeps inside its limits; the rest are blue.
  const std::string map = Render("map-GL-01-Left");
  const std::regex ellipse("ELLIPSE -?[0-9]+ -?[0-9]+ -?[0-9]+ -?[0-9]+ (#[0-9a-f]+) solid");
  std::map<std::string, int> circles;
  for (std::sregex_iterator it(map.begin(), map.end(), ellipse), end; it != end; ++it) ++circles[(*it)[1]];
  EXPECT_EQ(circles, (std::map<std::string, int>{{"#0000ff", 6}, {"#00ff00", 1}}));
}

TEST_F(RaceRunTest, AnIdleRacerStartsByItselfAtTheStartGateWithThePenalty) {
  const SimResult r = Fly("BEGIN_SHIPS\n" + Racer("R-1", 180.0) + "END_SHIPS\n" + EastwardPlan("R-1", 180.0) +
                              "BEGIN_EVENTS\n" + OpenAndLoad("R-1", 0.5, "sprint") + "  110 QUIT\nEND_EVENTS\n",
                          "--render renders");
  const RaceLog log = LogOf(Logs(), "R-1");
  // The header, the automatic start, and one frame later a sample and the gate's pass, without
  // a timer-started fragment: the timer already runs, 10 s back.
  ASSERT_GE(log.entries.size(), 4u) << Sample(log.text);
  EXPECT_THAT(log.Kinds(), ::testing::IsSupersetOf({Kind::AutoStart, Kind::Sample, Kind::Pass, Kind::Complete}));
  const RaceLog::Entry &start = log.entries[0], &sample = log.entries[1], &gate = log.entries[2];
  EXPECT_EQ(start.kind, Kind::AutoStart);
  EXPECT_DOUBLE_EQ(start.time, log.started);
  EXPECT_EQ(sample.kind, Kind::Sample);
  EXPECT_NEAR(sample.time, start.time + kStep, 1e-6);
  EXPECT_NEAR(sample.met, 10.0 + kStep, 1e-6);
  EXPECT_EQ(gate.kind, Kind::Pass);
  EXPECT_EQ(gate.name, "Start Gate");
  EXPECT_NEAR(gate.time, start.time + kStep, 1e-6);
  EXPECT_EQ(log.Count(Kind::TimerStart), 0);
  EXPECT_THAT(log.PassNames(), ElementsAre("Start Gate", "Mid Pylon"));
  ASSERT_TRUE(log.Complete());
  // The timer counts from 10 s before the start gate: the penalty plus the time to the finish.
  EXPECT_NEAR(log.duration, 10.0 + kSprintRaceDistance / 180.0, 2 * kStep);
  EXPECT_THAT(Lines(Render("end-R-1-Left")), ElementsAreArray(ResultsLines(log, "checkpoints/sprint.chkpt")));
}

TEST_F(RaceRunTest, ASavedRaceGoesOnFromTheSaveInAFreshLog) {
  std::string demo = vtest::ReadFile(root_ / kDemo);
  const std::size_t end = demo.find("END_EVENTS");
  ASSERT_NE(end, std::string::npos);
  demo.insert(end, "  150.0 SAVE Scenarios/mid-race.scn\n");
  Fly(demo);
  const std::vector<RaceLog> whole = Logs();
  ASSERT_EQ(whole.size(), 2u);
  const std::string saved = dir_.Read("sim/Scenarios/mid-race.scn");
  EXPECT_THAT(saved, HasSubstr("  TRACK checkpoints/habana.chkpt\n  STATUS 1\n"));

  const SimResult rest = Sim("mid-race --root sim --render renders");
  ASSERT_EQ(rest.code, 0) << rest.err;
  std::vector<RaceLog> logs = Logs();
  ASSERT_EQ(logs.size(), 4u);
  // The logs of the first run are left as they were; the continued races write new ones.
  std::vector<RaceLog> fresh;
  for (RaceLog &l : logs) {
    const auto old = std::find_if(whole.begin(), whole.end(), [&](const RaceLog &w) { return w.file == l.file; });
    if (old != whole.end()) {
      EXPECT_EQ(l.text, old->text) << l.file;
    } else {
      fresh.push_back(std::move(l));
    }
  }
  ASSERT_EQ(fresh.size(), 2u);
  constexpr double kSavedAt = 150.0;
  for (const char *vessel : {"GL-01", "GL-02"}) {
    SCOPED_TRACE(vessel);
    const RaceLog before = LogOf(whole, vessel), after = LogOf(fresh, vessel);
    // The restored race starts a new log at the load, with the race time carried over.
    EXPECT_DOUBLE_EQ(after.started, 0.0);
    ASSERT_FALSE(after.entries.empty());
    EXPECT_EQ(after.entries[0].kind, Kind::Sample);
    const std::optional<double> timerStart = [&]() -> std::optional<double> {
      for (const RaceLog::Entry &e : before.entries)
        if (e.kind == Kind::TimerStart || e.kind == Kind::AutoStart)
          return e.time - (e.kind == Kind::AutoStart ? 10.0 : 0.0);
      return std::nullopt;
    }();
    ASSERT_TRUE(timerStart);
    EXPECT_NEAR(after.entries[0].met, kSavedAt + after.entries[0].time - *timerStart, 2 * kStep);
    // Only the gates after the save are passed again, at the same moments, and the race ends with
    // the duration of the run that was not interrupted.
    std::vector<std::string> later;
    for (const RaceLog::Entry &e : before.entries)
      if (e.kind == Kind::Pass && e.time > kSavedAt) later.push_back(e.name);
    ASSERT_FALSE(later.empty());
    EXPECT_EQ(after.PassNames(), later);
    for (const std::string &gate : later)
      EXPECT_NEAR(*after.PassTime(gate) + kSavedAt, *before.PassTime(gate), 2 * kStep);
    EXPECT_EQ(after.Count(Kind::TimerStart), 0);
    ASSERT_TRUE(after.Complete()) << Sample(after.text);
    EXPECT_NEAR(after.duration, before.duration, 2 * kStep);
    EXPECT_NEAR(after.distance, before.distance, 1e-6);
  }
}

TEST_F(RaceRunTest, TwoVesselsRaceAtOnceEachWithItsOwnLog) {
  Fly("BEGIN_SHIPS\n" + Racer("FAST", 190.0) + Racer("SLOW", 160.0, 0.001) + "END_SHIPS\n" +
          EastwardPlan("FAST", 190.0) + EastwardPlan("SLOW", 160.0, 0.001) + "BEGIN_EVENTS\n" +
          OpenAndLoad("FAST", 0.5, "sprint") + OpenAndLoad("SLOW", 1.0, "sprint") +
          "  2.0 KEY FAST Left S\n  2.0 KEY SLOW Left S\n  110 QUIT\nEND_EVENTS\n",
      "--render renders");
  const std::vector<RaceLog> logs = Logs();
  ASSERT_EQ(logs.size(), 2u);  // both started in one frame, so within one second: two names all the same
  for (const auto &[vessel, speed] : {std::pair{"FAST", 190.0}, std::pair{"SLOW", 160.0}}) {
    SCOPED_TRACE(vessel);
    const RaceLog log = LogOf(logs, vessel);
    EXPECT_DOUBLE_EQ(log.started, 2.0);
    EXPECT_THAT(log.PassNames(), ElementsAre("Start Gate", "Mid Pylon"));
    ASSERT_TRUE(log.Complete());
    EXPECT_NEAR(log.duration, kSprintRaceDistance / speed, 2 * kStep);
    ExpectSamplesEverySecond(log);
    EXPECT_THAT(Lines(Render(std::string("end-") + vessel + "-Left")),
                ElementsAreArray(ResultsLines(log, "checkpoints/sprint.chkpt")));
  }
}

TEST_F(RaceRunTest, ASecondVesselsTrackReplacesTheMarkersWhileTheFirstRaceRunsOn) {
  Fly("BEGIN_SHIPS\n" + Racer("R-1", 180.0) +
          "HOPPER:DeltaGlider\n  STATUS Landed Earth\n  POS 1.0 0.99\nEND\n"
          "END_SHIPS\n" +
          EastwardPlan("R-1", 180.0) + "BEGIN_EVENTS\n" + OpenAndLoad("R-1", 0.5, "sprint") + "  1.0 KEY R-1 Left S\n" +
          OpenAndLoad("HOPPER", 20.0, "hop") + "  25.0 RENDER after-hop\n  110 QUIT\nEND_EVENTS\n",
      "--render renders --world world.json");
  // The first race keeps its own course and finishes it.
  const RaceLog log = LogOf(Logs(), "R-1");
  EXPECT_THAT(log.PassNames(), ElementsAre("Start Gate", "Mid Pylon"));
  EXPECT_TRUE(log.Complete());
  EXPECT_THAT(Lines(Render("after-hop-R-1-Left")), ::testing::Contains(HasSubstr("Checkpoint Count :  3")));
  EXPECT_THAT(Lines(Render("after-hop-HOPPER-Left")), ::testing::Contains(HasSubstr("Checkpoint Count :  2")));

  // The world holds the markers of the second track only.
  const std::string world = dir_.Read("world.json");
  const std::regex vessel(
      "\"name\": \"([^\"]*)\",\\s*\"class\": \"([^\"]*)\",\\s*\"body\": \"[^\"]*\",\\s*\"status\": \"([a-z]+)\","
      "\\s*\"lon\": (-?[0-9.e+-]+),\\s*\"lat\": (-?[0-9.e+-]+)");
  std::vector<std::string> markers;
  for (std::sregex_iterator it(world.begin(), world.end(), vessel), end; it != end; ++it) {
    const std::smatch &v = *it;
    if (!std::string(v[2]).starts_with("MERX_")) continue;
    markers.push_back(std::string(v[1]) + " " + std::string(v[3]) +
                      Format(" %.4f %.4f", std::stod(v[4]), std::stod(v[5])));
  }
  EXPECT_THAT(markers, ElementsAre("MERX_Start landed 1.0000 1.0000", "MERX_Finish landed 1.0100 1.0000"));
}

// Two racers; one is deleted mid-race and a new vessel of the same name opens the instrument.
std::string DeletionScenario() {
  return "BEGIN_SHIPS\n" + Racer("GONE", 190.0) + Racer("STAYS", 170.0, 0.001) + "END_SHIPS\n" +
         EastwardPlan("GONE", 190.0) + EastwardPlan("STAYS", 170.0, 0.001) + "BEGIN_EVENTS\n" +
         OpenAndLoad("GONE", 0.5, "sprint") + OpenAndLoad("STAYS", 1.0, "sprint") +
         "  2.0 KEY GONE Left S\n  2.0 KEY STAYS Left S\n"
         "  40.0 DELETE GONE\n"
         "  45.0 CREATE GONE:DeltaGlider Flying Earth 0.02 0.0 90 1000 190\n"
         "  46.0 OPEN GONE Left Vantrel MFD\n"
         "  47.0 RENDER after\n"
         "  110 QUIT\nEND_EVENTS\n";
}

TEST_F(RaceRunTest, DeletingARacingVesselDropsItsRecordWithEitherDeletion) {
  std::map<std::string, std::string> staysLog;
  for (const char *deletion : {"deferred", "immediate"}) {
    SCOPED_TRACE(deletion);
    const std::string rootName = std::string("sim-") + deletion;
    InitRoot(rootName);
    dir_.Write(rootName + "/checkpoints/sprint.chkpt", kSprintTrack);
    const std::string renders = std::string("renders-") + deletion;
    Fly(DeletionScenario(), "--render " + renders + " --deletion " + deletion, rootName);
    const std::vector<RaceLog> logs = Logs(rootName);
    ASSERT_EQ(logs.size(), 2u);
    // The deleted racer's log ends where its vessel went; the other race goes on to the finish.
    const RaceLog gone = LogOf(logs, "GONE"), stays = LogOf(logs, "STAYS");
    EXPECT_THAT(gone.PassNames(), ElementsAre("Start Gate"));
    EXPECT_FALSE(gone.Complete());
    EXPECT_LE(gone.SampleTimes().back(), 40.0 + 1e-6);
    EXPECT_THAT(stays.PassNames(), ElementsAre("Start Gate", "Mid Pylon"));
    EXPECT_TRUE(stays.Complete());
    staysLog[deletion] = WithoutStamp(stays);
    // A new vessel of the same name gets a record of its own, not the dropped one.
    EXPECT_THAT(dir_.Read(renders + "/after-GONE-Left.trace"),
                ::testing::MatchesRegex("TEXT 56 12 #[0-9a-f]{6} \"Load a checkpoint\"\n"));
    EXPECT_THAT(dir_.Read(renders + "/end-STAYS-Left.trace"), HasSubstr("Race Time:   "));
  }
  EXPECT_EQ(staysLog["deferred"], staysLog["immediate"]);
}

TEST_F(RaceRunTest, TheDemoWritesTheSameLogsWithImmediateDeletion) {
  InitRoot("sim-immediate");
  ASSERT_EQ(Sim("--root sim").code, 0);
  ASSERT_EQ(Sim("--root sim-immediate --deletion immediate").code, 0);
  const std::vector<RaceLog> deferred = Logs("sim"), immediate = Logs("sim-immediate");
  ASSERT_EQ(deferred.size(), 2u);
  ASSERT_EQ(immediate.size(), 2u);
  for (const char *vessel : {"GL-01", "GL-02"}) {
    const RaceLog a = LogOf(deferred, vessel), b = LogOf(immediate, vessel);
    EXPECT_TRUE(a.Complete()) << vessel;
    EXPECT_EQ(WithoutStamp(a), WithoutStamp(b)) << vessel;
  }
}

TEST_F(RaceRunTest, EveryBundledScenarioFliesItsCourseToTheFinish) {
  int flown = 0;
  for (const fs::directory_entry &e : fs::directory_iterator(root_ / "Scenarios" / "Vantrel")) {
    if (e.path().extension() != ".scn") continue;
    SCOPED_TRACE(e.path().filename().string());
    ++flown;
    const std::string logs = "sim/checkpoints/logs";
    fs::remove_all(dir_.Path() / logs);
    fs::create_directories(dir_.Path() / logs);
    const SimResult r = Sim(Quote(e.path().string()) + " --root sim");
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.err, "") << "no warnings";
    const std::vector<RaceLog> raced = Logs();
    ASSERT_FALSE(raced.empty());
    for (const RaceLog &log : raced) {
      // Every checkpoint but the finish is logged as passed, and then the finish completes the race.
      const std::string track = vtest::ReadFile(root_ / "checkpoints" / log.track);
      std::smatch count;
      ASSERT_TRUE(std::regex_search(track, count, std::regex("CheckpointCount = ([0-9]+)"))) << log.track;
      EXPECT_EQ(log.PassNames().size() + 1, std::stoul(count[1])) << log.vessel;
      EXPECT_TRUE(log.Complete()) << log.vessel;
    }
  }
  EXPECT_GE(flown, 3);
}

TEST_F(RaceRunTest, TheDemosLogShowsInABrowserWithItsHeadingsAndSamples) {
  const std::optional<fs::path> chromium = vtest::FindChromium();
  if (!chromium) GTEST_SKIP() << "chromium is not on PATH and VANTREL_CHROMIUM is not set";
  ASSERT_EQ(Sim("--root sim").code, 0);
  const RaceLog log = LogOf(Logs(), "GL-01");
  ASSERT_TRUE(log.Complete());
  fs::copy_file(log.file, dir_.Path() / "race.html");

  auto browse = [&](const std::string &what, const std::string &output) {
    return vtest::Browse(*chromium, what, dir_.Path() / "race.html", dir_.Path() / output,
                         dir_.Path() / ("profile-" + output));
  };
  ASSERT_EQ(browse("--dump-dom", "dom.html"), 0);
  const std::string dom = dir_.Read("dom.html");
  EXPECT_THAT(dom, HasSubstr("<h1>habana.chkpt</h1>"));
  EXPECT_THAT(dom, HasSubstr("<h1><center><b>Race started: 2.500000 with GL-01 (DeltaGlider) </b></center></h1>"));
  for (const std::string &gate : log.PassNames())
    EXPECT_THAT(dom, HasSubstr("<h2><center><b>" + gate + " passed at ")) << gate;
  EXPECT_THAT(dom, HasSubstr("<h1><center><b>Race Complete</b></center></h1>"));
  // Every sample is there as a paragraph of its own.
  const std::regex sample("<p><b>Simulation Time: [0-9.]+s</b><br>Mass     : [0-9.]+ kg<br>");
  const auto samples = std::distance(std::sregex_iterator(dom.begin(), dom.end(), sample), std::sregex_iterator());
  EXPECT_EQ(static_cast<std::size_t>(samples), log.SampleTimes().size());

  // It also paints: a screenshot of the window's size.
  ASSERT_EQ(browse("--window-size=800,1200 --screenshot=" + Quote((dir_.Path() / "race.png").string()), "shot.txt"), 0);
  const std::string png = dir_.Read("race.png");
  ASSERT_GT(png.size(), 24u);
  EXPECT_EQ(png.substr(1, 3), "PNG");
  const auto be32 = [&](std::size_t at) {
    return (static_cast<unsigned char>(png[at]) << 24) | (static_cast<unsigned char>(png[at + 1]) << 16) |
           (static_cast<unsigned char>(png[at + 2]) << 8) | static_cast<unsigned char>(png[at + 3]);
  };
  EXPECT_EQ(be32(16), 800u);
  EXPECT_EQ(be32(20), 1200u);
}

}  // namespace
