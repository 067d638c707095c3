// The built VantrelMFD module as the simulator meets it: loaded from the simulator folder, driven
// only through its exports and the display (mode, keys, buttons, input box, redraws). Nothing of
// the statically linked plug-in is used here: the module carries its own registry.
#include <gmock/gmock.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "simhost/modules.h"
#include "simhost/render.h"
#include "tests/support/drawn_text.h"
#include "tests/support/test_world.h"

namespace {

namespace fs = std::filesystem;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::MatchesRegex;
using vtest::TextRow;

const std::string kModule = std::string(VANTREL_ROOT_DIR) + "/Modules/Plugin/VantrelMFD.so";

constexpr DWORD kKeyP = 0x19, kKeyL = 0x26, kKeyR = 0x13, kKeyRBracket = 0x1B;
constexpr int kPress = 0x01, kRelease = 0x04;
constexpr COLORREF kGreen = 0x0000FF00, kRed = 0x000000FF, kWhite = 0x00FFFFFF, kLightYellow = 0x00E0FFFF;

// A start gate at the origin and a finish 0.05 degrees north with a speed limit and warnings.
constexpr const char *kSprint =
    "; two gates\n"
    "CheckpointCount = 2\n"
    "Checkpoint_1_Name = Start\n"
    "Checkpoint_1_Alt = 1000\n"
    "Checkpoint_1_AltThresh = 500\n"
    "Checkpoint_1_Radius = 1000\n"
    "Checkpoint_2_Name = Finish\n"
    "Checkpoint_2_Lat = 0.05\n"
    "Checkpoint_2_Alt = 1000\n"
    "Checkpoint_2_AltThresh = 500\n"
    "Checkpoint_2_Radius = 1000\n"
    "Checkpoint_2_MaxSpeed = 150\n"
    "Checkpoint_2_AltWarnDist = 8000\n"
    "Checkpoint_2_VelWarnDist = 8000\n";

class LoadedModuleTest : public vtest::WorldTest {
 protected:
  // The build's simulator folder gives the marker classes and their module; tracks and logs live
  // in the scratch working folder.
  simhost::Options WorldOptions() const override {
    simhost::Options o;
    o.root = VANTREL_ROOT_DIR;
    o.step = 0.5;
    return o;
  }
  void SetUp() override {
    scratch.Write("checkpoints/sprint.chkpt", kSprint);
    fs::create_directories(scratch.Path() / "checkpoints" / "logs");
    WorldTest::SetUp();
    const simhost::Result<> loaded = sim().modules.LoadPlugin(kModule);
    ASSERT_TRUE(loaded) << loaded.problem().Text();
    racer = Flying("GL-01", 0.0, -0.05, 1000.0, 100.0);
    sim().world.SetFocus(racer);
  }
  simhost::Display &Open() {
    EXPECT_TRUE(sim().displays.OpenDisplay(racer, MFD_LEFT, "Vantrel MFD"));
    return *sim().displays.GetDisplay(racer, MFD_LEFT);
  }
  std::vector<TextRow> Draw(simhost::Display &d) {
    sim().displays.Redraw(d);
    return vtest::TextRows(d.dc);
  }
  std::vector<std::string> Labels(int count) {
    std::vector<std::string> out;
    for (int bt = 0; bt < count; ++bt) {
      const char *label = sim().displays.ButtonLabel(racer, MFD_LEFT, bt);
      out.push_back(label ? label : "(null)");
    }
    return out;
  }
  bool Key(DWORD key) { return sim().displays.SendKey(racer, MFD_LEFT, key); }

  vtest::ScratchDir scratch;  // the working folder from construction on
  OBJHANDLE racer = nullptr;
};

TEST_F(LoadedModuleTest, RegistersTheModeFromItsExports) {
  ASSERT_EQ(sim().modules.Plugins().size(), 1u);
  const simhost::PluginExports &p = sim().modules.Plugins()[0];
  EXPECT_TRUE(p.init && p.exit && p.preStep);
  const simhost::MfdMode *mode = sim().displays.FindMode("Vantrel MFD");
  ASSERT_NE(mode, nullptr);
  EXPECT_EQ(mode->key, 0x13u);
  EXPECT_THAT(simhost::DiscoverPlugins(VANTREL_ROOT_DIR), Contains(EndsWith("/Modules/Plugin/VantrelMFD.so")))
      << "the build lays the module out where the host looks";
}

TEST_F(LoadedModuleTest, RaceFromPromptToResults) {
  simhost::Display &d = Open();
  EXPECT_THAT(Draw(d), ElementsAre(TextRow{56, 12, "Load a checkpoint", simhost::RecordingDC::kDefaultTextColor}));
  EXPECT_THAT(Labels(7), ElementsAre("PG", "TOG", "LOD", "RES", "CK-", "CK+", "(null)"));

  // The load command asks for the track by name; the typed name resolves below checkpoints/.
  ASSERT_TRUE(Key(kKeyL));
  ASSERT_TRUE(sim().displays.PendingInput().has_value());
  EXPECT_EQ(sim().displays.PendingInput()->title, "Enter checkpoint filename: (ex. 'habana.chkpt')");
  ASSERT_TRUE(sim().displays.EnterInput("sprint"));
  EXPECT_EQ(oapiGetVesselCount(), 3u) << "a marker vessel per gate";
  std::vector<TextRow> rows = Draw(d);
  ASSERT_EQ(rows.size(), 17u);
  EXPECT_EQ(rows[0].text, "status           :  Idle");
  EXPECT_EQ(rows[2], (TextRow{7, 43, "Start", kWhite}));
  EXPECT_EQ(rows[9].text, "checkpoints/sprint.chkpt");
  EXPECT_EQ(rows[10].text, "Checkpoint Count :  2");

  // TOG starts the race; the timer waits for the start gate.
  ASSERT_TRUE(sim().displays.SendButton(racer, MFD_LEFT, 1, kPress));
  sim().StepFrames(2);
  rows = Draw(d);
  EXPECT_EQ(rows[0].text, "status           :  Racing");
  EXPECT_EQ(rows[1].text, "Elapsed Time     :  0.00s");

  Move(racer, 0.0, 0.0, 1000.0, 100.0);
  sim().StepFrames(5);  // through the gate, then 2 s
  rows = Draw(d);
  EXPECT_EQ(rows[1].text, "Elapsed Time     :  2.00s");
  EXPECT_EQ(rows[2].text, "Finish");

  // Too high inside the finish's warning distance: the altitude line blinks, and while it is off
  // the lines below move up a row.
  Move(racer, 0.0, 0.02, 3000.0, 100.0);
  sim().StepFrame();
  ASSERT_EQ(std::fmod(oapiGetSimTime(), 1.0), 0.0);
  rows = Draw(d);
  ASSERT_EQ(rows.size(), 17u);
  EXPECT_EQ(rows[4], (TextRow{7, 67, "Altitude         :  1.00km", kRed}));
  sim().StepFrame();
  rows = Draw(d);
  ASSERT_EQ(rows.size(), 16u);
  EXPECT_EQ(rows[4], (TextRow{7, 79, "Alt. Threshold   :  500.00m", kGreen}));

  Move(racer, 0.0, 0.05, 1000.0, 100.0);
  sim().StepFrame();
  rows = Draw(d);
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_THAT(rows[0].text, MatchesRegex("Race Time:   [0-9]+\\.[0-9][0-9]s"));
  EXPECT_EQ(rows[1], (TextRow{56, 108, "checkpoints/sprint.chkpt", kLightYellow}));
  EXPECT_EQ(rows[3].y, 132);
  EXPECT_THAT(simhost::TraceText(d), HasSubstr("TEXT 56 96 #ffffe0 \"Race Time:   "));

  // RES clears the finish and brings the full page back.
  ASSERT_TRUE(Key(kKeyR));
  rows = Draw(d);
  ASSERT_EQ(rows.size(), 17u);
  EXPECT_EQ(rows[0].text, "status           :  Idle");
}

TEST_F(LoadedModuleTest, PagesLabelsAndTheContestantsPage) {
  simhost::Display &d = Open();
  Flying("GL-02", 0.0, 0.0, 500.0, 120.0, 90.0);
  ASSERT_TRUE(Key(kKeyP));
  EXPECT_TRUE(d.dirty && d.buttonsDirty);
  EXPECT_THAT(Labels(4), ElementsAre("PG", "TG-", "TG+", "(null)"));
  EXPECT_FALSE(sim().displays.SendButton(racer, MFD_LEFT, 2, kRelease)) << "only the press acts";

  std::vector<TextRow> rows = Draw(d);
  ASSERT_FALSE(d.dc.Calls().empty());
  EXPECT_EQ(d.dc.Calls()[0].op, simhost::DrawOp::Title);
  EXPECT_EQ(d.dc.Calls()[0].text, "Contestants Information Page");
  ASSERT_EQ(rows.size(), 17u);
  EXPECT_EQ(rows[0].text, "Target    : GL-01");

  ASSERT_TRUE(sim().displays.SendButton(racer, MFD_LEFT, 2, kPress));
  rows = Draw(d);
  EXPECT_EQ(rows[0], (TextRow{7, 24, "Target    : GL-02", kWhite}));
  EXPECT_EQ(rows[3].text, "Heading   : 90.00 \xB0");
  EXPECT_EQ(rows[5].text, "v.Accel.  : 9.81 m/s");
  EXPECT_THAT(simhost::TraceText(d), HasSubstr("TEXT 7 60 #00ff00 \"Heading   : 90.00 \xC2\xB0\""));

  // The view outlives the display: reopened, it is still on the contestants page and target.
  sim().displays.CloseDisplay(racer, MFD_LEFT);
  simhost::Display &again = Open();
  EXPECT_EQ(Draw(again)[0].text, "Target    : GL-02");
  ASSERT_TRUE(Key(kKeyRBracket));
  EXPECT_EQ(Draw(again)[0].text, "Target    : GL-01") << "two vessels: TG+ wraps";

  ASSERT_TRUE(Key(kKeyP));
  EXPECT_THAT(Labels(3), ElementsAre("PG", "ZIN", "ZOU"));
  ASSERT_TRUE(sim().displays.SendButton(racer, MFD_LEFT, 0, kPress));
  EXPECT_THAT(Labels(3), ElementsAre("PG", "TOG", "LOD"));
  const MFDBUTTONMENU *menu = nullptr;
  ASSERT_EQ(sim().displays.ButtonMenu(racer, MFD_LEFT, &menu), 6);
  EXPECT_STREQ(menu[2].line1, "load checkpoint file");
}

}  // namespace
