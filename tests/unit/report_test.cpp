// The race report on logs written by real runs of vantrel-sim: the race times it derives against
// what the run itself showed and logged, places and gaps between runs, races continued from a
// save, logs cut short or damaged, the CSV, JSON and HTML forms, and the best-times file.
#include <gmock/gmock.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e/sim_command.h"
#include "tests/support/drawn_text.h"
#include "tests/support/watchdog.h"
#include "tools/race_log_reader.h"
#include "tools/race_report.h"

namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::Not;
using vtest::Format;
using vtest::SimResult;
using vtools::Report;
using RaceRun = vtools::Run;

constexpr double kStep = 0.02;  // the command's default frame step [s]
constexpr const char *kDemo = "Scenarios/Vantrel/Habana Sprint.scn";
const std::vector<std::string> kDemoGates = {"Habana Gate",  "Morro Castle",    "Cojimar Pass", "Playas Low Pass",
                                             "Jibacoa Turn", "Escaleras Climb", "Finish"};

// Three gates 0.05 degrees apart along the equator at 1000 m, radius 500 m.
constexpr const char *kSprintTrack =
    "CheckpointCount = 3\n"
    "Checkpoint_1_Name = Start Gate\nCheckpoint_1_Lon = 0.0\nCheckpoint_1_Lat = 0.0\nCheckpoint_1_Alt = 1000\n"
    "Checkpoint_1_AltThresh = 300\nCheckpoint_1_Radius = 500\n"
    "Checkpoint_2_Name = Mid & <Pylon>\nCheckpoint_2_Lon = 0.05\nCheckpoint_2_Lat = 0.0\nCheckpoint_2_Alt = 1000\n"
    "Checkpoint_2_AltThresh = 300\nCheckpoint_2_Radius = 500\n"
    "Checkpoint_3_Name = Finish Line\nCheckpoint_3_Lon = 0.10\nCheckpoint_3_Lat = 0.0\nCheckpoint_3_Alt = 1000\n"
    "Checkpoint_3_AltThresh = 300\nCheckpoint_3_Radius = 500\n";
constexpr double kEarthRadius = 6.37101e6;                               // [m]
constexpr double kLeg = 0.05 * 3.14159265358979 / 180.0 * kEarthRadius;  // gate to gate [m]

std::string Racer(const std::string &name, double speed, double lat) {
  return name + ":DeltaGlider\n  STATUS Flying Earth\n  POS -0.05 " + Format("%.4f", lat) +
         "\n  HEADING 90\n  ALT 1000\n  AIRSPEED " + Format("%.1f", speed) + "\nEND\n";
}
std::string Plan(const std::string &name, double speed, double lat) {
  return "BEGIN_FLIGHTPLAN " + name + "\n  WAYPOINT 0.15 " + Format("%.4f", lat) + " 1000 " + Format("%.1f", speed) +
         "\nEND_FLIGHTPLAN\n";
}
std::string Arm(const std::string &name, double t) {
  return Format("  %.2f OPEN %s Left Vantrel MFD\n", t, name.c_str()) +
         Format("  %.2f KEY %s Left L\n", t + 0.1, name.c_str()) + Format("  %.2f INPUT sprint\n", t + 0.2) +
         Format("  %.2f KEY %s Left S\n", t + 0.4, name.c_str());
}

// The race time the race page showed at the end of the run, from its render.
double ShownRaceTime(const std::string &trace) {
  static const std::regex line("\"Race Time:   ([0-9.]+)s\"");
  std::smatch m;
  return std::regex_search(trace, m, line) ? std::stod(m[1]) : NAN;
}

class ReportTest : public vtest::SimCommandTest {
 protected:
  void SetUp() override { root_ = InitRoot("sim"); }

  // Every log of the root not in `before`, by file name.
  std::vector<std::string> Logs(const std::vector<std::string> &before = {}) const {
    std::vector<std::string> files;
    for (const fs::directory_entry &e : fs::directory_iterator(root_ / "checkpoints" / "logs"))
      if (std::find(before.begin(), before.end(), e.path().string()) == before.end())
        files.push_back(e.path().string());
    std::sort(files.begin(), files.end());
    return files;
  }

  static Report ReportOf(const std::vector<std::string> &files) {
    std::vector<vtools::RaceLogData> logs;
    for (const std::string &f : files) logs.push_back(vtools::ReadRaceLog(f));
    return vtools::MakeReport(std::move(logs));
  }

  void FlyDemo(const std::string &extraEvents = "") {
    std::string demo = vtest::ReadFile(root_ / kDemo);
    demo.insert(demo.find("END_EVENTS"), extraEvents);
    dir_.Write("sim/Scenarios/test.scn", demo);
    const SimResult r = Sim("test --root sim --render renders");
    ASSERT_EQ(r.code, 0) << r.err;
  }

  fs::path root_;
};

// Every split and sample of a finished run agrees with the race time the run logged.
void ExpectConsistent(const RaceRun &r) {
  SCOPED_TRACE(r.log.vessel);
  ASSERT_TRUE(std::isfinite(r.timerStart));
  int checked = 0;
  for (const vtools::LogSample &s : r.log.samples)
    if (s.met > 0.0) {
      EXPECT_NEAR(s.simTime - r.timerStart, s.met, 1e-5) << s.simTime;
      ++checked;
    }
  EXPECT_GT(checked, 10);
  ASSERT_FALSE(r.splits.empty());
  double legs = r.splits.front().raceTime;
  for (std::size_t i = 1; i < r.splits.size(); ++i) {
    EXPECT_GT(r.splits[i].raceTime, r.splits[i - 1].raceTime);
    EXPECT_NEAR(r.splits[i].legTime, r.splits[i].raceTime - r.splits[i - 1].raceTime, 1e-9);
    legs += r.splits[i].legTime;
  }
  EXPECT_NEAR(legs, r.raceTime, 1e-6);
  EXPECT_DOUBLE_EQ(r.splits.back().raceTime, r.log.duration);
  EXPECT_TRUE(r.log.problems.empty()) << r.log.problems.front();
  EXPECT_TRUE(r.notes.empty()) << r.notes.front();
}

TEST_F(ReportTest, TheDemosRunsGetTheRaceTimesTheRunShowedWithPlacesAndGaps) {
  FlyDemo();
  const Report report = ReportOf(Logs());
  ASSERT_EQ(report.courses.size(), 1u);
  const vtools::Course &c = report.courses[0];
  EXPECT_EQ(c.track, "habana.chkpt");
  ASSERT_EQ(c.runs.size(), 2u);
  const RaceRun &gl01 = c.runs[0], &gl02 = c.runs[1];
  EXPECT_EQ(gl01.log.vessel, "GL-01");
  EXPECT_EQ(gl02.log.vessel, "GL-02");
  for (const RaceRun *r : {&gl01, &gl02}) {
    ExpectConsistent(*r);
    std::vector<std::string> names;
    for (const vtools::Split &s : r->splits) names.push_back(s.name);
    EXPECT_THAT(names, ElementsAreArray(kDemoGates));
    EXPECT_EQ(r->splits.back().number, 7);
    EXPECT_TRUE(r->splits.back().finish);
    EXPECT_TRUE(r->finished);
    // What the race page showed at the end.
    EXPECT_NEAR(r->raceTime, ShownRaceTime(dir_.Read("renders/end-" + r->log.vessel + "-Left.trace")), 0.005);
    // The demo's flight plans keep between 190 and 280 m/s.
    for (std::size_t i = 1; i < r->splits.size(); ++i) {
      EXPECT_GE(r->splits[i].legAirspeed, 190.0) << i;
      EXPECT_LE(r->splits[i].legAirspeed, 280.0) << i;
    }
  }
  // GL-01 armed: its timer starts at the gate. GL-02 started by itself, 10 s back, and its gate is
  // recorded a frame later.
  EXPECT_FALSE(gl01.log.automaticStart);
  EXPECT_DOUBLE_EQ(gl01.splits[0].raceTime, 0.0);
  EXPECT_TRUE(gl02.log.automaticStart);
  EXPECT_NEAR(gl02.splits[0].raceTime, 10.0 + kStep, 1e-6);

  EXPECT_EQ(gl01.place, 1);
  EXPECT_EQ(gl02.place, 2);
  EXPECT_DOUBLE_EQ(gl01.behind, 0.0);
  EXPECT_NEAR(gl02.behind, gl02.raceTime - gl01.raceTime, 1e-9);
  for (std::size_t i = 0; i < gl02.splits.size(); ++i) {
    EXPECT_DOUBLE_EQ(gl01.splits[i].behind, 0.0);
    EXPECT_NEAR(gl02.splits[i].behind, gl02.splits[i].raceTime - gl01.splits[i].raceTime, 1e-9);
  }
}

TEST_F(ReportTest, SplitsOfASprintAtKnownSpeedsMatchTheGeometry) {
  dir_.Write("sim/checkpoints/sprint.chkpt", kSprintTrack);
  dir_.Write("sim/Scenarios/test.scn", "BEGIN_SHIPS\n" + Racer("FAST", 200.0, 0.0) + Racer("SLOW", 160.0, 0.001) +
                                           "END_SHIPS\n" + Plan("FAST", 200.0, 0.0) + Plan("SLOW", 160.0, 0.001) +
                                           "BEGIN_EVENTS\n" + Arm("FAST", 0.5) + Arm("SLOW", 1.0) +
                                           "  120 QUIT\nEND_EVENTS\n");
  ASSERT_EQ(Sim("test --root sim").code, 0);
  const Report report = ReportOf(Logs());
  ASSERT_EQ(report.courses.size(), 1u);
  const std::vector<RaceRun> &runs = report.courses[0].runs;
  ASSERT_EQ(runs.size(), 2u);
  ASSERT_EQ(runs[0].log.vessel, "FAST");
  ASSERT_EQ(runs[1].log.vessel, "SLOW");
  for (const RaceRun &r : runs) {
    SCOPED_TRACE(r.log.vessel);
    const double speed = r.log.vessel == "FAST" ? 200.0 : 160.0;
    ExpectConsistent(r);
    ASSERT_EQ(r.splits.size(), 3u);
    // Names come back as the track has them, whatever the log's escaping made of them.
    EXPECT_EQ(r.splits[1].name, "Mid & <Pylon>");
    // Each pass comes at the first frame within 500 m of a gate: the legs are the gates' spacing.
    EXPECT_NEAR(r.splits[1].legTime, kLeg / speed, 2 * kStep);
    EXPECT_NEAR(r.splits[2].legTime, kLeg / speed, 2 * kStep);
    EXPECT_NEAR(r.splits[1].legAirspeed, speed, 1e-6);
    EXPECT_NEAR(r.raceTime, 2 * kLeg / speed, 2 * kStep);
  }
  EXPECT_NEAR(runs[1].behind, 2 * kLeg / 160.0 - 2 * kLeg / 200.0, 2 * kStep);
  EXPECT_NEAR(runs[1].splits[1].behind, kLeg / 160.0 - kLeg / 200.0, 2 * kStep);
}

TEST_F(ReportTest, ARaceContinuedFromASaveGetsItsRaceTimeFromTheSamples) {
  FlyDemo("  150.0 SAVE Scenarios/mid-race.scn\n");
  const std::vector<std::string> first = Logs();
  const Report whole = ReportOf(first);
  ASSERT_EQ(Sim("mid-race --root sim").code, 0);
  const Report rest = ReportOf(Logs(first));
  ASSERT_EQ(rest.courses.size(), 1u);
  ASSERT_EQ(rest.courses[0].runs.size(), 2u);
  for (const RaceRun &after : rest.courses[0].runs) {
    SCOPED_TRACE(after.log.vessel);
    const RaceRun &before = *std::find_if(whole.courses[0].runs.begin(), whole.courses[0].runs.end(),
                                          [&](const RaceRun &r) { return r.log.vessel == after.log.vessel; });
    EXPECT_TRUE(after.resumed);
    ExpectConsistent(after);
    // The continued log starts at the save, time 0 of the saved scenario.
    EXPECT_NEAR(after.timerStart, before.timerStart - 150.0, 2 * kStep);
    EXPECT_NEAR(after.raceTime, before.raceTime, 2 * kStep);
    ASSERT_LT(after.splits.size(), before.splits.size());
    // The gates after the save at the race times of the run that was not interrupted.
    const std::size_t skipped = before.splits.size() - after.splits.size();
    for (std::size_t i = 0; i < after.splits.size(); ++i) {
      EXPECT_EQ(after.splits[i].name, before.splits[skipped + i].name);
      EXPECT_EQ(after.splits[i].number, 0) << "the log does not say which checkpoint it resumed at";
      EXPECT_NEAR(after.splits[i].raceTime, before.splits[skipped + i].raceTime, 2 * kStep);
    }
  }
}

// Damage done to a real log, and what reading it must make of it.
TEST_F(ReportTest, LogsCutShortOrDamagedAreReadAsFarAsTheyGoAndSayWhere) {
  FlyDemo();
  const std::vector<std::string> files = Logs();
  const std::string text = vtest::ReadFile(files[1]);  // GL-02: an automatic start
  const vtools::RaceLogData full = vtools::ParseRaceLog(text);
  ASSERT_TRUE(full.complete);
  const std::size_t firstSample = text.find("<p><b>Simulation Time:");
  const std::size_t thirdPass = [&] {
    std::size_t at = 0;
    for (int i = 0; i < 3; ++i) at = text.find(" passed at ", at + 1);
    return text.find("</p>", at) + 4;
  }();
  const std::size_t lastPass = text.rfind(" passed at ");

  struct Case {
    const char *what;
    std::string text;
    bool header, finished;
    std::size_t passes;
    const char *problem;  // the first problem, "" for none
  };
  const std::vector<Case> cases = {
      {"empty", "", false, false, 0, "no race log header"},
      {"not a log", "<html><body>hello</body></html>", false, false, 0, "no race log header"},
      {"cut in the header", text.substr(0, 60), false, false, 0, "the log ends inside its header"},
      {"cut inside the first sample", text.substr(0, firstSample + 70), true, false, 0,
       "the log ends inside a telemetry sample"},
      {"cut after the third gate", text.substr(0, thirdPass), true, false, 3, ""},
      {"cut inside a pass", text.substr(0, thirdPass - 20), true, false, 2, "the log ends inside a fragment"},
      {"cut in the completion block", text.substr(0, text.size() - 12), true, false, 6,
       "the log ends inside the completion block"},
      {"text between fragments", text.substr(0, thirdPass) + "<p>noise</p>garbage" + text.substr(thirdPass), true, true,
       6, "text that is not a race log fragment"},
      {"a sample with a field missing",
       std::regex_replace(text.substr(0, thirdPass), std::regex("Mass     : [0-9.]+ kg<br/>"), "",
                          std::regex_constants::format_first_only) +
           text.substr(thirdPass),
       true, true, 6, "a telemetry sample that is not whole"},
      {"text after the completion", text + "<p>more</p>", true, true, 6, "text after the completion block"},
      {"a NUL byte in a name", text.substr(0, lastPass) + std::string(1, '\0') + text.substr(lastPass), true, true, 5,
       "text that is not a race log fragment"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    const vtools::RaceLogData log = vtools::ParseRaceLog(c.text);
    EXPECT_EQ(log.header, c.header);
    EXPECT_EQ(log.complete, c.finished);
    EXPECT_EQ(log.passes.size(), c.passes);
    if (*c.problem) {
      ASSERT_FALSE(log.problems.empty());
      EXPECT_THAT(log.problems.front(), HasSubstr(c.problem));
    } else {
      EXPECT_THAT(log.problems, ::testing::IsEmpty());
    }
    // Whatever the damage, the report of it is made and says where the run stopped.
    const Report report = vtools::MakeReport({log});
    std::ostringstream out;
    vtools::WriteText(report, out);
    vtools::WriteHtml(report, out);
    vtools::WriteJson(report, out);
    if (c.header && !c.finished) {
      EXPECT_THAT(out.str(), HasSubstr(c.passes ? "stopped after " : "did not pass"));
    }
  }

  // Every cut gives a prefix of the whole log's passes and samples.
  for (std::size_t cut = 0; cut < text.size(); cut += 97) {
    const vtools::RaceLogData log = vtools::ParseRaceLog(std::string_view(text).substr(0, cut));
    ASSERT_LE(log.passes.size(), full.passes.size()) << cut;
    for (std::size_t i = 0; i < log.passes.size(); ++i) EXPECT_EQ(log.passes[i].name, full.passes[i].name) << cut;
    ASSERT_LE(log.samples.size(), full.samples.size()) << cut;
    if (!log.samples.empty()) {
      EXPECT_DOUBLE_EQ(log.samples.back().met, full.samples[log.samples.size() - 1].met);
    }
  }
}

TEST(RaceLogReader, ReadsNamesAndNumbersAsThePlugInWritesThem) {
  const std::string log =
      "<center><b><h1>a&amp;b.chkpt</h1></b></center><center><b>4-25-2006 13-5-9</b></center>"
      "<p><h1><center><b>Race started: 2.500000 with Ship (Big) (Glider) </b></center></h1></p>"
      "<p><b><h2><center>Timer started at 3.000000 seconds</center></h2></b></p>"
      "<p><b><h2><center>Gate passed at 1 passed at 4.000000 seconds</center></h2></b></p>"
      "<p><b><h1><center>Race Complete</center></h1></b></p>Total Distance:  0.000000 km <br/>"
      "Average vel   :  -nan km/h <br/>Duration      :  0.000000 s <br/>";
  const vtools::RaceLogData l = vtools::ParseRaceLog(log);
  EXPECT_THAT(l.problems, ::testing::IsEmpty());
  EXPECT_EQ(l.track, "a&b.chkpt");
  EXPECT_EQ(l.vessel, "Ship (Big)");
  EXPECT_EQ(l.vesselClass, "Glider");
  ASSERT_EQ(l.passes.size(), 1u);
  EXPECT_EQ(l.passes[0].name, "Gate passed at 1");
  EXPECT_TRUE(l.complete);
  EXPECT_TRUE(std::isnan(l.average));
  // A vessel without a class is logged with a single space.
  const vtools::RaceLogData none = vtools::ParseRaceLog(
      "<center><b><h1>t</h1></b></center><center><b>s</b></center>"
      "<p><h1><center><b>Race started: 0.000000 with X ( ) </b></center></h1></p>");
  EXPECT_TRUE(none.header);
  EXPECT_EQ(none.vesselClass, "");
}

TEST_F(ReportTest, CsvJsonAndThePageCarryEverySplit) {
  FlyDemo();
  const Report report = ReportOf(Logs());
  std::ostringstream csv, json, html, text;
  vtools::WriteCsv(report, csv);
  vtools::WriteJson(report, json);
  vtools::WriteHtml(report, html);
  vtools::WriteText(report, text);

  // One CSV row per split after the header.
  std::vector<std::string> rows;
  for (std::istringstream in(csv.str()); std::getline(in, rows.emplace_back());) {
  }
  rows.pop_back();
  ASSERT_EQ(rows.size(), 1u + 2 * kDemoGates.size());
  EXPECT_THAT(rows[0], ::testing::StartsWith("course,log,vessel,class,finished,place,race_time,"));
  EXPECT_THAT(rows[7], HasSubstr(",GL-01,DeltaGlider,1,1,"));
  EXPECT_THAT(rows[7], HasSubstr(",7,Finish,"));

  const nlohmann::json doc = nlohmann::json::parse(json.str());
  ASSERT_EQ(doc["courses"].size(), 1u);
  const nlohmann::json &runs = doc["courses"][0]["runs"];
  ASSERT_EQ(runs.size(), 2u);
  for (std::size_t i = 0; i < 2; ++i) {
    const RaceRun &r = report.courses[0].runs[i];
    EXPECT_EQ(runs[i]["vessel"], r.log.vessel);
    EXPECT_EQ(runs[i]["place"], r.place);
    EXPECT_DOUBLE_EQ(runs[i]["race_time"].get<double>(), r.raceTime);
    ASSERT_EQ(runs[i]["splits"].size(), r.splits.size());
    EXPECT_EQ(runs[i]["splits"][0]["leg_time"], nullptr);
    EXPECT_DOUBLE_EQ(runs[i]["splits"][3]["race_time"].get<double>(), r.splits[3].raceTime);
  }

  // The page: a map and three plots with a line per run, every gate in the table, no script.
  const std::string page = html.str();
  const auto count = [&](const std::string &what) {
    std::size_t n = 0;
    for (std::size_t at = page.find(what); at != std::string::npos; at = page.find(what, at + 1)) ++n;
    return n;
  };
  EXPECT_EQ(count("<svg "), 4u) << "the map, altitude, airspeed and the gap to the leader";
  EXPECT_EQ(count("<polyline "), 4u * 2);
  EXPECT_EQ(count("<tr>"), 3u);
  for (const std::string &gate : kDemoGates) EXPECT_THAT(page, HasSubstr(gate));
  EXPECT_THAT(page, Not(HasSubstr("<script")));

  EXPECT_THAT(text.str(), HasSubstr("Course habana.chkpt: 2 runs, 2 finished\n"));
  EXPECT_THAT(text.str(), ::testing::ContainsRegex("\n +1 +[0-9.]+ +0.00  GL-01 \\(DeltaGlider\\)"));
}

// A run's summary takes the course its check read, unless the file changed since.
TEST_F(ReportTest, ACourseKeptIsReadAgainOnlyWhenItsFileChanged) {
  const std::string track = dir_.Write("sim/checkpoints/sprint.chkpt", kSprintTrack).string();
  vtools::ReadCourses courses;
  EXPECT_EQ(courses.Read(track)->size(), 3u) << "nothing kept: the file is read";
  courses.Keep(track, {vtools::CourseGate{"Kept", 1.0, 2.0}});
  const auto kept = courses.Read((root_ / "checkpoints" / "." / "sprint.chkpt").string());
  ASSERT_TRUE(kept);
  ASSERT_EQ(kept->size(), 1u) << "the same file by another path";
  EXPECT_EQ(kept->front().name, "Kept");
  dir_.Write("sim/checkpoints/sprint.chkpt", std::string(kSprintTrack) + "; changed\n");
  const auto read = courses.Read(track);
  ASSERT_TRUE(read);
  ASSERT_EQ(read->size(), 3u);
  EXPECT_EQ(read->front().name, "Start Gate");
  dir_.Write("sim/checkpoints/sprint.chkpt", "no course");
  EXPECT_FALSE(courses.Read(track)) << "a course no longer there is not taken from what was kept";
}

TEST_F(ReportTest, TheCourseNamesTheFinishAndTellsWhyARunStopped) {
  // FAST flies the sprint; HIGH passes the start gate, then climbs out of the band before the
  // pylon and never passes it.
  dir_.Write("sim/checkpoints/sprint.chkpt", kSprintTrack);
  dir_.Write("sim/Scenarios/test.scn",
             "BEGIN_SHIPS\n" + Racer("FAST", 200.0, 0.0) + Racer("HIGH", 200.0, 0.001) + "END_SHIPS\n" +
                 Plan("FAST", 200.0, 0.0) +
                 "BEGIN_FLIGHTPLAN HIGH\n  WAYPOINT 0.0 0.001 1000 200\n  WAYPOINT 0.05 0.001 1600 200\n"
                 "  WAYPOINT 0.15 0.001 1600 200\nEND_FLIGHTPLAN\n"
                 "BEGIN_EVENTS\n" +
                 Arm("FAST", 0.5) + Arm("HIGH", 1.0) + "  120 QUIT\nEND_EVENTS\n");
  ASSERT_EQ(Sim("test --root sim").code, 0);
  const std::string track = (root_ / "checkpoints" / "sprint.chkpt").string();
  const simhost::Result<std::vector<vtools::CourseGate>> read = vtools::ReadCourseGates(track);
  ASSERT_TRUE(read);
  const std::vector<vtools::CourseGate> &gates = *read;

  Report report = ReportOf(Logs());
  ASSERT_EQ(report.courses.size(), 1u);
  vtools::Course &c = report.courses[0];
  vtools::AttachCourse(c, track, gates, 1.0e6, "a body of 1000 km");
  EXPECT_THAT(c.notes, ::testing::IsEmpty());
  ASSERT_EQ(c.runs.size(), 2u);
  const RaceRun &fast = c.runs[0], &high = c.runs[1];
  ASSERT_EQ(fast.log.vessel, "FAST");
  EXPECT_EQ(fast.splits.back().name, "Finish Line") << "the course's own name, which no log gives";
  // The radius from the length FAST's log gave, not the one named.
  EXPECT_NEAR(c.bodyRadius, kEarthRadius, 5.0);

  ASSERT_FALSE(high.finished);
  EXPECT_EQ(high.stop.next, 2);
  EXPECT_EQ(high.stop.nextName, "Mid & <Pylon>");
  EXPECT_LT(high.stop.closest, 500.0) << "inside the radius, once a second at 200 m/s";
  EXPECT_THAT(high.stop.failed, ::testing::MatchesRegex("above the band \\(1[3-6][0-9][0-9] m, band 700 to 1300 m\\)"));
  EXPECT_DOUBLE_EQ(high.stop.simTime, high.log.samples.back().simTime);
  EXPECT_THAT(vtools::StopReason(high),
              ::testing::StartsWith("stopped after Start Gate (checkpoint 1), the log ends at "));
  EXPECT_THAT(vtools::StopReason(high), HasSubstr("; before checkpoint 2, Mid & <Pylon>: closest "));

  // The page: both runs in the legend by their logs' stamps, the bands of the three checkpoints
  // FAST reached, the course dashed on the map, HIGH's end marked on the map and every plot.
  std::ostringstream html;
  vtools::WriteHtml(report, html);
  const std::string page = html.str();
  const auto count = [&](const std::string &what) {
    std::size_t n = 0;
    for (std::size_t at = page.find(what); at != std::string::npos; at = page.find(what, at + 1)) ++n;
    return n;
  };
  EXPECT_EQ(count("<ul class=\"legend\">"), 1u);
  // Logs started within one second: the second's name, and so its stamp on the page, ends in "_2".
  EXPECT_THAT(page, HasSubstr("<small class=\"stamp\">" + fast.log.stamp + "</small>"));
  EXPECT_THAT(page, HasSubstr("<small class=\"stamp\">" + high.log.stamp +
                              (high.log.stamp == fast.log.stamp ? "_2" : "") + "</small>"));
  EXPECT_EQ(count("<g class=\"band\">"), 3u);
  EXPECT_EQ(count("<g class=\"limit\">"), 0u) << "the sprint has no speed limits";
  EXPECT_EQ(count("<g class=\"stop\""), 4u);
  EXPECT_EQ(count("stroke-dasharray=\"4 4\""), 1u);
  EXPECT_THAT(page, HasSubstr("Mid &amp; &lt;Pylon&gt;: band 700 to 1300 m"));
  EXPECT_THAT(page, HasSubstr("3 Finish Line"));

  // A course that is not the one raced is not taken: the logs passed another checkpoint 2.
  Report other = ReportOf(Logs());
  std::vector<vtools::CourseGate> renamed = gates;
  renamed[1].name = "Other";
  vtools::AttachCourse(other.courses[0], track, renamed, kEarthRadius, "Earth");
  EXPECT_TRUE(other.courses[0].gates.empty());
  ASSERT_EQ(other.courses[0].notes.size(), 1u);
  EXPECT_THAT(other.courses[0].notes[0],
              ::testing::MatchesRegex(".* is not the one raced: its checkpoint 2 is \"Other\", but .*\\.html passed "
                                      "\"Mid & <Pylon>\" there"));
  EXPECT_EQ(other.courses[0].runs[0].splits.back().name, "Finish");
  EXPECT_EQ(other.courses[0].runs[1].stop.next, 0) << "without the course, not known";
}

TEST_F(ReportTest, BestTimesKeepTheFastestRunPerCourseAndClass) {
  FlyDemo();
  const std::vector<std::string> files = Logs();
  const fs::path best = root_ / "checkpoints" / "logs" / "best.json";
  std::vector<std::string> messages;

  // The slower run first: it sets the best, then the faster one beats it, then nothing changes.
  const Report slow = ReportOf({files[1]}), fast = ReportOf({files[0]}), both = ReportOf(files);
  ASSERT_EQ(slow.courses[0].runs[0].log.vessel, "GL-02");
  const auto ok = [](const simhost::Result<> &r) {
    return r ? ::testing::AssertionSuccess() : ::testing::AssertionFailure() << r.problem().Text();
  };
  ASSERT_TRUE(ok(vtools::UpdateBestTimes(slow, best.string(), messages)));
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_THAT(messages[0], HasSubstr("New best on habana.chkpt in a DeltaGlider: "));
  ASSERT_TRUE(ok(vtools::UpdateBestTimes(fast, best.string(), messages)));
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_THAT(messages[1], HasSubstr("by GL-01 (was "));
  const std::string kept = vtest::ReadFile(best);
  ASSERT_TRUE(ok(vtools::UpdateBestTimes(both, best.string(), messages)));
  EXPECT_EQ(messages.size(), 2u);
  EXPECT_EQ(vtest::ReadFile(best), kept);
  const nlohmann::json doc = nlohmann::json::parse(kept);
  ASSERT_EQ(doc["best"].size(), 1u);
  EXPECT_EQ(doc["best"][0]["vessel"], "GL-01");
  EXPECT_DOUBLE_EQ(doc["best"][0]["race_time"].get<double>(), fast.courses[0].runs[0].raceTime);

  // A file that is not ours is never overwritten; no temporary file is left behind.
  vtest::ScratchDir other;
  const fs::path foreign = other.Write("best.json", "{\"best\": [{\"track\": 1}]}");
  const simhost::Result<> refused = vtools::UpdateBestTimes(both, foreign.string(), messages);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.problem().file, foreign.string());
  EXPECT_THAT(refused.problem().message, HasSubstr("not a file of best times"));
  EXPECT_EQ(other.Read("best.json"), "{\"best\": [{\"track\": 1}]}");
  for (const fs::path &folder : {best.parent_path(), other.Path()})
    for (const fs::directory_entry &e : fs::directory_iterator(folder))
      EXPECT_THAT(e.path().filename().string(), Not(HasSubstr(".tmp"))) << e.path();
  // A folder that cannot be written to leaves no file and says so.
  const simhost::Result<> unwritten =
      vtools::UpdateBestTimes(both, (other.Path() / "missing" / "best.json").string(), messages);
  ASSERT_FALSE(unwritten);
  EXPECT_THAT(unwritten.problem().Text(), HasSubstr("cannot write"));
}

// A log as the plug-in writes it: timer started at 0, the passes at their times, then the finish.
std::string LogText(const std::string &track, const std::string &vessel, const std::string &vesselClass,
                    const std::vector<std::pair<std::string, double>> &passes, double duration) {
  std::string text =
      "<center><b><h1>" + track + "</h1></b></center><center><b>4-25-2006 13-5-9</b></center>" +
      "<p><h1><center><b>Race started: 0.000000 with " + vessel + " (" + vesselClass +
      ") </b></center></h1></p><p><b><h2><center>Timer started at 0.000000 seconds</center></h2></b></p>";
  for (const auto &[name, t] : passes)
    text += Format("<p><b><h2><center>%s passed at %f seconds</center></h2></b></p>", name.c_str(), t);
  return text + "<p><b><h1><center>Race Complete</center></h1></b></p>Total Distance:  10.000000 km <br/>" +
         Format("Average vel   :  %f km/h <br/>Duration      :  %f s <br/>", 36000.0 / duration, duration);
}

Report ReportOfTexts(const std::vector<std::string> &texts) {
  std::vector<vtools::RaceLogData> logs;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    logs.push_back(vtools::ParseRaceLog(texts[i]));
    logs.back().path = Format("log%zu.html", i);
  }
  return vtools::MakeReport(std::move(logs));
}

// The CSV's fields of one line, quotes taken off.
std::vector<std::string> CsvFields(const std::string &line) {
  std::vector<std::string> fields(1);
  bool quoted = false;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (quoted && c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
      fields.back() += '"';
      ++i;
    } else if (c == '"') {
      quoted = !quoted;
    } else if (c == ',' && !quoted) {
      fields.emplace_back();
    } else {
      fields.back() += c;
    }
  }
  return fields;
}

// Names from logs went into the CSV as they came: a spreadsheet ran "=cmd|'/C calc'!A0" as a formula.
TEST(RaceReportCsv, NamesThatASpreadsheetWouldRunAreNeutralisedAndNumbersStayNumbers) {
  const struct {
    std::string name, field;  // the vessel's name, and its CSV field read back
  } cases[] = {
      {"=cmd|'/C calc'!A0", "'=cmd|'/C calc'!A0"},
      {"@SUM(1)", "'@SUM(1)"},
      {"+1+1", "'+1+1"},
      {"-2+3", "'-2+3"},
      {"\tHidden", "'\tHidden"},
      {"\rHidden", "'\rHidden"},
      {"GL-01", "GL-01"},
      {"A, \"B\"", "A, \"B\""},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    // The slower run is ahead at the gate: its split there is behind by a negative number.
    const Report report = ReportOfTexts({LogText("=t.chkpt", "Best", "@C", {{"=Gate", 50.0}}, 100.0),
                                         LogText("=t.chkpt", c.name, "@C", {{"=Gate", 40.0}}, 110.0)});
    std::ostringstream csv;
    vtools::WriteCsv(report, csv);
    std::vector<std::vector<std::string>> rows;
    for (std::istringstream in(csv.str()); !in.eof();) {
      std::string line;
      if (std::getline(in, line) && !line.empty()) rows.push_back(CsvFields(line));
    }
    ASSERT_GE(rows.size(), 5u);
    const std::vector<std::string> &slower = rows[3];
    ASSERT_EQ(slower.size(), 15u) << csv.str();
    EXPECT_EQ(slower[0], "'=t.chkpt");
    EXPECT_EQ(slower[2], c.field);
    EXPECT_EQ(slower[3], "'@C");
    EXPECT_EQ(slower[9], "'=Gate");
    EXPECT_EQ(slower[14], "-10.000000") << "a number the report formats stays a number";
    EXPECT_EQ(slower[7], "10.000000");
  }
}

// best.json that is not what it should be. Each used to go wrong: a member nested 100,000 deep
// overflowed the stack, a FIFO hung the command, a link planted at the temporary's name took the
// write outside the folder and left best.json a link to it.
TEST(BestTimesFile, AFileThatIsNotOneOfBestTimesIsLeftAloneAndNothingIsWrittenOutside) {
  vtest::Watchdog watchdog;
  const Report report = ReportOfTexts({LogText("t.chkpt", "V", "C", {{"Gate", 1.0}}, 10.0)});
  const std::string outsideText = "{\"best\": []}\n";
  struct Case {
    const char *what;
    std::function<void(const vtest::ScratchDir &dir, const fs::path &best, const fs::path &outside)> plant;
    bool updated;     // the new best was kept
    const char *why;  // in the error, when it was not
  };
  const std::string deep = "{\"best\": [], \"x\": " + std::string(100000, '[') + std::string(100000, ']') + "}";
  const Case cases[] = {
      {"nested deep",
       [&](const vtest::ScratchDir &d, const fs::path &, const fs::path &) { d.Write("logs/best.json", deep); }, false,
       "nested deeper than 32 levels"},
      {"a FIFO",
       [](const vtest::ScratchDir &, const fs::path &b, const fs::path &) { ASSERT_TRUE(vtest::MakeFifo(b)); }, false,
       "not a regular file"},
      {"a folder", [](const vtest::ScratchDir &, const fs::path &b, const fs::path &) { fs::create_directories(b); },
       false, "is a folder"},
      {"too large",
       [](const vtest::ScratchDir &d, const fs::path &b, const fs::path &) {
         d.Write("logs/best.json", "{}");
         fs::resize_file(b, (std::uintmax_t{64} << 20) + 1);
       },
       false, "larger than 64 MiB"},
      {"a link", [](const vtest::ScratchDir &, const fs::path &b, const fs::path &o) { fs::create_symlink(o, b); },
       false, "is a link"},
      {"a link at the temporary's name",
       [](const vtest::ScratchDir &, const fs::path &b, const fs::path &o) {
         fs::create_symlink(o, b.parent_path() / (".best.json." + std::to_string(::getpid()) + ".tmp"));
       },
       true, ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    vtest::ScratchDir dir;
    const fs::path best = dir.Path() / "logs" / "best.json", outside = dir.Write("outside.json", outsideText);
    fs::create_directories(best.parent_path());
    c.plant(dir, best, outside);
    const fs::file_type before = fs::symlink_status(best).type();
    std::vector<std::string> messages;
    const simhost::Result<> updated = vtools::UpdateBestTimes(report, best.string(), messages);
    const std::string error = updated ? "" : updated.problem().Text();
    EXPECT_EQ(updated.ok(), c.updated) << error;
    EXPECT_EQ(dir.Read("outside.json"), outsideText);
    if (c.updated) {
      EXPECT_EQ(fs::symlink_status(best).type(), fs::file_type::regular);
      EXPECT_EQ(nlohmann::json::parse(vtest::ReadFile(best))["best"][0]["vessel"], "V");
    } else {
      EXPECT_THAT(error, HasSubstr(c.why));
      EXPECT_THAT(error, HasSubstr(best.string()));
      EXPECT_EQ(fs::symlink_status(best).type(), before) << "left as it was";
    }
  }
}

// Courses are told apart by their track's name in any letter case, in the order first seen.
TEST(RaceReportCourses, LogsOfOneTrackInAnyCaseMakeOneCourse) {
  const Report report =
      ReportOfTexts({LogText("b.chkpt", "V1", "C", {}, 30.0), LogText("A.chkpt", "V2", "C", {}, 20.0),
                     LogText("B.CHKPT", "V3", "C", {}, 10.0), LogText("a.chkpt", "V4", "C", {}, 40.0)});
  ASSERT_EQ(report.courses.size(), 2u);
  EXPECT_EQ(report.courses[0].track, "b.chkpt");
  EXPECT_EQ(report.courses[1].track, "A.chkpt");
  ASSERT_EQ(report.courses[0].runs.size(), 2u);
  EXPECT_EQ(report.courses[0].runs[0].log.vessel, "V3");
  EXPECT_EQ(report.courses[1].runs[1].log.vessel, "V4");
}

}  // namespace
