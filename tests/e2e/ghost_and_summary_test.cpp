// What vantrel-sim adds around a race: a ghost flying an earlier run's log beside the racer, the
// end-of-run summary per racer, and the renders index (also in a headless browser).
#include <gmock/gmock.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "tests/e2e/sim_command.h"
#include "tests/support/browser.h"
#include "tests/support/drawn_text.h"

namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;
using vtest::Format;
using vtest::Quote;
using vtest::SimResult;

constexpr double kEarthRadius = 6.37101e6;  // [m]
constexpr double kRadPerDeg = 3.14159265358979 / 180.0;

// Three gates along the equator at 1000 m (band 700 to 1300 m), 500 m radius; the finish caps
// the speed at 250 m/s.
constexpr const char *kSprintTrack =
    "CheckpointCount = 3\n"
    "Checkpoint_1_Name = Start Gate\nCheckpoint_1_Lon = 0.0\nCheckpoint_1_Alt = 1000\n"
    "Checkpoint_1_AltThresh = 300\nCheckpoint_1_Radius = 500\n"
    "Checkpoint_2_Name = Mid Pylon\nCheckpoint_2_Lon = 0.05\nCheckpoint_2_Alt = 1000\n"
    "Checkpoint_2_AltThresh = 300\nCheckpoint_2_Radius = 500\n"
    "Checkpoint_3_Name = Finish Line\nCheckpoint_3_Lon = 0.10\nCheckpoint_3_Alt = 1000\n"
    "Checkpoint_3_AltThresh = 300\nCheckpoint_3_Radius = 500\nCheckpoint_3_MaxSpeed = 250\n";

// A glider at 1000 m 0.05 degrees west of the start gate that opens the instrument, loads the
// sprint, arms the race and flies the plan's waypoints ("lon lat alt speed" each).
std::string Racer(const std::string &name, double speed, const std::vector<std::string> &waypoints,
                  const std::string &more = "") {
  std::string s = "BEGIN_FOCUS\n  Ship " + name + "\nEND_FOCUS\nBEGIN_SHIPS\n" + name +
                  ":DeltaGlider\n  STATUS Flying Earth\n  POS -0.05 0\n  HEADING 90\n  ALT 1000\n  AIRSPEED " +
                  Format("%.1f", speed) + "\nEND\nEND_SHIPS\nBEGIN_FLIGHTPLAN " + name + "\n  START 1\n";
  for (const std::string &w : waypoints) s += "  WAYPOINT " + w + "\n";
  s += "END_FLIGHTPLAN\nBEGIN_EVENTS\n  0.2 OPEN " + name + " Left Vantrel MFD\n  0.3 KEY " + name +
       " Left L\n  0.4 INPUT sprint\n  0.5 KEY " + name + " Left S\n" + more + "END_EVENTS\n";
  return s;
}

std::string Straight(double speed) { return Format("0.2 0 1000 %.1f", speed); }

class GhostAndSummaryTest : public vtest::SimCommandTest {
 protected:
  void SetUp() override {
    InitRoot("sim");
    dir_.Write("sim/checkpoints/sprint.chkpt", kSprintTrack);
  }

  SimResult Fly(const std::string &scenario, const std::string &options = "") {
    dir_.Write("sim/Scenarios/test.scn", scenario);
    return Sim("test --root sim " + options);
  }

  // The race logs of the root, newest last by name.
  std::vector<fs::path> Logs() const {
    std::vector<fs::path> out;
    for (const fs::directory_entry &e : fs::directory_iterator(dir_.Path() / "sim" / "checkpoints" / "logs"))
      out.push_back(e.path());
    std::sort(out.begin(), out.end());
    return out;
  }

  // A vessel of the --world dump.
  nlohmann::json Vessel(const std::string &file, const std::string &name) const {
    const nlohmann::json world = nlohmann::json::parse(dir_.Read(file));
    for (const nlohmann::json &v : world["vessels"])
      if (v["name"] == name) return v;
    ADD_FAILURE() << "no vessel " << name << " in " << file;
    return {};
  }

  // A first race flown at `speed`, its log moved to checkpoints/logs/first.html.
  std::string FirstRun(double speed) {
    const SimResult r = Fly(Racer("GL-01", speed, {Straight(speed)}), "--until 100");
    EXPECT_EQ(r.code, 0) << r.err;
    const std::vector<fs::path> logs = Logs();
    EXPECT_EQ(logs.size(), 1u);
    if (logs.empty()) return "";
    fs::rename(logs[0], dir_.Path() / "sim/checkpoints/logs/first.html");
    return "checkpoints/logs/first.html";
  }
};

// Longitude [deg] of a flight east along the equator, from the distance flown [m].
double EastBy(double lon, double metres) { return lon + metres / kEarthRadius / kRadPerDeg; }

TEST_F(GhostAndSummaryTest, AGhostStandsAtTheStartThenFliesTheRecordedRaceInStepWithTheRacer) {
  const std::string log = FirstRun(180.0);
  const std::string ghost = "BEGIN_GHOST Ghost\n  LOG " + log + "\n  RACER GL-01\nEND_GHOST\n";
  // The new run is faster. Its timer starts 500 m short of the gate, after 26 s.
  const double passLon = EastBy(0.0, -500.0);
  const double waiting = 20.0;
  for (double t : {waiting, 40.0, 60.0}) {
    SCOPED_TRACE(t);
    const SimResult r = Fly(Racer("GL-01", 200.0, {Straight(200.0)}) + ghost, Format("--until %.2f --world w.json", t));
    ASSERT_EQ(r.code, 0) << r.err;
    const nlohmann::json g = Vessel("w.json", "Ghost"), racer = Vessel("w.json", "GL-01");
    EXPECT_EQ(g["class"], "DeltaGlider");
    EXPECT_NEAR(g["alt"].get<double>(), 1000.0, 1e-6);
    if (t == waiting) {
      // Where the recorded race's timer started, standing still.
      EXPECT_NEAR(g["lon"].get<double>(), passLon, 20.0 / kEarthRadius / kRadPerDeg);
      EXPECT_EQ(g["airspeed"].get<double>(), 0.0);
      continue;
    }
    // At the same race time the ghost has flown 180/200 of the racer's way from the gate.
    const double racerFlown = (racer["lon"].get<double>() - passLon) * kRadPerDeg * kEarthRadius;
    const double ghostFlown = (g["lon"].get<double>() - passLon) * kRadPerDeg * kEarthRadius;
    EXPECT_NEAR(ghostFlown, racerFlown * 180.0 / 200.0, 10.0);
    EXPECT_NEAR(g["airspeed"].get<double>(), 180.0, 1e-6);
    EXPECT_NEAR(g["heading"].get<double>(), 90.0, 1e-3);
  }
  // Only the racer raced: one more log, and it is the racer's.
  EXPECT_EQ(Logs().size(), 4u);
}

TEST_F(GhostAndSummaryTest, TheGhostIsAContestantAndComesBackFromASave) {
  const std::string log = FirstRun(180.0);
  const std::string scenario = Racer("GL-01", 200.0, {Straight(200.0)},
                                     "  20 KEY GL-01 Left P\n  20.1 KEY GL-01 Left RBRACKET\n  21 RENDER target\n") +
                               "BEGIN_GHOST Ghost\n  LOG " + log + "\n  RACER GL-01\nEND_GHOST\n";
  const SimResult r = Fly(scenario, "--until 30 --render renders --save after.scn");
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_THAT(dir_.Read("renders/target-GL-01-Left.trace"), HasSubstr("Ghost"));
  // The save keeps the ghost as a ghost, never as a ship, and flies on from it.
  const std::string saved = dir_.Read("after.scn");
  EXPECT_THAT(saved, HasSubstr("BEGIN_GHOST Ghost\n  LOG " + log + "\n  RACER GL-01\nEND_GHOST\n"));
  EXPECT_THAT(saved, Not(HasSubstr("Ghost:")));
  const SimResult again = Sim("after.scn --root sim --until 5 --world w.json");
  ASSERT_EQ(again.code, 0) << again.err;
  // The racer's race goes on with its race time, so the ghost flies on at once, 200/180 behind.
  const nlohmann::json g = Vessel("w.json", "Ghost");
  EXPECT_NEAR(g["airspeed"].get<double>(), 180.0, 1e-6);
}

TEST_F(GhostAndSummaryTest, RunGhostRacesTheFocusVesselWithTheLogGivenOnTheCommandLine) {
  const std::string log = FirstRun(180.0);
  const SimResult r = Fly(Racer("GL-01", 180.0, {Straight(180.0)}),
                          "--until 40 --world w.json --ghost " + Quote((dir_.Path() / "sim" / log).string()));
  ASSERT_EQ(r.code, 0) << r.err;
  // The same flight again: the ghost is where the racer is.
  const nlohmann::json g = Vessel("w.json", "Ghost"), racer = Vessel("w.json", "GL-01");
  EXPECT_NEAR(g["lon"].get<double>(), racer["lon"].get<double>(), 5.0 / kEarthRadius / kRadPerDeg);

  const SimResult missing = Fly(Racer("GL-01", 180.0, {Straight(180.0)}), "--ghost nowhere.html");
  EXPECT_EQ(missing.code, 1);
  EXPECT_THAT(missing.err, HasSubstr("option --ghost: "));
  EXPECT_EQ(Sim("--root sim --png").code, 2);
}

TEST_F(GhostAndSummaryTest, GhostSectionsThatCannotFlyAreRefusedWithTheirLine) {
  const std::string log = FirstRun(180.0);
  dir_.Write("sim/checkpoints/logs/empty.html", "");
  struct Case {
    std::string section, message;
  };
  const std::vector<Case> cases = {
      {"BEGIN_GHOST G\n  RACER GL-01\nEND_GHOST\n", "a ghost needs a LOG line"},
      {"BEGIN_GHOST G\n  LOG " + log + "\nEND_GHOST\n", "a ghost needs a RACER line"},
      {"BEGIN_GHOST G\n  LOG ../first.html\n  RACER GL-01\nEND_GHOST\n", "a path with \"..\""},
      {"BEGIN_GHOST G\n  LOG /etc/passwd\n  RACER GL-01\nEND_GHOST\n", "an absolute path"},
      {"BEGIN_GHOST G\n  LOG checkpoints/logs/empty.html\n  RACER GL-01\nEND_GHOST\n", "race log"},
      {"BEGIN_GHOST G\n  LOG " + log + "\n  RACER GL-09\nEND_GHOST\n", "races unknown ship GL-09"},
      {"BEGIN_GHOST GL-01\n  LOG " + log + "\n  RACER GL-01\nEND_GHOST\n", "has the name of the ship"},
      {"BEGIN_GHOST G\n  LOG " + log + "\n  RACER GL-01\n  SPEED 3\nEND_GHOST\n", "unknown item 'SPEED'"},
      {"BEGIN_GHOST G\n  LOG " + log +
           "\n  RACER GL-01\nEND_GHOST\nBEGIN_EVENTS\n  1 OPEN G Left Vantrel MFD\n"
           "END_EVENTS\n",
       "ghost G has no displays"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.section);
    const SimResult r = Fly(Racer("GL-01", 180.0, {Straight(180.0)}) + c.section);
    EXPECT_EQ(r.code, 1);
    EXPECT_THAT(r.err, HasSubstr("test.scn:"));
    EXPECT_THAT(r.err, HasSubstr(c.message));
  }
}

TEST_F(GhostAndSummaryTest, TheSummarySaysWhichCheckpointWasMissedAndWhichTestFailedThere) {
  struct Case {
    const char *what;
    std::vector<std::string> waypoints;
    double speed;
    std::string summary;
  };
  const std::vector<Case> cases = {
      {"finished", {Straight(200.0)}, 200.0, "GL-01 (sprint.chkpt): finished in "},
      {"over the pylon",
       {"0.02 0 1000 200", "0.04 0 1600 200", "0.2 0 1600 200"},
       200.0,
       "GL-01 (sprint.chkpt): stopped before checkpoint 2 of 3, \"Mid Pylon\" (1 passed): closest 0 m along the "
       "surface at "},
      {"under the pylon",
       {"0.02 0 1000 200", "0.04 0 600 200", "0.2 0 600 200"},
       200.0,
       "below the band (600 m, band 700 to 1300 m)"},
      {"beside the pylon", {"0.02 0 1000 200", "0.05 0.01 1000 200", "0.2 0.01 1000 200"}, 200.0, "radius (500 m, "},
      {"too fast at the finish",
       {Straight(280.0)},
       280.0,
       "stopped before checkpoint 3 of 3, \"Finish Line\" (2 passed)"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    const SimResult r = Fly(Racer("GL-01", c.speed, c.waypoints), "--until 150");
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_THAT(r.out, HasSubstr("Racers:\n  "));
    EXPECT_THAT(r.out, HasSubstr(c.summary));
  }
  // Which test failed, and where: above the band right over the pylon, too fast at the finish.
  EXPECT_THAT(Fly(Racer("GL-01", 200.0, cases[1].waypoints), "--until 150").out,
              HasSubstr("failed there: above the band (1600 m, band 700 to 1300 m)"));
  EXPECT_THAT(Fly(Racer("GL-01", 280.0, cases[4].waypoints), "--until 150").out,
              HasSubstr("failed there: speed (280.0 m/s, limit 250 m/s)"));
}

TEST_F(GhostAndSummaryTest, TheSummaryOfTheDemoHasTheTimesOfItsLogs) {
  const SimResult r = Sim("--root sim");
  ASSERT_EQ(r.code, 0) << r.err;
  // The race times the logs give, to the hundredth.
  for (const fs::path &log : Logs()) {
    const std::string text = vtest::ReadFile(log);
    std::smatch vessel, duration, average;
    ASSERT_TRUE(std::regex_search(text, vessel, std::regex("with ([^ ]+) \\(")));
    ASSERT_TRUE(std::regex_search(text, duration, std::regex("Duration      :  ([0-9.]+) s")));
    ASSERT_TRUE(std::regex_search(text, average, std::regex("Average vel   :  ([0-9.]+) km/h")));
    EXPECT_THAT(r.out, HasSubstr(Format("  %s (habana.chkpt): finished in %.2f s, average %.1f km/h\n",
                                        vessel[1].str().c_str(), std::stod(duration[1]), std::stod(average[1]))));
  }
}

TEST_F(GhostAndSummaryTest, TheRendersIndexShowsEveryRenderInTimeOrderAndFitsTheWindow) {
  if (vtest::UnderWine()) GTEST_SKIP() << "--png runs rsvg-convert, which is a Linux program here";
  const SimResult r = Sim("--root sim --render renders --png");
  ASSERT_EQ(r.code, 0) << r.err;
  const std::string index = dir_.Read("renders/index.html");
  // Every picture it shows is there, as SVG with its PNG beside it.
  const std::regex img("<img src=\"([^\"]+)\"");
  std::vector<std::string> pictures;
  for (std::sregex_iterator it(index.begin(), index.end(), img), end; it != end; ++it) pictures.push_back((*it)[1]);
  ASSERT_FALSE(pictures.empty());
  for (std::string p : pictures) {
    for (std::size_t at; (at = p.find("%20")) != std::string::npos;) p.replace(at, 3, " ");
    EXPECT_TRUE(fs::is_regular_file(dir_.Path() / "renders" / p)) << p;
    EXPECT_TRUE(fs::is_regular_file(dir_.Path() / "renders" / (p.substr(0, p.size() - 4) + ".png"))) << p;
  }
  // Sections in time order, the race page's labels beside the buttons.
  std::vector<double> times;
  const std::regex heading("&middot; ([0-9.]+) s</h2>");
  for (std::sregex_iterator it(index.begin(), index.end(), heading), end; it != end; ++it)
    times.push_back(std::stod((*it)[1]));
  EXPECT_TRUE(std::is_sorted(times.begin(), times.end()));
  EXPECT_EQ(times.size(), 11u);
  EXPECT_THAT(index, HasSubstr("<span class=\"label\">TOG</span>"));
  EXPECT_THAT(index, HasSubstr("Right: nothing open"));

  const std::optional<fs::path> chromium = vtest::FindChromium();
  if (!chromium) GTEST_SKIP() << "chromium is not on PATH and VANTREL_CHROMIUM is not set";
  // The page as it is, with a script that reports broken pictures and any overflow of the window.
  std::string probe = index;
  probe.insert(
      probe.rfind("</body>"),
      "<script>window.addEventListener('load', () => {"
      " const broken = [...document.images].filter(i => !i.complete || i.naturalWidth === 0).length;"
      " const wide = document.documentElement.scrollWidth > window.innerWidth;"
      " const out = [...document.querySelectorAll('.label')].filter(l => l.scrollWidth > l.clientWidth + 1).length;"
      " document.title = 'images ' + document.images.length + ' broken ' + broken + ' overflow ' + wide +"
      " ' cut ' + out; });</script>");
  dir_.Write("renders/probe.html", probe);
  auto browse = [&](const std::string &what, const std::string &page, const std::string &output) {
    return vtest::Browse(*chromium, what, dir_.Path() / "renders" / page, dir_.Path() / output,
                         dir_.Path() / ("profile-" + output));
  };
  for (int width : {1400, 800, 480}) {
    SCOPED_TRACE(width);
    const std::string dom = Format("dom-%d.html", width);
    ASSERT_EQ(browse(Format("--window-size=%d,900 --dump-dom", width), "probe.html", dom), 0);
    EXPECT_THAT(dir_.Read(dom),
                HasSubstr(Format("<title>images %zu broken 0 overflow false cut 0</title>", pictures.size())));
  }
  const std::string shot = "--window-size=1200,1600 --screenshot=" + Quote((dir_.Path() / "index.png").string());
  ASSERT_EQ(browse(shot, "index.html", "shot.txt"), 0);
  const std::string png = dir_.Read("index.png");
  ASSERT_GT(png.size(), 1000u);
  EXPECT_EQ(png.substr(1, 3), "PNG");
}

}  // namespace
