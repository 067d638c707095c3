// vantrel-sim end to end: the built command run on small scenarios in scratch folders, with the
// probe plug-in in the folders' Modules/Plugin/.
#include <gmock/gmock.h>

#include <charconv>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e/sim_command.h"

namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;

using Result = vtest::SimResult;
using vtest::Quote;

class VantrelSimTest : public vtest::SimCommandTest {
 protected:
  // The probe built with the program.
  static std::string Probe() {
#ifdef VANTREL_WINE_PROBE
    if (vtest::UnderWine()) return VANTREL_WINE_PROBE;
#endif
    return VANTREL_PROBE;
  }
  // The plug-in that keeps its state in scenario blocks, built with the program.
  static std::string StateProbe() {
#ifdef VANTREL_WINE_STATE_PROBE
    if (vtest::UnderWine()) return VANTREL_WINE_STATE_PROBE;
#endif
    return VANTREL_STATE_PROBE;
  }

  // A fresh simulator folder with the probe as its only active plug-in.
  fs::path MakeRoot(const std::string &name) {
    const fs::path root = InitRoot(name);
    fs::copy_file(Probe(), root / "Modules" / "Plugin" / vtest::ModuleFile("VantrelProbe"));
    dir_.Write(name + "/Orbiter.cfg", "ACTIVE_MODULES\n  VantrelProbe\nEND_MODULES\n");
    return root;
  }
};

// Two vessels, a flight plan and a replay, probe displays on both vessels, and events that work
// them: keys, buttons, the input box, a log, a render and a save.
const char kProbeRace[] =
    "BEGIN_DESC\n"
    "  The probe's race.\n"
    "END_DESC\n"
    "BEGIN_FOCUS\n"
    "  Ship GL-01\n"
    "END_FOCUS\n"
    "BEGIN_SHIPS\n"
    "GL-01:DeltaGlider\n"
    "  STATUS Landed Earth\n"
    "  POS -82.4 23.0\n"
    "  HEADING 90\n"
    "END\n"
    "GL-02:DeltaGlider\n"
    "  STATUS Flying Earth\n"
    "  POS -82.3 23.1\n"
    "  ALT 800\n"
    "  AIRSPEED 90\n"
    "END\n"
    "END_SHIPS\n"
    "BEGIN_MFD Left\n"
    "  TYPE User\n"
    "  MODE Probe MFD\n"
    "  COUNT 2\n"
    "  TEXT start\n"
    "END_MFD\n"
    "BEGIN_MFD Right GL-02\n"
    "  TYPE User\n"
    "  MODE Probe MFD\n"
    "END_MFD\n"
    "BEGIN_FLIGHTPLAN GL-01\n"
    "  START 1.0\n"
    "  WAYPOINT -82.38 23.01 600 120\n"
    "  WAYPOINT -82.30 23.00 900 150\n"
    "END_FLIGHTPLAN\n"
    "BEGIN_REPLAY GL-02\n"
    "  FILE flights/gl-02.csv\n"
    "  OFFSET 1\n"
    "END_REPLAY\n"
    "BEGIN_EVENTS\n"
    "  1.0 KEY GL-01 Left P\n"
    "  1.5 BUTTON GL-01 Left 0\n"
    "  1.6 BUTTON GL-01 Left 0 RELEASE\n"
    "  2.0 KEY GL-01 Left L\n"
    "  2.5 INPUT habana\n"
    "  3.0 KEY GL-02 Right S\n"
    "  4.0 RENDER after-start\n"
    "  5.0 SAVE Scenarios/mid.scn\n"
    "  8.0 KEY GL-02 Right P\n"
    "  30 QUIT\n"
    "END_EVENTS\n";

const char kFlight[] =
    "t,lon,lat,alt,airspeed,heading\n"
    "0,-82.3,23.1,800,90,90\n"
    "30,-82.27,23.1,800,90,90\n"
    "60,-82.27,23.13,1000,100,0\n";

TEST_F(VantrelSimTest, CommandLineErrorsNameTheOption) {
  struct Case {
    std::string args;
    int code;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"--bogus", 2, "unknown option --bogus"},
      {"--until", 2, "option --until needs a value"},
      {"--until soon", 2, "option --until: not a number: soon"},
      {"--until=-1", 2, "option --until: must not be negative"},
      {"--step 0", 2, "option --step: must be positive"},
      {"--deletion later", 2, "option --deletion: expected immediate or deferred, not later"},
      {"--render=", 2, "option --render needs a value"},
      {"--root /nonexistent/folder x.scn", 2, "option --root: no such folder: /nonexistent/folder"},
      {"a.scn b.scn", 2, "more than one scenario given: a.scn and b.scn"},
      {"init", 2, "init needs a folder"},
      {"init a b", 2, "init takes one folder"},
      {"init a --until 3", 2, "init takes no option --until"},
  };
  for (const Case &c : cases) {
    const Result r = Sim(c.args);
    EXPECT_EQ(r.code, c.code) << c.args;
    EXPECT_THAT(r.err, HasSubstr(c.message)) << c.args;
  }
  const Result help = Sim("--help");
  EXPECT_EQ(help.code, 0);
  for (const char *word :
       {"init [--update] DIR", "--root", "--until", "--step", "--render", "--save", "--world", "--deletion"})
    EXPECT_THAT(help.out, HasSubstr(word));
}

TEST_F(VantrelSimTest, InitLaysOutAFreshFolderFromTheBuildsOne) {
  const Result r = Sim("init fresh");
  ASSERT_EQ(r.code, 0) << r.err;
  const fs::path fresh = dir_.Path() / "fresh";
  for (const char *sub : {"Modules/Plugin", "Config", "checkpoints", "Scenarios", "checkpoints/logs"})
    EXPECT_TRUE(fs::is_directory(fresh / sub)) << sub;
  EXPECT_TRUE(fs::is_empty(fresh / "checkpoints" / "logs"));
  const fs::path built = vtest::BuiltRoot();
  for (const fs::directory_entry &e : fs::recursive_directory_iterator(built)) {
    const fs::path rel = fs::relative(e.path(), built);
    if (rel.string().starts_with("checkpoints/logs/")) continue;
    EXPECT_TRUE(fs::exists(fresh / rel)) << rel;
  }

  fs::create_directory(dir_.Path() / "empty");
  EXPECT_EQ(Sim("init empty").code, 0) << "an existing empty folder will do";
  const Result again = Sim("init fresh");
  EXPECT_EQ(again.code, 1);
  EXPECT_THAT(again.err, HasSubstr("fresh is not empty"));

  // Its closing hint used to name a vantrel-sim that no PATH held; typed as printed, it flies.
  ASSERT_THAT(r.out, ::testing::EndsWith("\n")) << r.out;
  const std::string last = r.out.substr(r.out.rfind('\n', r.out.size() - 2) + 1);
  ASSERT_THAT(last, ::testing::StartsWith("  ")) << r.out;
  const std::string line = last.substr(2, last.size() - 3);
  EXPECT_THAT(line, HasSubstr("Vantrel/Habana Sprint"));
  if (!vtest::UnderWine()) {  // the Windows build's hint is for cmd
    const fs::path out = capture_.Path() / "hint";
    const std::string typed = "cd / && export PATH=/usr/bin:/bin && " + line + " >" + Quote(out.string()) + " 2>&1";
    EXPECT_EQ(std::system(typed.c_str()), 0) << line;
    EXPECT_THAT(vtest::ReadFile(out), HasSubstr("Flew " + (fresh / "Scenarios/Vantrel/Habana Sprint.scn").string()));
  }
}

TEST_F(VantrelSimTest, WithoutAScenarioItFliesTheBundledDemoOnceThereIsOne) {
  const fs::path root = MakeRoot("root");
  fs::remove(root / "Scenarios/Vantrel/Habana Sprint.scn");  // once the build bundles it
  const Result missing = Sim("--root root");
  EXPECT_EQ(missing.code, 1);
  EXPECT_THAT(missing.err, HasSubstr("the bundled demo race \"Scenarios/Vantrel/Habana Sprint.scn\" is not in"));

  dir_.Write("root/Scenarios/Vantrel/Habana Sprint.scn",
             "BEGIN_SHIPS\nGL-01:DeltaGlider\nEND\nEND_SHIPS\nBEGIN_EVENTS\n  1 QUIT\nEND_EVENTS\n");
  const Result demo = Sim("--root root");
  EXPECT_EQ(demo.code, 0) << demo.err;
  EXPECT_THAT(demo.out, HasSubstr("Flew " + (root / "Scenarios/Vantrel/Habana Sprint.scn").string() +
                                  ": 1.00 s of simulation time"));
}

TEST_F(VantrelSimTest, AScenarioErrorNamesTheFileAndLineAndEndsTheRun) {
  MakeRoot("root");
  dir_.Write("root/Scenarios/bad.scn", "BEGIN_SHIPS\nGL-01:DeltaGlider\n  STATUS Landed Pluto\nEND\nEND_SHIPS\n");
  dir_.Write("root/Scenarios/mode.scn",
             "BEGIN_SHIPS\nGL-01:DeltaGlider\nEND\nEND_SHIPS\nBEGIN_MFD Left\n  TYPE User\n  MODE Vantrel X\n"
             "END_MFD\n");
  const Result bad = Sim("bad --root root --save out.scn");
  EXPECT_EQ(bad.code, 1);
  EXPECT_THAT(bad.err, HasSubstr("Scenarios/bad.scn:3: error: unknown body 'Pluto'"));
  EXPECT_THAT(bad.out, Not(HasSubstr("Flew")));
  EXPECT_FALSE(fs::exists(dir_.Path() / "out.scn"));

  // A mode of a plug-in that is not loaded shows its name, as in the simulator.
  const Result mode = Sim("mode.scn --root root --until 1");
  EXPECT_EQ(mode.code, 0);
  EXPECT_THAT(mode.err, HasSubstr("mode.scn:7: warning: no MFD mode named 'Vantrel X' (modes of the loaded plug-ins: "
                                  "Probe MFD): the display shows its name only"));
  const Result none = Sim("run nowhere --root root");
  EXPECT_EQ(none.code, 1);
  EXPECT_THAT(none.err, HasSubstr("vantrel-sim: error: no scenario nowhere (tried "));
}

TEST_F(VantrelSimTest, FliesAScenarioAndReportsWhatItWrote) {
  const fs::path root = MakeRoot("root");
  dir_.Write("root/Scenarios/probe.scn", kProbeRace);
  dir_.Write("root/flights/gl-02.csv", kFlight);
  const Result r = Sim("run probe.scn --root root --until 60 --render renders --save out/end.scn --world world.json");
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.err, "") << "no progress line without a terminal";

  // The run stopped at the QUIT, and says how fast it went and what it wrote.
  EXPECT_THAT(r.out, HasSubstr("Flew " + (root / "Scenarios/probe.scn").string() + ": 30.00 s of simulation time in "));
  EXPECT_THAT(r.out, HasSubstr(" simulated seconds per wall-clock second.\n"));
  EXPECT_THAT(r.out, HasSubstr("Race logs written:\n  " + (root / "checkpoints/logs/probe-GL-02.html").string()));
  // Eight renders and the index that shows them.
  EXPECT_THAT(r.out, HasSubstr("Renders: 9 files in " + (dir_.Path() / "renders").string() + ", shown by " +
                               (dir_.Path() / "renders/index.html").string() + "\n"));
  EXPECT_THAT(r.out, HasSubstr("Saved scenario: " + (root / "Scenarios/mid.scn").string()));
  EXPECT_THAT(r.out, HasSubstr("Saved scenario: " + (dir_.Path() / "out/end.scn").string()));
  EXPECT_THAT(r.out, HasSubstr("World dump: " + (dir_.Path() / "world.json").string()));

  for (const char *tag : {"after-start", "end"})
    for (const char *display : {"GL-01-Left", "GL-02-Right"})
      for (const char *ext : {".svg", ".trace"}) {
        const fs::path p = dir_.Path() / "renders" / (std::string(tag) + "-" + display + ext);
        EXPECT_TRUE(fs::exists(p)) << p;
      }
  // The render at 4 s shows what the keys, buttons and input box did by then.
  const std::string trace = dir_.Read("renders/after-start-GL-01-Left.trace");
  EXPECT_THAT(trace, HasSubstr("\"COUNT 4\""));
  EXPECT_THAT(trace, HasSubstr("\"TEXT habana\""));
  EXPECT_THAT(trace, HasSubstr("\"RELEASES 1\""));
  EXPECT_THAT(trace, HasSubstr("\"T 4.00\""));
  EXPECT_THAT(dir_.Read("renders/end-GL-02-Right.trace"), HasSubstr("\"COUNT 1\""));
  EXPECT_THAT(dir_.Read("world.json"), HasSubstr("\"GL-02\""));

  const std::string mid = dir_.Read("root/Scenarios/mid.scn");
  EXPECT_THAT(mid, HasSubstr("BEGIN_DESC\n  The probe's race.\nEND_DESC\n"));
  EXPECT_THAT(mid, HasSubstr("BEGIN_MFD Left\n  TYPE User\n  MODE Probe MFD\n  COUNT 4\n  TEXT habana\n"));
  EXPECT_THAT(mid, HasSubstr("BEGIN_MFD Right GL-02\n  TYPE User\n  MODE Probe MFD\n  COUNT 0\n"));
  EXPECT_THAT(mid, HasSubstr("BEGIN_EVENTS\n  3.0 KEY GL-02 Right P\n  25.0 QUIT\nEND_EVENTS\n"));
  EXPECT_THAT(mid, HasSubstr("BEGIN_REPLAY GL-02\n  FILE flights/gl-02.csv\n  OFFSET 6.0\nEND_REPLAY\n"));
  EXPECT_THAT(dir_.Read("out/end.scn"), Not(HasSubstr("BEGIN_EVENTS")));
}

// Each line's words, numbers compared with a tolerance.
void ExpectSameScenario(const std::string &a, const std::string &b) {
  std::istringstream sa(a), sb(b);
  std::string la, lb;
  int line = 0;
  while (true) {
    const bool ga = static_cast<bool>(std::getline(sa, la)), gb = static_cast<bool>(std::getline(sb, lb));
    ++line;
    ASSERT_EQ(ga, gb) << "line " << line;
    if (!ga) return;
    std::istringstream wa(la), wb(lb);
    std::string x, y;
    while (true) {
      const bool ha = static_cast<bool>(wa >> x), hb = static_cast<bool>(wb >> y);
      ASSERT_EQ(ha, hb) << "line " << line << ": " << la << " | " << lb;
      if (!ha) break;
      double dx = 0, dy = 0;
      const bool nx = std::from_chars(x.data(), x.data() + x.size(), dx).ptr == x.data() + x.size();
      const bool ny = std::from_chars(y.data(), y.data() + y.size(), dy).ptr == y.data() + y.size();
      if (nx && ny) {
        EXPECT_NEAR(dx, dy, 1e-6 * std::max(1.0, std::abs(dx))) << "line " << line << ": " << la << " | " << lb;
      } else {
        EXPECT_EQ(x, y) << "line " << line;
      }
    }
  }
}

TEST_F(VantrelSimTest, ASavedScenarioReadBackContinuesTheRun) {
  MakeRoot("root");
  dir_.Write("root/Scenarios/probe.scn", kProbeRace);
  dir_.Write("root/flights/gl-02.csv", kFlight);
  const Result whole = Sim("probe.scn --root root --until 30 --save whole.scn");
  ASSERT_EQ(whole.code, 0) << whole.err;
  const Result first = Sim("probe.scn --root root --until 5");
  ASSERT_EQ(first.code, 0) << first.err;
  const Result rest = Sim("mid --root root --until 25 --save rest.scn");
  ASSERT_EQ(rest.code, 0) << rest.err;
  const std::string a = dir_.Read("whole.scn"), b = dir_.Read("rest.scn");
  EXPECT_THAT(a, HasSubstr("BEGIN_FLIGHTPLAN GL-01\n  START 0.0\n  WAYPOINT -82.3 23.0 900.0 150.0\n"));
  ExpectSameScenario(a, b);
}

// Plug-in blocks, with a plug-in of the test's own that keeps its state through opcLoadState and
// opcSaveState only; the block of a plug-in that is not loaded comes back as it came.
TEST_F(VantrelSimTest, APluginsBlockGoesToItAndComesBackFromItsSave) {
  const fs::path root = MakeRoot("root");
  fs::copy_file(StateProbe(), root / "Modules" / "Plugin" / vtest::ModuleFile("ProbeState"));
  dir_.Write("root/Orbiter.cfg", "ACTIVE_MODULES\n  VantrelProbe\n  ProbeState\nEND_MODULES\n");
  const std::string tool = "BEGIN_SomeTool\n  EnableFullScreenMode 0\nEND\n";
  dir_.Write("root/Scenarios/blocks.scn", tool + "BEGIN_SHIPS\nGL-01:DeltaGlider\nEND\nEND_SHIPS\n");
  const Result first = Sim("-v blocks --root root --until 1 --save first.scn");
  ASSERT_EQ(first.code, 0) << first.err;
  EXPECT_THAT(first.out, HasSubstr("blocks.scn:1: "));
  EXPECT_THAT(first.out, HasSubstr("no plug-in SomeTool is loaded; the block is kept and written back as it came"));
  // A plug-in that saves a state and had no block gets one before the ships, as the simulator writes it.
  std::string saved = dir_.Read("first.scn");
  EXPECT_THAT(saved, HasSubstr(tool));
  EXPECT_THAT(saved, HasSubstr("BEGIN_ProbeState\n  LOADS 0\n  LINES 0\n  NOTE none\nEND\n\nBEGIN_SHIPS\n"));

  // Its block, in any letter case, is handed to it up to its END, and what it saves replaces it.
  saved.replace(saved.find("BEGIN_ProbeState"), 16, "BEGIN_probestate");
  saved.replace(saved.find("NOTE none"), 9, "NOTE hello");
  dir_.Write("root/Scenarios/second.scn", saved);
  const Result second = Sim("-v second --root root --until 1 --save second-saved.scn");
  ASSERT_EQ(second.code, 0) << second.err;
  EXPECT_THAT(second.out, Not(HasSubstr("BEGIN_probestate")));
  const std::string again = dir_.Read("second-saved.scn");
  EXPECT_THAT(again, HasSubstr("BEGIN_ProbeState\n  LOADS 1\n  LINES 3\n  NOTE hello\nEND\n"));
  EXPECT_THAT(again, Not(HasSubstr("probestate")));
  EXPECT_THAT(again, HasSubstr(tool));

  // Without the plug-in its block is kept like any other, and said only in verbose output.
  dir_.Write("root/Orbiter.cfg", "ACTIVE_MODULES\n  VantrelProbe\nEND_MODULES\n");
  const Result third = Sim("second-saved.scn --root root --until 1 --save third.scn");
  ASSERT_EQ(third.code, 0) << third.err;
  EXPECT_THAT(third.out + third.err, Not(HasSubstr("BEGIN_ProbeState")));
  EXPECT_THAT(dir_.Read("third.scn"), HasSubstr("BEGIN_ProbeState\n  LOADS 1\n  LINES 3\n  NOTE hello\nEND\n"));
}

TEST_F(VantrelSimTest, TheRunWorksInsideTheRootAndPathsAreTheUsers) {
  const fs::path root = MakeRoot("root");
  dir_.Write("root/Scenarios/Vantrel/log.scn",
             "BEGIN_SHIPS\nGL-01:DeltaGlider\nEND\nEND_SHIPS\n"
             "BEGIN_MFD Left\n  TYPE User\n  MODE Probe MFD\nEND_MFD\n"
             "BEGIN_EVENTS\n  0.5 KEY GL-01 Left S\n  1 QUIT\nEND_EVENTS\n");
  // Started in the root: the root is found by its Modules/, the scenario below Scenarios/.
  const Result inside = Sim("Vantrel/log --save here.scn", root);
  ASSERT_EQ(inside.code, 0) << inside.err;
  EXPECT_TRUE(fs::exists(root / "here.scn"));
  EXPECT_THAT(inside.out, HasSubstr("Race logs written:\n  " + (root / "checkpoints/logs/probe-GL-01.html").string()));

  // Started elsewhere: logs still land in the root, the save next to the user.
  fs::create_directories(dir_.Path() / "elsewhere");
  const Result outside = Sim("--root ../root Vantrel/log.scn --save there.scn", dir_.Path() / "elsewhere");
  ASSERT_EQ(outside.code, 0) << outside.err;
  EXPECT_TRUE(fs::exists(dir_.Path() / "elsewhere" / "there.scn"));
  EXPECT_THAT(outside.out, HasSubstr("Race logs written:\n  " + (root / "checkpoints/logs/probe-GL-01.html").string()));
  const Result quiet = Sim("--root root Vantrel/log.scn --until 0.2");
  ASSERT_EQ(quiet.code, 0) << quiet.err;
  EXPECT_THAT(quiet.out, HasSubstr("Race logs written: none\n"));

  // A folder without checkpoints/logs loses its logs in the simulator; the run used to make the
  // folder in silence, and now says so and leaves it missing.
  fs::remove_all(root / "checkpoints" / "logs");
  const Result lost = Sim("--root root Vantrel/log.scn");
  ASSERT_EQ(lost.code, 0) << lost.err;
  EXPECT_THAT(lost.err,
              HasSubstr("warning: race logs cannot be written to " + (root / "checkpoints" / "logs").string() +
                        ": it is missing; the instrument never makes the folder"));
  EXPECT_THAT(lost.out, HasSubstr("Race logs written: none\n"));
  EXPECT_FALSE(fs::exists(root / "checkpoints" / "logs"));
}

TEST_F(VantrelSimTest, DeletionIsDeferredUnlessAskedOtherwise) {
  MakeRoot("root");
  dir_.Write("root/Scenarios/delete.scn",
             "BEGIN_SHIPS\nGL-01:DeltaGlider\nEND\nX-1:DeltaGlider\nEND\nEND_SHIPS\n"
             "BEGIN_MFD Left\n  TYPE User\n  MODE Probe MFD\nEND_MFD\n"
             "BEGIN_EVENTS\n  1 DELETE X-1\n  1 QUIT\nEND_EVENTS\n");
  // The probe's SEEN is the vessel count at the last frame's pre-step.
  for (const auto &[option, seen] : {std::pair{"", "SEEN 2"}, std::pair{"--deletion deferred", "SEEN 2"},
                                     std::pair{"--deletion immediate", "SEEN 1"}}) {
    const Result r = Sim(std::string("delete --root root --save d.scn ") + option);
    ASSERT_EQ(r.code, 0) << r.err;
    const std::string saved = dir_.Read("d.scn");
    EXPECT_THAT(saved, HasSubstr(seen)) << option;
    EXPECT_THAT(saved, Not(HasSubstr("X-1"))) << option;
  }
}

TEST_F(VantrelSimTest, RuntimeProblemsAreReportedAndFailedOutputsFailTheRun) {
  MakeRoot("root");
  dir_.Write("root/Scenarios/warn.scn",
             "BEGIN_SHIPS\nGL-01:DeltaGlider\nEND\nEND_SHIPS\n"
             "BEGIN_EVENTS\n  0.5 INPUT nobody\n  0.6 SAVE Scenarios/warn.scn/x.scn\n  1 QUIT\nEND_EVENTS\n");
  const Result r = Sim("warn --root root");
  EXPECT_EQ(r.code, 1);
  EXPECT_THAT(r.err, HasSubstr("warn.scn:6: warning: t=0.5 s: no input box is open"));
  EXPECT_THAT(r.err, HasSubstr("warn.scn:7: error: t=0.6 s: cannot write the scenario Scenarios/warn.scn/x.scn"));
  EXPECT_THAT(r.out, HasSubstr("Flew "));
}

}  // namespace
