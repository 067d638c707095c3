// The contestants page: rows and gaps, own-minus-target values, accelerations from force and
// weight, and a target index that names no vessel.
#include <gmock/gmock.h>

#include <string>
#include <vector>

#include "plugin/mfd/vantrel_mfd.h"
#include "plugin/race/registry.h"
#include "tests/support/drawn_text.h"
#include "tests/support/test_world.h"

namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using vtest::TextRow;

constexpr COLORREF kGreen = 0x0000FF00;
constexpr COLORREF kWhite = 0x00FFFFFF;
constexpr const char *kTitle = "Contestants Information Page";

class ContestantsPageTest : public vtest::WorldTest {
 protected:
  void SetUp() override {
    WorldTest::SetUp();
    InitPlugin(nullptr);
    // Level unaccelerated flight, one above the other.
    own = Flying("GL-01", 0.0, 0.0, 1000.0, 150.0, 350.0);
    target = Flying("GL-02", 0.0, 0.0, 500.0, 120.0, 10.0);
    ASSERT_TRUE(sim().displays.OpenDisplay(own, MFD_LEFT, "Vantrel MFD"));
    display = sim().displays.GetDisplay(own, MFD_LEFT);
    view = static_cast<VantrelMFD *>(display->mfd)->view;
    view->page = 1;
    view->targetIndex = 1;
  }
  void TearDown() override {
    sim().Shutdown();
    ExitPlugin(nullptr);
    WorldTest::TearDown();
  }
  std::vector<TextRow> Draw() {
    sim().displays.Redraw(*display);
    return vtest::TextRows(display->dc);
  }
  std::vector<std::string> Texts() {
    std::vector<std::string> out;
    for (const TextRow &r : Draw()) out.push_back(r.text);
    return out;
  }
  bool OnlyTheTitle() const {
    const auto calls = display->dc.Calls();
    return calls.size() == 1 && calls[0].op == simhost::DrawOp::Title && calls[0].text == kTitle;
  }

  OBJHANDLE own = nullptr, target = nullptr;
  simhost::Display *display = nullptr;
  RacerView *view = nullptr;
};

TEST_F(ContestantsPageTest, TargetOwnAndDifferences) {
  const std::vector<TextRow> rows = Draw();
  ASSERT_FALSE(display->dc.Calls().empty());
  EXPECT_EQ(display->dc.Calls()[0].op, simhost::DrawOp::Title);
  EXPECT_EQ(display->dc.Calls()[0].text, kTitle);
  std::vector<std::string> texts;
  std::vector<COLORREF> colours;
  for (const TextRow &r : rows) {
    texts.push_back(r.text);
    colours.push_back(r.color);
    EXPECT_EQ(r.x, 7);
  }
  // Level flight: net force 0 and weight -m g, so the vertical value is g and the load 1 G.
  EXPECT_THAT(texts, ElementsAre("Target    : GL-02", "Altitude  : 0.50 km", "Airspeed  : 120.00 m/s",
                                 "Heading   : 10.00 \xB0", "Accel.    : 0.00 m/s (1.00 Gs)", "v.Accel.  : 9.81 m/s",
                                 "Focus     : GL-01", "Altitude  : 1.00 km", "Airspeed  : 150.00 m/s",
                                 "Heading   : 350.00 \xB0", "Accel.    : 0.00 m/s (1.00 Gs)", "v.Accel.  : 9.81 m/s",
                                 "Rel. Alt. : 0.50 km", "Rel. Vel. : 30.00 m/s", "Rel. Head.: 340.00 \xB0",
                                 "Rel. Pos. : 0.50 0.00 0.00 km", "Distance  : 0.50 km"));
  std::vector<COLORREF> expectedColours(17, kGreen);
  expectedColours[0] = expectedColours[6] = kWhite;
  EXPECT_EQ(colours, expectedColours);
  EXPECT_EQ(display->dc.textColor, kGreen) << "the page ends in green";
  EXPECT_EQ(static_cast<unsigned char>(texts[3].back()), 0xB0) << "the degree sign is the code page's byte";
}

TEST_F(ContestantsPageTest, RowsAndGap) {
  struct Case {
    DWORD height;
    std::vector<int> rows;
  };
  const Case cases[] = {
      {200, {20, 30, 40, 50, 60, 70, 85, 95, 105, 115, 125, 135, 150, 160, 170, 180, 190}},
      // G = 16.5 cut to 16.
      {220, {22, 33, 44, 55, 66, 77, 93, 104, 115, 126, 137, 148, 164, 175, 186, 197, 208}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.height);
    VantrelMFD mfd(256, c.height, oapiGetVesselInterface(own));
    simhost::RecordingDC dc;
    mfd.Update(dc.Handle());
    std::vector<int> ys;
    for (const TextRow &r : vtest::TextRows(dc)) {
      ys.push_back(r.y);
      EXPECT_EQ(r.x, 7);
    }
    EXPECT_EQ(ys, c.rows);
  }
}

TEST_F(ContestantsPageTest, HeadingDifferenceIsNotWrapped) {
  struct Case {
    double ownHeading, targetHeading;  // [deg]
    const char *shown;
  };
  for (const Case &c : {Case{350.0, 10.0, "Rel. Head.: 340.00 \xB0"}, Case{10.0, 350.0, "Rel. Head.: -340.00 \xB0"}}) {
    Move(own, 0.0, 0.0, 1000.0, 150.0, c.ownHeading);
    Move(target, 0.0, 0.0, 500.0, 120.0, c.targetHeading);
    EXPECT_EQ(Texts().at(14), c.shown);
  }
}

TEST_F(ContestantsPageTest, OwnVesselAsTarget) {
  view->targetIndex = 0;
  const std::vector<std::string> texts = Texts();
  ASSERT_EQ(texts.size(), 17u);
  EXPECT_EQ(texts[0], "Target    : GL-01");
  EXPECT_THAT(std::vector<std::string>(texts.begin() + 12, texts.end()),
              ElementsAre("Rel. Alt. : 0.00 km", "Rel. Vel. : 0.00 m/s", "Rel. Head.: 0.00 \xB0",
                          "Rel. Pos. : 0.00 0.00 0.00 km", "Distance  : 0.00 km"));
}

TEST_F(ContestantsPageTest, AccelerationsFromForceAndWeight) {
  // One second of climbing at 10 m/s while speeding up by 5 m/s: the net force is m (0, 10, 5),
  // and the weight's -m g adds g to the vertical value.
  simhost::Vessel &t = *sim().world.Find(target);
  sim().world.Place(t, t.lon, t.lat, t.alt + 10.0, t.heading, t.airspeed + 5.0, 1.0);
  std::vector<std::string> texts = Texts();
  EXPECT_EQ(texts.at(4), "Accel.    : 5.00 m/s (2.02 Gs)");
  EXPECT_EQ(texts.at(5), "v.Accel.  : 19.81 m/s");

  // A vessel of mass 0 shows no acceleration rather than inf or nan.
  t.mass = 0.0;
  texts = Texts();
  EXPECT_EQ(texts.at(4), "Accel.    : 0.00 m/s (0.00 Gs)");
  EXPECT_EQ(texts.at(5), "v.Accel.  : 0.00 m/s");
  EXPECT_EQ(texts.at(11), "v.Accel.  : 9.81 m/s") << "the own vessel is unaffected";
}

TEST_F(ContestantsPageTest, IndexThatNamesNoVesselStepsOn) {
  Landed("GL-03", 1.0, 1.0);
  struct Case {
    int index;
    int after;
  };
  // Three vessels: every index at or past the end, and a negative one, wraps to 0 at once.
  for (const Case &c : {Case{7, 0}, Case{3, 0}, Case{-1, 0}}) {
    SCOPED_TRACE(c.index);
    view->targetIndex = c.index;
    Draw();
    EXPECT_TRUE(OnlyTheTitle());
    EXPECT_EQ(view->targetIndex, c.after);
    EXPECT_EQ(Texts().at(0), "Target    : GL-01") << "the next redraw shows the vessel at the new index";
  }

  // The target is deleted: its index now names the vessel after it, one past the end steps on.
  sim().world.SetDeletion(simhost::Deletion::Immediate);
  view->targetIndex = 1;
  sim().world.DeleteVessel(target);
  EXPECT_EQ(Texts().at(0), "Target    : GL-03");
  view->targetIndex = 2;
  Draw();
  EXPECT_TRUE(OnlyTheTitle());
  EXPECT_EQ(view->targetIndex, 0);
}

TEST_F(ContestantsPageTest, TargetWithoutAnInterface) {
  simhost::Vessel &t = *sim().world.Find(target);
  simhost::VesselInstance &instance = *sim().modules.Instance(t.handle);
  VESSEL *iface = instance.iface;
  instance.iface = nullptr;
  Draw();
  instance.iface = iface;
  EXPECT_TRUE(OnlyTheTitle());
  EXPECT_EQ(view->targetIndex, 1) << "the index names a vessel, so it stays";
  EXPECT_EQ(Texts().size(), 17u);
}

}  // namespace
