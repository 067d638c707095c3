// The instrument's frame and controls, driven through the stand-in's displays.
#include <gmock/gmock.h>

#include <cmath>

#include <cstring>
#include <string>

#include "plugin/mfd/vantrel_mfd.h"
#include "plugin/race/registry.h"
#include "tests/support/test_world.h"

namespace {

// Checks how the instrument answers keys, buttons, labels and menus, and what state it keeps for
// each vessel. The fixture starts the plugin and puts one flying racer in a fresh world; tests
// then open displays on that racer and send input either through the display or straight to the
// instance. Page, zoom, target and shown checkpoint live in a view shared by the vessel's
// displays, so a test can set a field there, press a key and read the result back. The plugin has
// to be initialised before a display opens, and displays have to close before it exits.
class MfdTest : public vtest::WorldTest {
 protected:
  void SetUp() override {
    WorldTest::SetUp();
    InitPlugin(nullptr);
    racer = Flying("GL-01", -82.4, 23.0, 1500.0, 120.0);
  }
  void TearDown() override {
    sim().Shutdown();  // displays close while the mode is registered
    ExitPlugin(nullptr);
    WorldTest::TearDown();
  }
  // The instance stays with its display, so callers use the pointer but don't delete it.
  VantrelMFD *Open(OBJHANDLE v, int side = MFD_LEFT) {
    EXPECT_TRUE(sim().displays.OpenDisplay(v, side, "Vantrel MFD"));
    return static_cast<VantrelMFD *>(sim().displays.GetDisplay(v, side)->mfd);
  }
  // Goes to the racer's display on the given side, whichever vessels other displays show; the
  // result tells whether the key was consumed.
  bool Key(DWORD key, int side = MFD_LEFT) { return sim().displays.SendKey(racer, side, key); }
  void AddCheckpoints(RaceState &race, int n) {
    for (int i = 0; i < n; ++i) race.checkpoints.push_back(Checkpoint{});
  }
  OBJHANDLE racer = nullptr;
};

// The expected values fit height / 20 and width / 35 with the remainder dropped: 256 / 20 gives 12
// and 256 / 35 gives 7. The 34 by 19 case lies just under both divisors, so both metrics are 0.
TEST_F(MfdTest, DisplayMetricsFromThePackedSize) {
  struct Case {
    DWORD w, h;
    std::uint32_t lineHeight, columnWidth;
  };
  const Case cases[] = {{256, 200, 10, 7}, {256, 256, 12, 7}, {34, 19, 0, 0}, {350, 400, 20, 10}};
  for (const Case &c : cases) {
    // The size travels in one word, height in the upper 16 bits and width in the lower. The result
    // is the new instance's address as an integer, and as no display holds it, the test deletes
    // it.
    const OAPI_MSGTYPE r = MsgProc(OAPI_MSG_MFD_OPENED, MFD_LEFT, c.h << 16 | c.w,
                                   reinterpret_cast<LPARAM>(oapiGetVesselInterface(racer)));
    auto *mfd = reinterpret_cast<VantrelMFD *>(r);
    ASSERT_NE(mfd, nullptr);
    EXPECT_EQ(mfd->lineHeight, c.lineHeight) << c.w << "x" << c.h;
    EXPECT_EQ(mfd->columnWidth, c.columnWidth) << c.w << "x" << c.h;
    EXPECT_EQ(mfd->width, c.w);
    EXPECT_EQ(mfd->height, c.h);
    delete mfd;
  }
  EXPECT_EQ(MsgProc(2, MFD_LEFT, 256u << 16 | 256u, reinterpret_cast<LPARAM>(oapiGetVesselInterface(racer))), 0);
}

TEST_F(MfdTest, DisplaysOfOneVesselShareTheView) {
  VantrelMFD *left = Open(racer, MFD_LEFT);
  VantrelMFD *right = Open(racer, MFD_RIGHT);
  EXPECT_EQ(left->view, right->view);
  OBJHANDLE other = Flying("GL-02", -82.3, 23.0, 1500.0, 120.0);
  VantrelMFD *second = Open(other);
  EXPECT_NE(second->view, left->view);
  EXPECT_EQ(second->view->race->vessel, other);

  // Commands on one display show on the other; the view outlives closing both.
  Key(OAPI_KEY_P, MFD_LEFT);
  // P has moved the shared view from page 0 to 1; Z, a map page key, must leave it there although
  // it arrives through the other display.
  Key(OAPI_KEY_Z, MFD_RIGHT);
  EXPECT_EQ(right->view->page, 1);
  sim().displays.CloseDisplay(racer, MFD_LEFT);
  sim().displays.CloseDisplay(racer, MFD_RIGHT);
  VantrelMFD *again = Open(racer);
  EXPECT_EQ(again->view->page, 1);
}

TEST_F(MfdTest, PageKeyCyclesAndRelabels) {
  Open(racer);
  simhost::Display *d = sim().displays.GetDisplay(racer, MFD_LEFT);
  sim().displays.ButtonLabel(racer, MFD_LEFT, 0);
  // Cleared before each press, so a set flag can only come from that press.
  d->dirty = false;
  // The rows follow the presses from page 0: pages 1 and 2, then the wrap back to 0.
  const char *expected[][3] = {{"PG", "TG-", "TG+"}, {"PG", "ZIN", "ZOU"}, {"PG", "TOG", "LOD"}};
  for (const auto &labels : expected) {
    EXPECT_TRUE(Key(OAPI_KEY_P));
    EXPECT_TRUE(d->dirty && d->buttonsDirty) << "the page switch redraws display and buttons";
    for (int bt = 0; bt < 3; ++bt) EXPECT_STREQ(sim().displays.ButtonLabel(racer, MFD_LEFT, bt), labels[bt]);
    d->dirty = false;
  }
}

TEST_F(MfdTest, LabelsAndMenusPerPage) {
  VantrelMFD *mfd = Open(racer);
  const char *race[] = {"PG", "TOG", "LOD", "RES", "CK-", "CK+"};
  const char *lines[] = {"switch page", "start/pause race",         "load checkpoint file",
                         "reset race",  "info previous checkpoint", "info next checkpoint"};
  const char keys[] = {'P', 'S', 'L', 'R', '[', ']'};
  const MFDBUTTONMENU *menu = nullptr;
  ASSERT_EQ(mfd->ButtonMenu(&menu), 6);
  for (int i = 0; i < 6; ++i) {
    EXPECT_STREQ(mfd->ButtonLabel(i), race[i]);
    EXPECT_STREQ(menu[i].line1, lines[i]);
    EXPECT_EQ(menu[i].line2, nullptr);
    EXPECT_EQ(menu[i].selchar, keys[i]);
  }
  EXPECT_EQ(mfd->ButtonLabel(6), nullptr);
  EXPECT_EQ(mfd->ButtonLabel(-1), nullptr);
  EXPECT_EQ(mfd->ButtonMenu(nullptr), 6) << "a null pointer stores nothing";

  mfd->view->page = 1;
  EXPECT_EQ(mfd->ButtonMenu(&menu), 3);
  EXPECT_STREQ(menu[1].line1, "prev. target");
  EXPECT_EQ(mfd->ButtonLabel(5), nullptr);
  // Button 5 is CK+ on the race page, but this page has three buttons, so the press is refused.
  EXPECT_FALSE(mfd->ConsumeButton(5, PANEL_MOUSE_LBDOWN));
  mfd->view->page = 2;
  EXPECT_EQ(mfd->ButtonMenu(&menu), 3);
  EXPECT_STREQ(menu[2].line1, "zoom out");
  EXPECT_EQ(menu[1].selchar, 'Z');

  mfd->view->page = 7;  // no such page: nothing
  // Reset because the previous page's menu is still stored here and would hide whether the call
  // wrote anything.
  menu = nullptr;
  EXPECT_EQ(mfd->ButtonMenu(&menu), 0);
  EXPECT_EQ(menu, nullptr);
  EXPECT_EQ(mfd->ButtonLabel(0), nullptr);
  EXPECT_FALSE(mfd->ConsumeButton(0, PANEL_MOUSE_LBDOWN));
  EXPECT_TRUE(mfd->ConsumeKeyBuffered(OAPI_KEY_P)) << "the page key works on any page";
  // An unknown page goes to 0; plain modulo stepping would give (7 + 1) % 3 = 2.
  EXPECT_EQ(mfd->view->page, 0);
}

TEST_F(MfdTest, CheckpointBrowser) {
  VantrelMFD *mfd = Open(racer);
  RacerView &v = *mfd->view;
  EXPECT_FALSE(Key(OAPI_KEY_LBRACKET)) << "CK- without checkpoints is not consumed";
  // Starts away from 0 so that the reset by the next key shows.
  v.shownCheckpoint = 3;
  EXPECT_TRUE(Key(OAPI_KEY_RBRACKET));
  EXPECT_EQ(v.shownCheckpoint, 0) << "CK+ without checkpoints sets entry 0";

  AddCheckpoints(*v.race, 4);
  EXPECT_TRUE(Key(OAPI_KEY_LBRACKET));
  // Stepping back from entry 0 wraps to the last of the four.
  EXPECT_EQ(v.shownCheckpoint, 3);
  EXPECT_TRUE(Key(OAPI_KEY_RBRACKET));
  EXPECT_EQ(v.shownCheckpoint, 0);
  EXPECT_TRUE(sim().displays.SendButton(racer, MFD_LEFT, 5, PANEL_MOUSE_LBDOWN));
  EXPECT_EQ(v.shownCheckpoint, 1);
  v.shownCheckpoint = -1;  // beyond the list counts as a large index
  Key(OAPI_KEY_RBRACKET);
  EXPECT_EQ(v.shownCheckpoint, 0);
}

TEST_F(MfdTest, TargetStepping) {
  VantrelMFD *mfd = Open(racer);
  RacerView &v = *mfd->view;
  v.page = 1;
  EXPECT_TRUE(Key(OAPI_KEY_LBRACKET)) << "one vessel: consumed";
  // With a single vessel both directions wrap onto index 0.
  EXPECT_EQ(v.targetIndex, 0);
  EXPECT_TRUE(Key(OAPI_KEY_RBRACKET));
  EXPECT_EQ(v.targetIndex, 0);

  for (int i = 2; i <= 5; ++i) Landed("V" + std::to_string(i), 0, 0);
  v.targetIndex = 4;
  Key(OAPI_KEY_RBRACKET);
  EXPECT_EQ(v.targetIndex, 0);
  Key(OAPI_KEY_LBRACKET);
  EXPECT_EQ(v.targetIndex, 4);

  // A stale target after deletions: 7 among 3 vessels.
  sim().world.SetDeletion(simhost::Deletion::Immediate);
  // The higher index goes first, so index 3 still names the same vessel for the second deletion.
  sim().world.DeleteVessel(oapiGetVesselByIndex(4));
  sim().world.DeleteVessel(oapiGetVesselByIndex(3));
  v.targetIndex = 7;
  Key(OAPI_KEY_RBRACKET);
  // Stepping forward from any index at or past the end gives 0, not (7 + 1) % 3 = 2.
  EXPECT_EQ(v.targetIndex, 0);
  v.targetIndex = 7;
  Key(OAPI_KEY_LBRACKET);
  // Stepping back only subtracts one, so the index is still outside the three vessels.
  EXPECT_EQ(v.targetIndex, 6);
}

TEST_F(MfdTest, MapZoomAndButtonEvents) {
  VantrelMFD *mfd = Open(racer);
  RacerView &v = *mfd->view;
  v.page = 2;
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(sim().displays.SendButton(racer, MFD_LEFT, 1, PANEL_MOUSE_LBDOWN));
  // Each press doubles the zoom: 1, 2, 4, 8.
  EXPECT_EQ(v.mapZoom, 8.0);
  v.mapZoom = 1.0;
  EXPECT_TRUE(Key(OAPI_KEY_X));
  EXPECT_EQ(v.mapZoom, 0.5);
  // Only the press acts: release and held events change nothing, not even the page.
  for (int event : {PANEL_MOUSE_LBUP, PANEL_MOUSE_LBPRESSED})
    for (int bt : {0, 1, 2}) EXPECT_FALSE(sim().displays.SendButton(racer, MFD_LEFT, bt, event));
  EXPECT_EQ(v.mapZoom, 0.5);
  EXPECT_EQ(v.page, 2);
  EXPECT_FALSE(Key(OAPI_KEY_S)) << "no such command on the map page";
}

TEST_F(MfdTest, MapZoomStaysInsideItsRangeAndComesBack) {
  VantrelMFD *mfd = Open(racer);
  RacerView &v = *mfd->view;
  v.page = 2;
  // Unbounded, 1,075 presses of ZOU reached 0 and no ZIN brought the map back.
  for (int i = 0; i < 60; ++i) Key(OAPI_KEY_X);
  // Powers of two are exact in a double, so exact comparison works here and below.
  EXPECT_EQ(v.mapZoom, std::ldexp(1.0, -60)) << "every press inside the range halves";
  for (int i = 0; i < 2000; ++i) Key(OAPI_KEY_X);
  EXPECT_EQ(v.mapZoom, std::ldexp(1.0, -60));
  for (int i = 0; i < 60; ++i) Key(OAPI_KEY_Z);
  // Presses at the limit leave no debt: 60 steps back are enough after 2,000 extra ones.
  EXPECT_EQ(v.mapZoom, 1.0);
  for (int i = 0; i < 2000; ++i) Key(OAPI_KEY_Z);
  EXPECT_EQ(v.mapZoom, std::ldexp(1.0, 60));
  Key(OAPI_KEY_X);
  EXPECT_EQ(v.mapZoom, std::ldexp(1.0, 59));
}

TEST_F(MfdTest, RaceCommandsAndTheInputBox) {
  VantrelMFD *mfd = Open(racer);
  EXPECT_TRUE(Key(OAPI_KEY_S)) << "consumed even without a track";
  EXPECT_EQ(mfd->view->race->status, 0);
  EXPECT_TRUE(Key(OAPI_KEY_R));

  EXPECT_TRUE(sim().displays.SendButton(racer, MFD_LEFT, 2, PANEL_MOUSE_LBDOWN));
  ASSERT_TRUE(sim().displays.PendingInput().has_value());
  EXPECT_EQ(sim().displays.PendingInput()->title, "Enter checkpoint filename: (ex. 'habana.chkpt')");
  // The box carries the vessel's view, not the instance that opened it.
  EXPECT_EQ(sim().displays.PendingInput()->usrdata, mfd->view);
  EXPECT_EQ(sim().displays.PendingInput()->visibleLength, 20);
  EXPECT_EQ(sim().displays.PendingInput()->initial, "");

  vtest::ScratchDir dir;
  dir.Write("checkpoints/habana.chkpt", "CheckpointCount = 1\nCheckpoint_1_Name = Gate\n");
  // The name is typed bare; the folder and the .chkpt ending are added to form the path.
  EXPECT_TRUE(sim().displays.EnterInput("habana"));
  EXPECT_STREQ(mfd->view->race->trackPath, "checkpoints/habana.chkpt");
  ASSERT_EQ(mfd->view->race->checkpoints.size(), 1u);
}

TEST_F(MfdTest, AnInstanceNeverReachesAFreedRecord) {
  VantrelMFD *mfd = Open(racer);
  RacerView *view = mfd->view;
  // The record goes with its vessel; an instance left behind (a host that keeps it) does nothing.
  auto *orphan = new VantrelMFD(256, 256, oapiGetVesselInterface(racer));
  sim().world.SetDeletion(simhost::Deletion::Immediate);
  sim().world.DeleteVessel(racer);
  // Called directly, since the record is dropped in this step and no frame runs here.
  RegistryPreStep();
  EXPECT_EQ(FindRacerView(racer), nullptr);
  EXPECT_FALSE(orphan->ConsumeKeyBuffered(OAPI_KEY_P));
  EXPECT_EQ(orphan->ButtonLabel(0), nullptr);
  simhost::RecordingDC dc;
  orphan->Update(dc.Handle());
  EXPECT_TRUE(dc.Calls().empty());
  delete orphan;
  (void)view;
}

}  // namespace
