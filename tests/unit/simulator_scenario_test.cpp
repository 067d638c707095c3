// Scenarios in the simulator's own format: every section and ship item read and acted on, the
// lines not acted on given back by a save, orbits and docked vessels moving, bad files refused.
#include <gmock/gmock.h>

#include <cmath>
#include <filesystem>
#include <numbers>
#include <sstream>

#include "simhost/catalogue.h"
#include "simhost/coast_pilots.h"
#include "simhost/scenario.h"
#include "simhost/scenario_paths.h"
#include "simhost/scenario_player.h"
#include "tests/support/test_world.h"

namespace {

using simhost::Problem;
using simhost::Result;
using simhost::Scenario;
using simhost::ScenarioPlayer;
using simhost::Vessel;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

constexpr double kRad = std::numbers::pi / 180.0;

// Everything the simulator writes, around ships of every kind.
const char kFull[] =
    "BEGIN_HYPERDESC\n"                                       // 1
    "<h1>Test flight</h1>\n"                                  // 2
    "<p>A station, its tug and ships on three bodies.</p>\n"  // 3
    "END_HYPERDESC\n"                                         // 4
    "BEGIN_URLDESC\n"                                         // 5
    "  https://example.org/test-flight\n"                     // 6
    "END_URLDESC\n"                                           // 7
    "BEGIN_ENVIRONMENT\n"                                     // 8
    "  System Sol\n"                                          // 9
    "  Date JD 2455246.25      ; MJD 55245.75\n"              // 10
    "  Script tests/none.lua\n"                               // 11
    "  Help NoHelp\n"                                         // 12
    "END_ENVIRONMENT\n"                                       // 13
    "BEGIN_FOCUS\n"                                           // 14
    "  Ship GL-05\n"                                          // 15
    "END_FOCUS\n"                                             // 16
    "BEGIN_CAMERA\n"                                          // 17
    "  TARGET GL-05\n"                                        // 18
    "  MODE Extern\n"                                         // 19
    "  BEGIN_PRESET\n"                                        // 20
    "    Cockpit:GL-05:45.00\n"                               // 21
    "  END_PRESET\n"                                          // 22
    "END_CAMERA\n"                                            // 23
    "BEGIN_HUD\n"                                             // 24
    "  TYPE Orbit\n"                                          // 25
    "END_HUD\n"                                               // 26
    "BEGIN_MFD Left\n"                                        // 27
    "  TYPE Map\n"                                            // 28
    "  REF Earth\n"                                           // 29
    "  ZOOM 2\n"                                              // 30
    "END_MFD\n"                                               // 31
    "BEGIN_MFD Right\n"                                       // 32
    "  TYPE User\n"                                           // 33
    "  MODE Launch Planner\n"                                 // 34
    "  TGT 51.6\n"                                            // 35
    "END_MFD\n"                                               // 36
    "BEGIN_MFD 3\n"                                           // 37
    "  TYPE VOR/VTOL\n"                                       // 38
    "  NAV 1\n"                                               // 39
    "END_MFD\n"                                               // 40
    "BEGIN_PANEL\n"                                           // 41
    "  SCALE 1.0\n"                                           // 42
    "END_PANEL\n"                                             // 43
    "BEGIN_SHIPS\n"                                           // 44
    "STN:SpaceStation_X\n"                                    // 45
    "  STATUS Orbiting Earth\n"                               // 46
    "  ELEMENTS 6778000 0.0005 51.6 30.0 80.0 200.0 55200.0\n"
    "  AROT 10.00 20.00 30.00\n"
    "  VROT 0.00 0.10 0.00\n"
    "  DOCKINFO 0:0,TUG\n"
    "  XPDR 300\n"
    "END\n"
    "TUG:Tug_Y\n"
    "  STATUS Orbiting Earth\n"
    "  DOCKINFO 0:0,STN\n"
    "  PRPLEVEL 0:0.75 1:0.5\n"
    "  THRUSTERS 4 2   ; the class's own\n"
    "END\n"
    "GL-05:DeltaGlider\n"
    "  STATUS Landed Earth\n"
    "  BASE Habana:3\n"
    "  HEADING 45.5\n"
    "  FUEL 0.80\n"
    "  GEAR 1 1.0\n"
    "  NOSECONE 0 0.0000\n"
    "  SKIN RED\n"
    "END\n"
    "SAT\n"
    "  STATUS Orbiting Earth\n"
    "  RPOS 7000000 0 0\n"
    "  RVEL 0 1000 7500\n"
    "END\n"
    "HOP:Hopper\n"
    "  STATUS Landed Moon\n"
    "  POS -33.40 41.10\n"
    "  HEADING 10\n"
    "  ALT 2.5\n"
    "  NAVFREQ 100 200\n"
    "  IDS 0:5 100\n"
    "  LEGS 3\n"
    "END\n"
    "REC:DeltaGlider\n"
    "  STATUS Landed Mars\n"
    "  BASE Olympus:2\n"
    "  FLIGHTDATA\n"
    "END\n"
    "END_SHIPS\n"
    "BEGIN_VC\n"
    "END_VC\n"
    "BEGIN_ExtMFD\n"
    "END\n"
    "BEGIN_XYZ_ADDON\n"
    "  SOMETHING 1 2 3\n"
    "END_XYZ_ADDON\n";

double g_mjd = 0.0;  // what the last opcPreStep received
// Has the form of a pre-step export; the third argument is the date, the two before it are not
// needed.
void RecordMjd(double, double, double mjd) { g_mjd = mjd; }

class SimulatorScenarioTest : public vtest::WorldTest {
 protected:
  // The player works on the simulator, so it has to go before the base class takes the world down.
  void TearDown() override {
    player_.reset();
    WorldTest::TearDown();
  }

  // Parses the text, hands the scenario to a new player and starts it. The reference is good until
  // the next Start or player_.reset(). If parsing fails, the failure is noted and an empty
  // scenario is flown, so the test does not read a result that is not there.
  ScenarioPlayer &Start(const std::string &text, const std::string &file = "test.scn") {
    Result<Scenario> s = simhost::ParseScenario(text, file, sim());
    EXPECT_TRUE(s.ok()) << (s ? "" : s.problem().Text());
    // The new player is built before the old one is destroyed. Tests that start twice therefore
    // reset player_ and then the simulator before calling Start again.
    player_ = std::make_unique<ScenarioPlayer>(sim(), s ? std::move(*s) : Scenario{});
    // Set before Start, so that messages given while starting are swallowed as well.
    player_->onMessage = [](simhost::Severity, const simhost::Problem &) {};
    player_->Start();
    return *player_;
  }

  // A missing vessel fails the test but still yields a valid reference, to a static blank vessel,
  // so the checks that follow can run.
  Vessel &V(const std::string &name) {
    Vessel *v = sim().world.FindByName(name);
    EXPECT_NE(v, nullptr) << name;
    static Vessel none;
    return v ? *v : none;
  }

  // Asks the pilots for the position and velocity in the ecliptic frame, which lets ships on an
  // orbit, docked or landed be compared in the same way.
  simhost::StateVector State(const std::string &name) { return sim().pilots.EclipticState(V(name)); }

  std::unique_ptr<ScenarioPlayer> player_;
};

// The lines of a text, blanks at both ends removed.
std::vector<std::string> Lines(const std::string &text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    const std::size_t a = line.find_first_not_of(" \t"), b = line.find_last_not_of(" \t");
    // For "  REF Earth" a is 2 and b is 10, giving 9 characters. A line of blanks has no first
    // character and becomes an empty string.
    out.push_back(a == std::string::npos ? "" : line.substr(a, b - a + 1));
  }
  return out;
}

// Whether `wanted` come in this order (not necessarily next to each other) in `text`.
::testing::AssertionResult InOrder(const std::string &text, const std::vector<std::string> &wanted) {
  const std::vector<std::string> lines = Lines(text);
  std::size_t at = 0;
  for (const std::string &w : wanted) {
    while (at < lines.size() && lines[at] != w) ++at;
    if (at == lines.size()) return ::testing::AssertionFailure() << "missing or out of order: " << w << "\n" << text;
    // Steps past the match, so the same text wanted twice needs two lines.
    ++at;
  }
  return ::testing::AssertionSuccess();
}

double Distance(const VECTOR3 &a, const VECTOR3 &b) { return simhost::vec::Norm(simhost::vec::Sub(a, b)); }

TEST_F(SimulatorScenarioTest, ReadsEverySectionAndShipItem) {
  // Added before the scenario starts, so the pre-step is in place from the first frame.
  sim().modules.AddPlugin({"mjd", nullptr, nullptr, RecordMjd});
  ScenarioPlayer &player = Start(kFull);
  const Scenario &s = player.Get();
  // Date JD 2455246.25 is MJD 55245.75; opcPreStep gets the date and it runs on with time.
  EXPECT_DOUBLE_EQ(sim().world.StartMjd(), 55245.75);
  sim().StepFrames(50);
  // Frames 0 to 49 have run, and the last began at 49 x 0.02 = 0.98 s. The pre-step gets the date
  // at the start of its frame, not at the end.
  EXPECT_NEAR(g_mjd, 55245.75 + 0.98 / 86400.0, 1e-9);
  // Neither an MFD mode nobody offers nor a recording that is not there stops the scenario: both
  // are warnings, and the ships fly.
  ASSERT_EQ(s.warnings.size(), 2u);
  EXPECT_THAT(s.warnings[0].Text(), HasSubstr("test.scn:34: no MFD mode named 'Launch Planner'"));
  EXPECT_THAT(s.warnings[1].Text(), HasSubstr("no recorded flight Flights/test/REC.pos for REC: it flies normally"));

  // On a pad: Habana's third lies 60 m west and 60 m north of the centre.
  const Vessel &gl = V("GL-05");
  EXPECT_TRUE(gl.landed);
  // Turns the difference in longitude from the base's centre at -82.40 into metres. A degree of
  // longitude shrinks with the cosine of the latitude, hence the factor; the northward check below
  // needs none.
  EXPECT_NEAR((gl.lon / kRad + 82.40) * kRad * 6.37101e6 * std::cos(23.0 * kRad), -60.0, 1e-3);
  EXPECT_NEAR((gl.lat / kRad - 23.00) * kRad * 6.37101e6, 60.0, 1e-3);
  EXPECT_NEAR(gl.heading, 45.5 * kRad, 1e-12);
  EXPECT_EQ(V("HOP").body->name, "Moon");
  EXPECT_NEAR(V("HOP").lat, 41.10 * kRad, 1e-12);
  // The ship is placed by its pad on Mars although its recording is missing.
  EXPECT_EQ(V("REC").body->name, "Mars");

  // Orbiting: the elements put the station on its orbit at the scenario's date; the tug docked
  // to it, given no place of its own, rides along; the satellite coasts from its state vector.
  const double r = simhost::vec::Norm(State("STN").r);
  // The distance from the centre lies between a(1-e) and a(1+e), which is 3389 m either side of
  // 6778000 m. One metre is allowed for rounding.
  EXPECT_GT(r, 6778000 * (1 - 0.0005) - 1.0);
  EXPECT_LT(r, 6778000 * (1 + 0.0005) + 1.0);
  EXPECT_FALSE(V("STN").landed);
  // The tug has a status but no RPOS or ELEMENTS, so its place can come from the dock alone.
  EXPECT_NEAR(V("TUG").lon, V("STN").lon, 1e-12);
  EXPECT_NEAR(V("TUG").alt, V("STN").alt, 1e-6);
  const double satLon = V("SAT").lon;
  // Another 60 s, to show that the tug is carried along each frame and not just placed once at the
  // start.
  sim().StepFrames(3000);
  EXPECT_NEAR(V("TUG").lat, V("STN").lat, 1e-12);
  EXPECT_NEAR(V("TUG").alt, V("STN").alt, 1e-6);
  EXPECT_NE(V("SAT").lon, satLon);
  // The satellite starts at about 7566 m/s, from 1000 and 7500 at right angles, and keeps orbital
  // speed over the ground.
  EXPECT_GT(V("SAT").airspeed, 7000.0);

  // The simulator's own modes and those of plug-ins not loaded show their names.
  Vessel &focus = V("GL-05");
  // Display 0 is the left MFD and display 1 the right one. Map is a mode of the simulator, Launch
  // Planner one of a plug-in that is not loaded.
  for (auto &[side, title] : {std::pair{0, "Map"}, std::pair{1, "Launch Planner"}}) {
    simhost::Display &d = *sim().displays.GetDisplay(focus.handle, side);
    ASSERT_TRUE(d.mfd);
    // Draws the page now, so the record holds this one drawing.
    sim().displays.Redraw(d);
    // Such a page consists of its title and nothing else.
    ASSERT_EQ(d.dc.Calls().size(), 1u);
    EXPECT_EQ(d.dc.Calls()[0].op, simhost::DrawOp::Title);
    EXPECT_EQ(d.dc.Calls()[0].text, title);
  }
}

TEST_F(SimulatorScenarioTest, ASaveGivesBackEveryLineItDidNotActOn) {
  ScenarioPlayer &player = Start(kFull);
  // Saved before any frame has run, so what differs from the source comes from the writer and not
  // from flight.
  const std::string saved = simhost::ScenarioText(sim(), &player);
  EXPECT_TRUE(
      InOrder(saved, {"BEGIN_HYPERDESC", "<h1>Test flight</h1>", "<p>A station, its tug and ships on three bodies.</p>",
                      "END_HYPERDESC", "BEGIN_URLDESC", "https://example.org/test-flight", "END_URLDESC"}));
  EXPECT_TRUE(InOrder(
      saved, {"BEGIN_CAMERA", "TARGET GL-05", "MODE Extern", "BEGIN_PRESET", "Cockpit:GL-05:45.00", "END_PRESET",
              "END_CAMERA", "BEGIN_HUD", "TYPE Orbit", "END_HUD", "BEGIN_PANEL", "SCALE 1.0", "END_PANEL"}));
  // The date went in as JD and comes out as MJD, the form without the 2400000.5 days: 2455246.25
  // becomes 55245.75.
  EXPECT_TRUE(InOrder(saved, {"BEGIN_ENVIRONMENT", "System Sol", "Date MJD 55245.75", "Script tests/none.lua",
                              "Help NoHelp", "END_ENVIRONMENT"}));
  // Asks for the lines that must come back word for word. The orbit's own numbers are left out of
  // the list; the test of a continued run below covers them.
  EXPECT_TRUE(InOrder(saved, {"STN:SpaceStation_X", "STATUS Orbiting Earth", "AROT 10.00 20.00 30.00",
                              "VROT 0.00 0.10 0.00", "DOCKINFO 0:0,TUG", "XPDR 300", "END"}));
  // The class's line keeps its comment and the blanks before it, so the save goes by the source
  // text and not by what the class was handed.
  EXPECT_TRUE(InOrder(
      saved, {"TUG:Tug_Y", "DOCKINFO 0:0,STN", "PRPLEVEL 0:0.75 1:0.5", "THRUSTERS 4 2   ; the class's own", "END"}));
  EXPECT_TRUE(InOrder(saved, {"GL-05:DeltaGlider", "STATUS Landed Earth", "BASE Habana:3", "HEADING 45.5", "FUEL 0.80",
                              "GEAR 1 1.0", "NOSECONE 0 0.0000", "SKIN RED", "END"}));
  EXPECT_TRUE(InOrder(
      saved, {"HOP:Hopper", "STATUS Landed Moon", "ALT 2.5", "NAVFREQ 100 200", "IDS 0:5 100", "LEGS 3", "END"}));
  EXPECT_TRUE(InOrder(saved, {"REC:DeltaGlider", "STATUS Landed Mars", "BASE Olympus:2", "FLIGHTDATA", "END"}));
  // Sections nobody read keep their place after the ships, each with the closing line it came
  // with, be it END or END_ followed by a name.
  EXPECT_TRUE(InOrder(saved, {"END_SHIPS", "BEGIN_VC", "END_VC", "BEGIN_ExtMFD", "END", "BEGIN_XYZ_ADDON",
                              "SOMETHING 1 2 3", "END_XYZ_ADDON"}));
  EXPECT_TRUE(InOrder(
      saved, {"BEGIN_MFD Left", "TYPE Map", "REF Earth", "ZOOM 2", "END_MFD", "BEGIN_MFD Right", "TYPE User",
              "MODE Launch Planner", "TGT 51.6", "END_MFD", "BEGIN_MFD 3", "TYPE VOR/VTOL", "NAV 1", "END_MFD"}));
  // No ship of this scenario was given as flying, and an orbiting ship must not turn into one on
  // the way through the save.
  EXPECT_THAT(saved, Not(HasSubstr("Flying")));
}

// A save under way continues the run: the orbits, the carried tug and the date where they were.
TEST_F(SimulatorScenarioTest, ASavedRunGoesOnWhereItStood) {
  ScenarioPlayer &player = Start(kFull);
  sim().StepFrames(1500);  // 30 s
  const std::string saved = simhost::ScenarioText(sim(), &player);
  sim().StepFrames(1500);
  // The reference: where the unbroken run stands after 60 s.
  std::map<std::string, simhost::StateVector> first;
  for (const char *n : {"STN", "TUG", "SAT", "GL-05", "HOP"}) first[n] = State(n);
  const double mjd = sim().world.Mjd();

  // The player goes first because it works on the world the reset clears.
  player_.reset();
  sim().Reset();
  ScenarioPlayer &again = Start(saved, "again.scn");
  // The 30 s flown are carried in the saved date, 30/86400 of a day later, and the second run
  // starts from there.
  EXPECT_NEAR(sim().world.StartMjd(), 55245.75 + 30.0 / 86400.0, 1e-9);
  EXPECT_EQ(again.Get().ships.size(), 6u);
  // 30 s after the save, the same moment as the reference, 60 s after the first start.
  sim().StepFrames(1500);
  EXPECT_NEAR(sim().world.Mjd(), mjd, 1e-9);
  for (const auto &[name, s] : first) {
    // Agreement to a centimetre. At orbital speed even one frame of 0.02 s too many would move a
    // ship by some 150 m, so an offset in time cannot hide.
    EXPECT_LT(Distance(State(name).r, s.r), 0.01) << name;
    EXPECT_LT(Distance(State(name).v, s.v), 1e-4) << name;
  }
}

// The shapes add-on and stock scenarios carry that the stand-in does not act on: a date a script
// sets, class lines of any shape, a focus on a ship that is not there, plug-in blocks.
const char kShapes[] =
    "BEGIN_DESC\n"                        // 1
    "  Shapes the simulator loads.\n"     // 2
    "END_DESC\n"                          // 3
    "BEGIN_ENVIRONMENT\n"                 // 4
    "  System Sol\n"                      // 5
    "  Date MJD ;  the script sets it\n"  // 6
    "  Script Challenges/tug.lua\n"       // 7
    "END_ENVIRONMENT\n"                   // 8
    "BEGIN_FOCUS\n"                       // 9
    "  Ship GL-09\n"                      // 10
    "END_FOCUS\n"                         // 11
    "BEGIN_SomeTool\n"                    // 12
    "  EnableFullScreenMode 0\n"          // 13
    "  BEGIN_LIST\n"                      // 14
    "    ITEM a\n"                        // 15
    "  END_LIST\n"                        // 16
    "END\n"                               // 17
    "BEGIN_SHIPS\n"                       // 18
    "TUG-01:Hauler\n"                     // 19
    "  STATUS Landed Earth\n"             // 20
    "  POS -80.6 28.6\n"                  // 21
    "  INTERNAL: v0.9.35\n"               // 22
    "  HYDRAULICS:\n"                     // 23
    "    TANK 1 3000 0.5\n"               // 24
    "    TANK 2 3000 0.25\n"              // 25
    "  ARM:MAIN\n"                        // 26
    "  TUG-02:Hauler\n"                   // 27
    "  NOSE 1   ; closed\n"               // 28
    "END\n"                               // 29
    "TUG-02:Hauler\n"                     // 30
    "  STATUS Landed Earth\n"             // 31
    "  POS -80.61 28.6\n"                 // 32
    "END\n"                               // 33
    "END_SHIPS\n"                         // 34
    "BEGIN_Other_Tool\n"                  // 35
    "  X 1\n"                             // 36
    "END_Other_Tool\n";                   // 37

// A vessel module that notes the lines its clbkLoadStateEx is handed, and saves none of its own.
std::vector<std::string> g_classLines;
struct Hauler final : VESSEL2 {
  using VESSEL2::VESSEL2;
  // Reads until the source says the block is over. The vessel's name goes before each line, as
  // both ships of the class write to the same list.
  void clbkLoadStateEx(FILEHANDLE scn, void *) override {
    char *line = nullptr;
    while (oapiReadScenario_nextline(scn, line)) g_classLines.emplace_back(std::string(GetName()) + " " + line);
  }
};
// The module makes its vessel here and destroys it in HaulerExit.
VESSEL *HaulerInit(OBJHANDLE h, int model) { return new Hauler(h, model); }
void HaulerExit(VESSEL *v) { delete static_cast<Hauler *>(v); }

TEST_F(SimulatorScenarioTest, FliesTheShapesTheSimulatorLoadsAndGivesThemBack) {
  vtest::ScratchDir root;
  simhost::Options options;
  options.root = root.Path().string();
  player_.reset();
  // The class file is looked for under the root, so the options must be in force before a Hauler
  // is made.
  sim().Reset(options);
  root.Write("Config/Vessels/Hauler.cfg", "Module = Hauler\n");
  // A reset leaves no modules behind, so the module is registered after it and before Start makes
  // the ships.
  sim().modules.AddVesselModule({"Hauler", nullptr, HaulerInit, HaulerExit});
  g_classLines.clear();
  ScenarioPlayer &player = Start(kShapes);
  const Scenario &s = player.Get();
  // Warnings tell of something that flies differently from what the file says; a block left to a
  // plug-in that is not loaded is a mere note.
  ASSERT_EQ(s.warnings.size(), 2u);
  EXPECT_EQ(s.warnings[0].line, 6);
  EXPECT_THAT(s.warnings[0].message, HasSubstr("gives no date: the scenario flies at the default date, MJD 51544.5"));
  EXPECT_EQ(s.warnings[1].line, 10);
  EXPECT_THAT(s.warnings[1].message, HasSubstr("GL-09, which is not a ship of the scenario: the focus is on TUG-01"));
  ASSERT_EQ(s.notes.size(), 2u);
  EXPECT_EQ(s.notes[0].line, 12);
  EXPECT_THAT(s.notes[0].message, HasSubstr("no plug-in SomeTool is loaded"));
  EXPECT_EQ(s.notes[1].line, 35);

  EXPECT_EQ(sim().world.StartMjd(), simhost::kMjdJ2000);
  // The ship named for the focus does not exist, so the first ship of the scenario takes it.
  EXPECT_EQ(sim().world.Focus(), V("TUG-01").handle);
  // Every line of the block that is no generic item is the class's, in order, whatever its shape.
  EXPECT_THAT(g_classLines,
              ElementsAre("TUG-01 INTERNAL: v0.9.35", "TUG-01 HYDRAULICS:", "TUG-01 TANK 1 3000 0.5",
                          "TUG-01 TANK 2 3000 0.25", "TUG-01 ARM:MAIN", "TUG-01 TUG-02:Hauler", "TUG-01 NOSE 1"));
  EXPECT_NEAR(V("TUG-01").lon, -80.6 * kRad, 1e-12);

  // Two seconds of flight, so a date written from the running clock would differ from the line
  // that came in.
  sim().StepFrames(100);
  const std::string saved = simhost::ScenarioText(sim(), &player);
  EXPECT_THAT(saved, HasSubstr("  System Sol\n  Date MJD ;  the script sets it\n  Script Challenges/tug.lua\n"));
  // The default date begins with a 5, so this shows that it was not written as if the file had
  // given it.
  EXPECT_THAT(saved, Not(HasSubstr("Date MJD 5")));
  EXPECT_THAT(saved,
              HasSubstr("BEGIN_SomeTool\n  EnableFullScreenMode 0\n  BEGIN_LIST\n    ITEM a\n  END_LIST\nEND\n"));
  // "TUG-02:Hauler" inside the first ship's block looks like the start of a ship but is a class
  // line, since a block ends at its END. The comment on NOSE is back although the class was not
  // given it.
  EXPECT_THAT(saved, HasSubstr("  INTERNAL: v0.9.35\n  HYDRAULICS:\n    TANK 1 3000 0.5\n    TANK 2 3000 0.25\n"
                               "  ARM:MAIN\n  TUG-02:Hauler\n  NOSE 1   ; closed\nEND\n"));
  // The focus is written as it was flown, on TUG-01, and no longer as GL-09.
  EXPECT_TRUE(InOrder(saved, {"BEGIN_FOCUS", "Ship TUG-01", "END_FOCUS", "BEGIN_SHIPS", "TUG-01:Hauler", "END",
                              "TUG-02:Hauler", "END", "END_SHIPS", "BEGIN_Other_Tool", "X 1", "END_Other_Tool"}));

  // Read back, the save flies the same and saves the same.
  player_.reset();
  // The folder with the class file is still there, but the reset has dropped the module, which is
  // added again below.
  sim().Reset(options);
  sim().modules.AddVesselModule({"Hauler", nullptr, HaulerInit, HaulerExit});
  g_classLines.clear();
  ScenarioPlayer &again = Start(saved, "again.scn");
  EXPECT_EQ(again.Get().warnings.size(), 1u) << "the date still gives none; the focus is on a ship now";
  // All seven lines are from TUG-01; TUG-02 has none.
  EXPECT_EQ(g_classLines.size(), 7u);
  // Saving what was just loaded gives the same text, so repeated loading and saving does not wear
  // a scenario down.
  EXPECT_EQ(simhost::ScenarioText(sim(), &again), saved);
}

// The simulator's scan of the date leaves its default when no number follows.
TEST_F(SimulatorScenarioTest, ADateThatGivesNoNumberFliesTheDefaultDateAndGoesBackAsItCame) {
  // No number with and without a semicolon, no kind at all, and a kind followed by a word.
  for (const std::string line : {"Date MJD ;", "Date MJD", "Date", "Date JD soon   ; a script sets it"}) {
    player_.reset();
    sim().Reset();
    ScenarioPlayer &player =
        Start("BEGIN_ENVIRONMENT\n  " + line + "\n  Help Tug\nEND_ENVIRONMENT\nBEGIN_SHIPS\nA:DG\nEND\nEND_SHIPS\n");
    ASSERT_EQ(player.Get().warnings.size(), 1u) << line;
    EXPECT_EQ(player.Get().warnings[0].line, 2) << line;
    EXPECT_THAT(player.Get().warnings[0].message, HasSubstr("gives no date")) << line;
    EXPECT_EQ(sim().world.StartMjd(), simhost::kMjdJ2000) << line;
    sim().StepFrames(50);
    // The date line returns in full, its comment included. The writer adds "System Sol", which the
    // source did not have.
    EXPECT_THAT(simhost::ScenarioText(sim(), &player),
                HasSubstr("BEGIN_ENVIRONMENT\n  System Sol\n  " + line + "\n  Help Tug\nEND_ENVIRONMENT\n"));
  }
  // A focus with no ship at all to fall back on: none, and nothing else changes.
  player_.reset();
  sim().Reset();
  // Parsed without a player, since there is no ship to fly and the result itself is what matters.
  const Result<Scenario> alone = simhost::ParseScenario("BEGIN_FOCUS\n  Ship GL-01\nEND_FOCUS\n", "test.scn", sim());
  ASSERT_TRUE(alone);
  ASSERT_EQ(alone->warnings.size(), 1u);
  EXPECT_THAT(alone->warnings[0].Text(), HasSubstr("test.scn:2: focus on GL-01, which is not a ship of the scenario: "
                                                   "there is no ship to take it"));
  // The name of the missing ship must not stay behind as the focus.
  EXPECT_TRUE(alone->focus.empty());
}

// An orbit from its elements comes back to where it started after one period, to a metre.
TEST_F(SimulatorScenarioTest, AnOrbitReturnsToItsStartAfterOnePeriod) {
  const double a = 6778000.0;
  // Kepler's third law, T = 2 pi sqrt(a^3 / mu), about 5550 s for this orbit around the Earth.
  const double period = 2 * std::numbers::pi * std::sqrt(a * a * a / simhost::FindStockBody("Earth")->Mu());
  player_.reset();
  // With a 2000th of the period as the step, 2000 frames make exactly one turn.
  sim().Reset(vtest::StepOptions(period / 2000));
  Start(
      "BEGIN_SHIPS\nSTN\n  STATUS Orbiting Earth\n  ELEMENTS 6778000 0.01 51.6 30.0 80.0 200.0 55200.0\nEND\n"
      "END_SHIPS\n");
  const simhost::StateVector start = State("STN");
  sim().StepFrames(1000);
  // Half a turn on, the ship is on the far side, thousands of kilometres away. Without this check
  // a ship that stood still would pass.
  EXPECT_GT(Distance(State("STN").r, start.r), 1e6);
  sim().StepFrames(1000);
  EXPECT_LT(Distance(State("STN").r, start.r), 1.0);
  EXPECT_LT(Distance(State("STN").v, start.v), 1e-3);
}

TEST_F(SimulatorScenarioTest, RefusesWhatTheSimulatorWouldWithTheFileAndLine) {
  vtest::ScratchDir dir;
  // The bad frame stands in the third line here and the bad body in the first line of the next
  // file, so the reported line shows that the recording's own lines are counted.
  dir.Write("Flights/bad/REC.pos", "REF Earth\nCRD POLAR\nFRM ECLIPTIC\n1 6371000 0 0 0 0 0\n");
  dir.Write("Flights/moon/REC.pos", "REF Vulcan\nFRM EQUATORIAL\nCRD POLAR\n1 6371000 0 0 0 0 0\n");
  // Both scenarios have the same text; the scenario's file name picks the folder under Flights and
  // the ship's name picks the file in it.
  const std::string recorded = "BEGIN_SHIPS\nREC\n  STATUS Landed Earth\n  FLIGHTDATA\nEND\nEND_SHIPS\n";
  dir.Write("bad.scn", recorded);
  dir.Write("moon.scn", recorded);
  for (const auto &[file, text] : {std::pair{"bad.scn", "Flights/bad/REC.pos:3: frame 'ECLIPTIC' is not supported"},
                                   std::pair{"moon.scn", "Flights/moon/REC.pos:1: unknown body 'Vulcan'"}}) {
    // The problem names the recording and its line, not the scenario that asked for it.
    const Result<Scenario> s = simhost::ReadScenario(file, sim());
    ASSERT_FALSE(s) << file;
    EXPECT_THAT(s.problem().Text(), HasSubstr(text));
  }

  // One text to refuse, the line the problem must name, counted from 1, and a part of its message.
  struct Case {
    std::string text;
    int line;
    const char *message;
  };
  const std::string ship = "BEGIN_SHIPS\nA:DG\n";  // lines 1-2
  // A wrong value is reported at its own line, while something that shows just from several items
  // together is reported at the ship's line, 2, or at its STATUS, 3. A block that lost its end is
  // reported at its own start or at the section that cut it off.
  const Case cases[] = {
      {ship + "  STATUS Orbiting Pluto\n  RPOS 1 2 3\nEND\nEND_SHIPS\n", 3, "unknown body 'Pluto'"},
      {ship + "  STATUS Landed Earth\n  BASE Gotham:1\nEND\nEND_SHIPS\n", 4, "unknown base 'Gotham' on Earth"},
      {ship + "  STATUS Landed Moon\n  BASE Habana:1\nEND\nEND_SHIPS\n", 4, "unknown base 'Habana' on Moon"},
      {ship + "  STATUS Landed Earth\n  BASE Habana:5\nEND\nEND_SHIPS\n", 4, "Habana has pads 1 to 4, not 5"},
      {ship + "  STATUS Orbiting Earth\nEND\nEND_SHIPS\n", 3, "has no RPOS and RVEL, or ELEMENTS"},
      {ship + "  STATUS Orbiting Earth\n  RPOS 0 0 0\nEND\nEND_SHIPS\n", 2, "give no orbit"},
      {ship + "  STATUS Orbiting Earth\n  ELEMENTS 7e6 1.0 0 0 0 0 51544.5\nEND\nEND_SHIPS\n", 4, "give no orbit"},
      {ship + "  DOCKINFO 0-1\nEND\nEND_SHIPS\n", 3, "dock:dock,vessel"},
      {ship + "  STATUS Orbiting Earth\n  DOCKINFO 0:0,B\nEND\nB\n  STATUS Orbiting Earth\n  DOCKINFO 0:0,A\nEND\n"
              "END_SHIPS\n",
       2, "no ship it is docked or attached to has a place"},
      {"BEGIN_ENVIRONMENT\n  Date GPS 12\nEND_ENVIRONMENT\n", 2, "unknown date kind 'GPS'"},
      {"BEGIN_ENVIRONMENT\n  System Alpha\nEND_ENVIRONMENT\n", 2, "unknown planetary system 'Alpha'"},
      {"BEGIN_ENVIRONMENT\n  Playback ../x\nEND_ENVIRONMENT\n", 2, "a playback folder must be a plain name"},
      {"BEGIN_MFD 0\n  TYPE Orbit\nEND_MFD\n", 1, "unknown display side '0'"},
      {"BEGIN_CAMERA\n  MODE Cockpit\n", 1, "BEGIN_CAMERA without END_CAMERA"},
      // A block that lost its end shows it at the end of the file or at a section of the file's own.
      {ship + "  HYDRAULICS:\nBEGIN_MFD Left\n  TYPE Map\nEND_MFD\n", 4,
       "ship A of line 2 has no END before BEGIN_MFD"},
      {ship + "  HYDRAULICS:\n", 2, "ship A has no END before the end of the file"},
      {"BEGIN_SomeTool\n  X 1\nBEGIN_SHIPS\nA\nEND\nEND_SHIPS\n", 3,
       "BEGIN_SomeTool of line 1 has no END before BEGIN_SHIPS"},
      {"BEGIN_SomeTool\n  X 1\n  END_LIST\n", 1, "BEGIN_SomeTool without END before the end of the file"},
      {"BEGIN_ENVIRONMENT\n  Date MDJ ;\nEND_ENVIRONMENT\n", 2, "unknown date kind 'MDJ'"},
      // Finite but huge: the flight went to NaN and the save held numbers no reader takes.
      {ship + "  STATUS Orbiting Earth\n  RPOS 7000000 0 0\n  RVEL 0 0 1e50\nEND\nEND_SHIPS\n", 5, "faster than light"},
      {ship + "  STATUS Orbiting Earth\n  RPOS 1e200 0 0\nEND\nEND_SHIPS\n", 4, "farther than"},
      {ship + "  STATUS Orbiting Earth\n  ELEMENTS 1e17 0.5 0 0 0 0 51544.5\nEND\nEND_SHIPS\n", 2, "farther than"},
      {"BEGIN_ENVIRONMENT\n  Date MJD 1e300\nEND_ENVIRONMENT\n", 2, "the date lies beyond"},
      {"BEGIN_REPLAY A\n  FILE a.csv\n  OFFSET -1e300\nEND_REPLAY\n", 3, "the offset"},
  };
  for (const Case &c : cases) {
    const Result<Scenario> s = simhost::ParseScenario(c.text, "test.scn", sim());
    // The problem is read next, which a successful result does not have.
    ASSERT_FALSE(s) << c.text;
    const Problem &problem = s.problem();
    EXPECT_EQ(problem.line, c.line) << c.text << "\n" << problem.Text();
    EXPECT_THAT(problem.message, HasSubstr(c.message)) << c.text;
  }
}

// A save writes only what its reader takes back: one that would not read back is refused and
// writes nothing; numbers that must stay positive keep the digits that say so.
TEST_F(SimulatorScenarioTest, ASaveThatWouldNotReadBackIsRefused) {
  vtest::ScratchDir dir;
  // Each row holds time, longitude, latitude, altitude, airspeed and heading. The replay case
  // needs a track that reads well, so that just its offset is at issue.
  dir.Write("lap.csv", "0,-82.4,23,1500,120,90\n1000,-82.3,23,1500,120,90\n");
  // A null in words means that the save must succeed and be read again.
  struct Case {
    const char *what;
    std::string text;
    const char *words;  // of the refusal; none: saved, and read back
  };
  // Builds a text just over the cap out of description rows of 4096 bytes, newline included, and
  // ends it with one small ship so that it parses. It is handed over as text, so no file size is
  // checked on the way in.
  const auto beyondTheCap = [] {
    std::string text = "BEGIN_DESC\n";
    while (text.size() <= simhost::kScenarioFileCap) text.append(4095, 'x').push_back('\n');
    text += "END_DESC\nBEGIN_SHIPS\nA\n  STATUS Flying Earth\nEND\nEND_SHIPS\n";
    return text;
  };
  // The first two start just inside a bound and cross it in flight. The ship begins 1e8 m short of
  // 1e16 m and covers 5.8e8 m in 2 s; the offset begins 1 s short of 1e13 s and the replay runs on
  // for 2 s. The tiny values must not be rounded to a zero the reader would refuse.
  const Case cases[] = {
      {"out past the farthest a state may be",
       "BEGIN_SHIPS\nA\n  STATUS Orbiting Earth\n  RPOS 9999999900000000 0 0\n  RVEL 2.9e8 0 0\nEND\nEND_SHIPS\n",
       "farther than"},
      {"a replay's time run past its bound",
       "BEGIN_SHIPS\nA\n  STATUS Flying Earth\nEND\nEND_SHIPS\n"
       "BEGIN_REPLAY A\n  FILE lap.csv\n  OFFSET 9999999999999\nEND_REPLAY\n",
       "the offset"},
      {"a tiny mass and a tiny airspeed",
       "BEGIN_SHIPS\nA\n  STATUS Flying Earth\n  MASS 1e-300\nEND\nEND_SHIPS\n"
       "BEGIN_FLIGHTPLAN A\n  WAYPOINT -82 23 1500 1e-300\nEND_FLIGHTPLAN\n",
       nullptr},
      // --save wrote a scenario of any size, which the reader, capped, then refused.
      {"larger than a scenario file may be", beyondTheCap(), "larger than 64 MiB"},
  };
  for (const Case &c : cases) {
    player_.reset();
    // A step of 0.5 s, so the four frames below make 2 s.
    sim().Reset(vtest::StepOptions(0.5));
    ScenarioPlayer &player = Start(c.text);
    sim().StepFrames(4);
    // The folder serves all cases, so a file left by an earlier one must go before its existence
    // can say anything.
    std::filesystem::remove(dir.Path() / "saved.scn");
    const Result<> saved = simhost::WriteScenarioFile(sim(), &player, (dir.Path() / "saved.scn").string());
    if (c.words) {
      ASSERT_FALSE(saved) << c.what;
      EXPECT_THAT(saved.problem().Text(), HasSubstr(c.words)) << c.what;
      // A refusal must come before the file is made, leaving not even an empty or partial one.
      EXPECT_FALSE(std::filesystem::exists(dir.Path() / "saved.scn")) << c.what;
    } else {
      ASSERT_TRUE(saved) << c.what << ": " << saved.problem().Text();
      // Goes through the file reader, with its cap and all its checks, and not just through the
      // parser.
      const Result<Scenario> again = simhost::ReadScenario((dir.Path() / "saved.scn").string(), sim());
      EXPECT_TRUE(again) << c.what << ": " << (again ? "" : again.problem().Text());
    }
  }
}

// Docked groups whose saves did not read back as they were saved:
// - one followed its first orbiting ship with its recorded member carried along; saved with the
//   orbiter landed, it read back with the recording carrying the group elsewhere;
// - an orbiting member given no place stood at its standing carrier's, but was saved as orbiting
//   from there, and read back it coasted away carrying the group.
TEST_F(SimulatorScenarioTest, DockedGroupsSaveAsTheyStandAndReadBackAlike) {
  vtest::ScratchDir dir;
  // Starts at longitude -1.4 and latitude 0.4, in radians, which is where the whole docked group
  // has to stand at time 0.
  dir.Write("Flights/docked/REC.pos",
            "REF Earth\nFRM EQUATORIAL\nCRD POLAR\n0 6372000 -1.4 0.4 0 0.0001 0\n100 6372000 -1.39 0.4 0 0.0001 0\n");
  // The ships of one docked group and the place and state both members must share.
  struct Case {
    const char *what, *ships;
    double lon, lat;  // where the group stands [rad]
    bool landed;
  };
  // The first station's orbit, with a semi-major axis of 3389 km, runs inside the Earth, so the
  // group cannot follow it and goes by the recording. In the second case the tug is called
  // orbiting but has no state, so it stands where its carrier stands.
  const Case cases[] = {
      {"a recorded flight",
       "STN\n  STATUS Orbiting Earth\n  ELEMENTS 3389000 0.0005 51.6 30 80 200 55200\n  DOCKINFO 0:0,REC\nEND\n"
       "REC\n  STATUS Landed Earth\n  DOCKINFO 0:0,STN\n  FLIGHTDATA\nEND\n",
       -1.4, 0.4, false},
      {"a standing carrier",
       "STN\n  STATUS Flying Earth\n  POS 10 20\n  ALT 0\n  DOCKINFO 0:0,TUG\nEND\n"
       "TUG\n  STATUS Orbiting Earth\n  DOCKINFO 0:0,STN\nEND\n",
       10 * kRad, 20 * kRad, false},
  };
  for (const Case &c : cases) {
    std::string saved[2];
    // Pass 0 flies the text of the case and pass 1 flies what pass 0 saved; both must meet the
    // same expectations.
    for (int pass = 0; pass < 2; ++pass) {
      player_.reset();
      sim().Reset();
      const std::string text = std::string("BEGIN_SHIPS\n") + c.ships + "END_SHIPS\n";
      ScenarioPlayer &player = Start(pass == 0 ? text : saved[0], "docked.scn");
      // The station is in both cases; its partner is the recorded ship in the first and the tug in
      // the second.
      for (const char *name : {"STN", sim().world.FindByName("REC") ? "REC" : "TUG"}) {
        EXPECT_NEAR(V(name).lon, c.lon, 1e-9) << c.what << " " << name << " " << pass;
        EXPECT_NEAR(V(name).lat, c.lat, 1e-9) << c.what << " " << name << " " << pass;
        EXPECT_EQ(V(name).landed, c.landed) << c.what << " " << name << " " << pass;
      }
      // No frame is run, so the two saves describe the same moment and can be compared letter by
      // letter.
      saved[pass] = simhost::ScenarioText(sim(), &player);
    }
    EXPECT_EQ(saved[0], saved[1]) << c.what;
  }
}

}  // namespace

namespace {

class StatusRecordTest : public vtest::WorldTest {};

// A status record gives the state as the simulator does, relative to the body in the ecliptic
// frame; a vessel created in free flight from one coasts.
TEST_F(StatusRecordTest, StatesAreEclipticAndFreeFlightCoasts) {
  const simhost::BodySpec &earth = *simhost::FindStockBody("Earth");
  // At a latitude of 90 degrees the longitude does not matter and the position points along the
  // Earth's axis.
  OBJHANDLE pole = Landed("P", 0.0, 90.0);
  VESSELSTATUS vs;
  oapiGetVesselInterface(pole)->GetStatus(vs);
  // At the default date, J2000, the pole lies off the ecliptic north by the obliquity.
  EXPECT_NEAR(vs.rpos.x / earth.radius, 0.0, 1e-9);
  // Divided by the radius the position is a unit vector. Ecliptic north is y, so an axis tilted by
  // the obliquity has its cosine there and its sine in z, about 0.92 and 0.40 for 23.4 degrees.
  EXPECT_NEAR(vs.rpos.y / earth.radius, std::cos(earth.obliquity), 1e-9);
  EXPECT_NEAR(vs.rpos.z / earth.radius, std::sin(earth.obliquity), 1e-9);

  // Clears the landed status of the pole vessel; the fresh record has status 0, free flight.
  vs = VESSELSTATUS{};
  vs.rbody = sim().world.FindBody("Earth")->handle;
  // The x axis lies in the ecliptic and in the equator, so the point is 5000 m above the equator
  // whatever the tilt.
  vs.rpos = {earth.radius + 5000.0, 0.0, 0.0};
  vs.rvel = {0.0, 0.0, 500.0};
  // No class is named, and the vessel is still created.
  OBJHANDLE stone = oapiCreateVessel("Stone", nullptr, vs);
  ASSERT_NE(stone, nullptr);
  const Vessel &v = *sim().world.Find(stone);
  EXPECT_NEAR(v.alt, 5000.0, 1e-6);
  EXPECT_FALSE(v.landed);
  sim().StepFrames(100);
  // In 2 s a body falls about 19.6 m, and 500 m/s sideways takes off next to nothing, so 15 m
  // leaves room for the size of the steps.
  EXPECT_LT(v.alt, 5000.0 - 15.0);  // falling
  // A fall from 5000 m takes about 32 s without drag; 100 s more are enough to reach the ground,
  // where the vessel must end up landed. The reference v still names the same vessel.
  sim().StepFrames(5000);
  EXPECT_TRUE(v.landed);
}

}  // namespace
