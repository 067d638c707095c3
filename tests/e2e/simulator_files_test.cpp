// Races through vantrel-sim on files in the simulator's own formats: a recorded flight judged
// against its own samples, and the instrument racing among the simulator's kinds of ships and
// displays.
#include <gmock/gmock.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <numbers>
#include <regex>
#include <string>
#include <vector>

#include "simhost/catalogue.h"
#include "simhost/orbit.h"
#include "tests/e2e/sim_command.h"
#include "tests/support/drawn_text.h"

namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using vtest::Format;
using vtest::SimResult;

constexpr double kR = 6.37101e6;  // Earth's mean radius [m]
constexpr double kStep = 0.02;    // the command's frame step [s]
constexpr double kDeg = std::numbers::pi / 180.0;

// A start gate on the equator, a pylon 0.05 degrees east, the finish 0.1 degrees east; 1000 m
// with 300 m either way, 500 m radius, speed limits at the gate and the finish.
constexpr const char *kTrack =
    "CheckpointCount = 3\n"
    "Checkpoint_1_Name = Start Gate\nCheckpoint_1_Lon = 0.0\nCheckpoint_1_Lat = 0.0\nCheckpoint_1_Alt = 1000\n"
    "Checkpoint_1_AltThresh = 300\nCheckpoint_1_Radius = 500\nCheckpoint_1_MaxSpeed = 200\n"
    "Checkpoint_2_Name = Mid Pylon\nCheckpoint_2_Lon = 0.05\nCheckpoint_2_Lat = 0.0\nCheckpoint_2_Alt = 1000\n"
    "Checkpoint_2_AltThresh = 300\nCheckpoint_2_Radius = 500\n"
    "Checkpoint_3_Name = Finish Line\nCheckpoint_3_Lon = 0.10\nCheckpoint_3_Lat = 0.0\nCheckpoint_3_Alt = 1000\n"
    "Checkpoint_3_AltThresh = 300\nCheckpoint_3_Radius = 500\nCheckpoint_3_MaxSpeed = 205\n";

struct Gate {
  double lon, lat, alt, band, radius, maxSpeed;  // [deg], [deg], [m], [m], [m], [m/s] (0: none)
};
const Gate kGates[] = {
    {0.0, 0.0, 1000, 300, 500, 200}, {0.05, 0.0, 1000, 300, 500, 0}, {0.1, 0.0, 1000, 300, 500, 205}};

// What a race log says: the pass times of the checkpoints, the finish as the timer's start plus
// the race's duration.
std::vector<double> PassTimes(const std::string &log) {
  std::vector<double> out;
  static const std::regex pass("passed at ([0-9.]+) seconds");
  for (std::sregex_iterator it(log.begin(), log.end(), pass), end; it != end; ++it) out.push_back(std::stod((*it)[1]));
  std::smatch m;
  static const std::regex timer("Timer started at ([0-9.]+) seconds"), duration("Duration      :  ([0-9.]+) s");
  if (std::regex_search(log, m, timer)) {
    const double start = std::stod(m[1]);
    if (std::regex_search(log, m, duration)) out.push_back(start + std::stod(m[1]));
  }
  return out;
}

// A flight east along the equator, weaving in height, speed and latitude, as closed forms.
struct Trajectory {
  double Radius(double t) const { return kR + 1000 + 200 * std::sin(t / 12); }
  double DRadius(double t) const { return 200 / 12.0 * std::cos(t / 12); }
  double Lon(double t) const { return -0.05 * kDeg + 182.0 / kR * t + 160.0 / kR * std::sin(t / 15); }
  double DLon(double t) const { return 182.0 / kR + 160.0 / kR / 15 * std::cos(t / 15); }
  double Lat(double t) const { return 3e-5 * std::sin(t / 25); }
  double DLat(double t) const { return 3e-5 / 25 * std::cos(t / 25); }
};

struct Sample {
  double t, r, lon, lat, dr, dlon, dlat;
};

// Samples at irregular times, as the recorder writes them.
std::vector<Sample> Record(const Trajectory &f, double until) {
  const double steps[] = {0.3, 2.7, 1.1, 3.9, 0.05, 1.6, 0.8};
  std::vector<Sample> out;
  double t = 0.004;
  for (std::size_t k = 0; t <= until; t += steps[k++ % 7])
    out.push_back({t, f.Radius(t), f.Lon(t), f.Lat(t), f.DRadius(t), f.DLon(t), f.DLat(t)});
  return out;
}

std::string PosFile(const std::vector<Sample> &samples, double startMjd) {
  std::string out = Format("STARTMJD %.7f\nREF Earth\nFRM EQUATORIAL\nCRD POLAR\n", startMjd);
  for (std::size_t i = 0; i < samples.size(); ++i) {
    const Sample &s = samples[i];
    // The header comes again mid-file, as the recorder writes it when something changes.
    if (i == samples.size() / 2) out += "REF Earth\nFRM EQUATORIAL\nCRD POLAR\n";
    out += Format("%.10g %.12g %.12g %.12g %.10g %.10g %.10g\n", s.t, s.r, s.lon, s.lat, s.dr, s.dlon, s.dlat);
  }
  return out;
}

// The judge: the race's rule applied frame by frame to the cubic Hermite curve through the
// samples; a checkpoint counts at the first frame inside its radius and band and under its limit.
std::vector<double> Judge(const std::vector<Sample> &s, double until) {
  std::vector<double> passes;
  std::size_t gate = 0, seg = 0;
  for (long k = 0; k * kStep <= until && gate < std::size(kGates); ++k) {
    const double t = k * kStep;
    if (t < s.front().t || t > s.back().t) continue;
    while (seg + 2 < s.size() && s[seg + 1].t <= t) ++seg;
    const Sample &a = s[seg], &b = s[seg + 1];
    const double h = b.t - a.t, u = (t - a.t) / h;
    const double h00 = 2 * u * u * u - 3 * u * u + 1, h10 = u * u * u - 2 * u * u + u, h01 = -2 * u * u * u + 3 * u * u,
                 h11 = u * u * u - u * u;
    const double d00 = (6 * u * u - 6 * u) / h, d10 = 3 * u * u - 4 * u + 1, d01 = -d00, d11 = 3 * u * u - 2 * u;
    auto at = [&](double y0, double m0, double y1, double m1) {
      return h00 * y0 + h10 * h * m0 + h01 * y1 + h11 * h * m1;
    };
    auto rate = [&](double y0, double m0, double y1, double m1) { return d00 * y0 + d10 * m0 + d01 * y1 + d11 * m1; };
    const double r = at(a.r, a.dr, b.r, b.dr), lon = at(a.lon, a.dlon, b.lon, b.dlon),
                 lat = at(a.lat, a.dlat, b.lat, b.dlat);
    const double vr = rate(a.r, a.dr, b.r, b.dr), ve = r * std::cos(lat) * rate(a.lon, a.dlon, b.lon, b.dlon),
                 vn = r * rate(a.lat, a.dlat, b.lat, b.dlat);
    const Gate &g = kGates[gate];
    const double c =
        std::sin(lat) * std::sin(g.lat * kDeg) + std::cos(lat) * std::cos(g.lat * kDeg) * std::cos(g.lon * kDeg - lon);
    const double d = kR * std::acos(std::clamp(c, -1.0, 1.0)), alt = r - kR;
    const double speed = std::sqrt(vr * vr + ve * ve + vn * vn);
    if (d <= g.radius && alt > g.alt - g.band && alt < g.alt + g.band && (g.maxSpeed == 0 || speed <= g.maxSpeed)) {
      passes.push_back(t);
      ++gate;
    }
  }
  return passes;
}

class SimulatorFilesTest : public vtest::SimCommandTest {
 protected:
  void SetUp() override {
    InitRoot("sim");
    dir_.Write("sim/checkpoints/sprint.chkpt", kTrack);
  }
  std::vector<std::string> Logs() const {
    std::vector<std::string> out;
    for (const fs::directory_entry &e : fs::directory_iterator(dir_.Path() / "sim" / "checkpoints" / "logs"))
      out.push_back(vtest::ReadFile(e.path()));
    return out;
  }

  // Flies the scenario, saves it at the end and flies the save: what went wrong, or nothing.
  std::string FlySaveAndFlyAgain(const fs::path &scenario, const std::string &saved, SimResult *first = nullptr) {
    const SimResult r = Sim("run " + vtest::Quote(scenario.string()) + " --root sim --until 2 -q --save " + saved);
    if (first) *first = r;
    if (r.code != 0) return "exit " + std::to_string(r.code) + ": " + r.err;
    const SimResult again = Sim("run " + saved + " --root sim --until 2 -q");
    if (again.code != 0) return "its save, exit " + std::to_string(again.code) + ": " + again.err;
    return {};
  }
};

// The simulator's stock files: the folder VANTREL_SIMULATOR_FILES names, else
// shared/simulator-files beside the source folder or above it; empty when there is none.
fs::path SimulatorFiles() {
  if (const char *named = std::getenv("VANTREL_SIMULATOR_FILES"); named && *named) return named;
  fs::path dir = VANTREL_SOURCE_DIR;
  for (int up = 0; up < 4 && dir.has_parent_path() && dir != dir.parent_path(); ++up) {
    dir = dir.parent_path();
    if (fs::is_directory(dir / "shared" / "simulator-files" / "Scenarios")) return dir / "shared" / "simulator-files";
  }
  return {};
}

const char kArm[] =
    "BEGIN_EVENTS\n  0.5 OPEN %s Left Vantrel MFD\n  0.6 KEY %s Left L\n  0.7 INPUT sprint\n"
    "  1.0 KEY %s Left S\n  %s\n  %.1f QUIT\nEND_EVENTS\n";

TEST_F(SimulatorFilesTest, ARecordedFlightPassesTheCourseWhenItsSamplesSay) {
  const std::vector<Sample> samples = Record(Trajectory{}, 110.0);
  const std::vector<double> expected = Judge(samples, 115.0);
  ASSERT_EQ(expected.size(), 3u) << "the flight must pass every gate";
  dir_.Write("sim/Flights/recorded/REC.pos", PosFile(samples, 55245.75));
  dir_.Write("sim/Scenarios/recorded.scn",
             "BEGIN_ENVIRONMENT\n  System Sol\n  Date MJD 55245.75\nEND_ENVIRONMENT\n"
             "BEGIN_SHIPS\nREC:DeltaGlider\n  STATUS Landed Earth\n  POS -0.05 0\n  FLIGHTDATA\nEND\nEND_SHIPS\n" +
                 Format(kArm, "REC", "REC", "REC", "", 125.0));
  const SimResult r = Sim("recorded --root sim --world world.json");
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.err, "");
  const std::vector<std::string> logs = Logs();
  ASSERT_EQ(logs.size(), 1u);
  const std::vector<double> got = PassTimes(logs[0]);
  ASSERT_EQ(got.size(), expected.size()) << logs[0];
  for (std::size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], expected[i], 1e-6) << "checkpoint " << i;
  // Past the last sample it coasted on: at 125 s it has come down east of the finish.
  const std::string world = dir_.Read("world.json");
  EXPECT_THAT(world, HasSubstr("\"status\": \"landed\""));
}

TEST_F(SimulatorFilesTest, TheInstrumentRacesAmongTheSimulatorsOwnShipsAndDisplays) {
  // The racer in flight as the simulator gives it: 1000 m over (-0.05, 0), 180 m/s due east.
  const simhost::BodySpec &earth = *simhost::FindStockBody("Earth");
  const simhost::StateVector s =
      simhost::FromSurface(simhost::OrientationAt(earth, 55245.75), {-0.05 * kDeg, 0.0, kR + 1000.0, 180.0, 0.0, 0.0});
  const std::string racer =
      Format("  RPOS %.4f %.4f %.4f\n  RVEL %.5f %.5f %.5f\n", s.r.x, s.r.y, s.r.z, s.v.x, s.v.y, s.v.z);
  const std::string plan = "BEGIN_FLIGHTPLAN RACER\n  WAYPOINT 0.15 0 1000 180\nEND_FLIGHTPLAN\n";
  dir_.Write("sim/Scenarios/crowded.scn",
             "BEGIN_HYPERDESC\n<p>A race in a busy sky.</p>\nEND_HYPERDESC\n"
             "BEGIN_ENVIRONMENT\n  System Sol\n  Date MJD 55245.75\nEND_ENVIRONMENT\n"
             "BEGIN_FOCUS\n  Ship RACER\nEND_FOCUS\n"
             "BEGIN_CAMERA\n  TARGET RACER\n  MODE Cockpit\nEND_CAMERA\n"
             "BEGIN_MFD Right\n  TYPE Orbit\n  REF Earth\nEND_MFD\n"
             "BEGIN_MFD 3\n  TYPE Surface\nEND_MFD\n"
             "BEGIN_SHIPS\n"
             "STN:SpaceStation_X\n  STATUS Orbiting Earth\n  ELEMENTS 6778000 0.0005 51.6 30 80 200 55200\n"
             "  DOCKINFO 0:0,TUG\nEND\n"
             "TUG:Tug_Y\n  STATUS Orbiting Earth\n  DOCKINFO 0:0,STN\n  FUEL 0.5\nEND\n"
             "GL-05:DeltaGlider\n  STATUS Landed Earth\n  BASE Habana:3\n  GEAR 1 1.0\n  SKIN RED\nEND\n"
             "HOP:Hopper\n  STATUS Landed Moon\n  BASE Brighton Beach:2\nEND\n"
             "RACER:DeltaGlider\n  STATUS Orbiting Earth\n" +
                 racer + "  NOSECONE 0 0.0000\nEND\nEND_SHIPS\n" + plan +
                 Format(kArm, "RACER", "RACER", "RACER", "50 OPEN GL-05 Left Vantrel MFD", 100.0));
  const SimResult r = Sim("crowded --root sim --render renders --save saved.scn");
  ASSERT_EQ(r.code, 0) << r.err;
  // Classes the folder has no class file for fly as plain vessels, and the run says so at the ship.
  const std::string text = dir_.Read("sim/Scenarios/crowded.scn");
  std::string expected;
  for (const auto &[ship, cls] : {std::pair{"STN", "SpaceStation_X"}, {"TUG", "Tug_Y"}, {"HOP", "Hopper"}}) {
    const std::size_t at = text.find(std::string("\n") + ship + ":" + cls + "\n");
    const long line = std::count(text.begin(), text.begin() + static_cast<long>(at) + 1, '\n') + 1;
    expected += (dir_.Path() / "sim/Scenarios/crowded.scn").string() + ":" + std::to_string(line) + ": warning: ship " +
                ship + " is of class " + cls + ", which has no class file (Config/Vessels/" + cls +
                ".cfg): it flies as a plain vessel\n";
  }
  EXPECT_EQ(r.err, expected);
  const std::vector<std::string> logs = Logs();
  ASSERT_EQ(logs.size(), 1u);
  const std::vector<double> got = PassTimes(logs[0]);
  ASSERT_EQ(got.size(), 3u) << logs[0];

  // The same racer given as the stand-in gives it flies the same race.
  fs::remove_all(dir_.Path() / "sim" / "checkpoints" / "logs");
  fs::create_directories(dir_.Path() / "sim" / "checkpoints" / "logs");
  dir_.Write("sim/Scenarios/plain.scn",
             "BEGIN_SHIPS\nRACER:DeltaGlider\n  STATUS Flying Earth\n  POS -0.05 0\n  HEADING 90\n  ALT 1000\n"
             "  AIRSPEED 180\nEND\nEND_SHIPS\n" +
                 plan + Format(kArm, "RACER", "RACER", "RACER", "", 100.0));
  ASSERT_EQ(Sim("plain --root sim").code, 0);
  const std::vector<double> plain = PassTimes(Logs().at(0));
  ASSERT_EQ(plain.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) EXPECT_NEAR(got[i], plain[i], 1e-6) << "checkpoint " << i;

  // The other displays show their modes' names; the save gives the simulator's lines back.
  EXPECT_EQ(dir_.Read("renders/end-RACER-Right.trace"), "TITLE \"Orbit\"\n");
  EXPECT_THAT(dir_.Read("renders/end-GL-05-Left.trace"), HasSubstr("Load a checkpoint"));
  const std::string saved = dir_.Read("saved.scn");
  for (const char *line :
       {"BEGIN_CAMERA\n  TARGET RACER\n  MODE Cockpit\nEND_CAMERA\n", "BEGIN_MFD 3\n  TYPE Surface\nEND_MFD\n",
        "  BASE Habana:3\n", "  GEAR 1 1.0\n  SKIN RED\n", "  DOCKINFO 0:0,TUG\n", "  FUEL 0.5\n",
        "  BASE Brighton Beach:2\n", "  NOSECONE 0 0.0000\n"})
    EXPECT_THAT(saved, HasSubstr(line));
}

// Scenarios of our own in the shapes that stock and add-on scenarios carry and the stand-in
// does not act on: each flies with what it says about it, and its save gives the lines back.
TEST_F(SimulatorFilesTest, TheShapesTheSimulatorLoadsFlySaveAndFlyAgain) {
  struct Case {
    const char *name;
    std::string text;
    std::vector<std::string> said;  // on standard error, a line's number first
    std::string given;              // back in the save
  };
  const Case cases[] = {
      // A challenge's date, which its script sets.
      {"challenge",
       "BEGIN_HYPERDESC\n<h1>Tug challenge</h1>\nEND_HYPERDESC\nBEGIN_ENVIRONMENT\n  System Sol\n  Date MJD ;\n"
       "  Script Challenges/tug.lua\nEND_ENVIRONMENT\nBEGIN_SHIPS\nGL-01:DeltaGlider\n  STATUS Landed Earth\n"
       "  BASE Habana:1\nEND\nEND_SHIPS\n",
       {"challenge.scn:6: ", "gives no date", "default date"},
       "  System Sol\n  Date MJD ;\n  Script Challenges/tug.lua\nEND_ENVIRONMENT\n"},
      // A class that writes headings with a colon and indents the lines below them.
      {"tug",
       "BEGIN_ENVIRONMENT\n  System Sol\n  Date MJD 51982.5\nEND_ENVIRONMENT\nBEGIN_SHIPS\nTUG-01:Hauler\n"
       "  STATUS Orbiting Earth\n  RPOS 6778000 0 0\n  RVEL 0 0 7668.6\n  INTERNAL: v0.9.35\n  HYDRAULICS:\n"
       "    TANK 1 3000 0.5\n  ELECTRICS:\n    BATTERY 1 0.9\nEND\nEND_SHIPS\n",
       {},
       "  INTERNAL: v0.9.35\n  HYDRAULICS:\n    TANK 1 3000 0.5\n  ELECTRICS:\n    BATTERY 1 0.9\nEND\n"},
      // A focus on a ship the scenario does not have.
      {"lost-focus",
       "BEGIN_FOCUS\n  Ship GL-01\nEND_FOCUS\nBEGIN_SHIPS\nSH-01:ShuttleA\n  STATUS Landed Moon\n"
       "  BASE Brighton Beach:1\nEND\nPB-01:ShuttlePB\n  STATUS Landed Earth\n  BASE Habana:2\nEND\nEND_SHIPS\n"
       "BEGIN_MFD Left\n  TYPE Surface\nEND_MFD\n",
       {"lost-focus.scn:2: ", "GL-01", "SH-01"},
       "BEGIN_FOCUS\n  Ship SH-01\nEND_FOCUS\n"},
      // An add-on's scenario with the blocks of plug-ins that are not here.
      {"addon",
       "BEGIN_DESC\n  An add-on's flight.\nEND_DESC\nBEGIN_SomeTool\n  EnableFullScreenMode 0\nEND\nBEGIN_SHIPS\n"
       "GL-01:DeltaGlider\n  STATUS Landed Earth\n  BASE Habana:1\nEND\nEND_SHIPS\nBEGIN_OtherTool\n  Windows 2\n"
       "END\n",
       {},
       "END_SHIPS\n\nBEGIN_OtherTool\n  Windows 2\nEND\n"},
  };
  for (const Case &c : cases) {
    const fs::path file = dir_.Write(std::string("sim/Scenarios/Shapes/") + c.name + ".scn", c.text);
    SimResult first;
    const std::string saved = std::string(c.name) + "-saved.scn";
    EXPECT_EQ(FlySaveAndFlyAgain(file, saved, &first), "") << c.name;
    for (const std::string &words : c.said) EXPECT_THAT(first.err, HasSubstr(words)) << c.name;
    EXPECT_THAT(dir_.Read(saved), HasSubstr(c.given)) << c.name;
  }
  // The plug-in blocks go back where they were, as they came.
  EXPECT_THAT(dir_.Read("addon-saved.scn"), HasSubstr("END_DESC\n\nBEGIN_SomeTool\n  EnableFullScreenMode 0\nEND\n"));
}

// Every scenario the simulator ships flies, saves and flies again from its save.
TEST_F(SimulatorFilesTest, EveryStockScenarioFliesSavesAndFliesAgain) {
  const fs::path files = SimulatorFiles();
  if (files.empty())
    GTEST_SKIP() << "no simulator files: no shared/simulator-files/Scenarios above the source folder, and "
                    "VANTREL_SIMULATOR_FILES is not set";
  ASSERT_TRUE(fs::is_directory(files / "Scenarios")) << files << " has no Scenarios folder";
  std::vector<fs::path> scenarios;
  for (const fs::directory_entry &e : fs::recursive_directory_iterator(files / "Scenarios")) {
    std::string ext = e.path().extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char ch) { return std::tolower(ch); });
    if (e.is_regular_file() && ext == ".scn") scenarios.push_back(e.path());
  }
  std::sort(scenarios.begin(), scenarios.end());
  ASSERT_FALSE(scenarios.empty()) << files / "Scenarios"
                                  << " holds no scenario";
  std::vector<std::string> failed;
  for (std::size_t i = 0; i < scenarios.size(); ++i) {
    const std::string problem = FlySaveAndFlyAgain(scenarios[i], "stock-" + std::to_string(i) + ".scn");
    if (!problem.empty()) failed.push_back(fs::relative(scenarios[i], files).string() + ": " + problem);
  }
  std::printf("Flew %zu of %zu stock scenarios in %s\n", scenarios.size() - failed.size(), scenarios.size(),
              files.string().c_str());
  EXPECT_THAT(failed, IsEmpty());
}

}  // namespace
