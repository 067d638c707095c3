// The map page, drawn through the stand-in's recording device context.
#include <gmock/gmock.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "host/gdi.h"
#include "plugin/geo/geodesy.h"
#include "plugin/mfd/vantrel_mfd.h"
#include "tests/support/test_world.h"

namespace {

using simhost::DrawCall;
using simhost::DrawOp;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

constexpr COLORREF kRed = 0x000000FF;
constexpr COLORREF kGreen = 0x0000FF00;
constexpr COLORREF kBlue = 0x00FF0000;
constexpr int kFar = 1 << 30;  // how far off the display far points are drawn [px]

std::string Colour(COLORREF c) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "#%02x%02x%02x", c & 0xFFu, (c >> 8) & 0xFFu, (c >> 16) & 0xFFu);
  return buf;
}

// One line per drawing call, with the pen or text colour that drew it; pen selections show in
// the pens of the calls that follow them.
std::vector<std::string> Describe(std::span<const DrawCall> calls) {
  std::vector<std::string> out;
  char buf[512];
  for (const DrawCall &c : calls) {
    const std::string pen = Colour(c.pen.color) + (c.pen.style == PS_DASH ? " dash" : " solid");
    switch (c.op) {
      case DrawOp::Text:
        std::snprintf(buf, sizeof buf, "TEXT %d %d %s %s", c.x, c.y, Colour(c.textColor).c_str(), c.text.c_str());
        break;
      case DrawOp::MoveTo:
        std::snprintf(buf, sizeof buf, "MOVE %d %d", c.x, c.y);
        break;
      case DrawOp::LineTo:
        std::snprintf(buf, sizeof buf, "LINE %d %d %d %d %s", c.x, c.y, c.x2, c.y2, pen.c_str());
        break;
      case DrawOp::Ellipse:
        std::snprintf(buf, sizeof buf, "ELLIPSE %d %d %d %d %s", c.x, c.y, c.x2, c.y2, pen.c_str());
        break;
      case DrawOp::RoundRect:
        std::snprintf(buf, sizeof buf, "ROUNDRECT %d %d %d %d %d %d %s", c.x, c.y, c.x2, c.y2, c.w, c.h, pen.c_str());
        break;
      default:
        continue;
    }
    out.emplace_back(buf);
  }
  return out;
}

std::vector<DrawCall> Only(std::span<const DrawCall> calls, DrawOp op) {
  std::vector<DrawCall> out;
  for (const DrawCall &c : calls)
    if (c.op == op) out.push_back(c);
  return out;
}

// A checkpoint at an offset from the vessel, which sits at longitude and latitude 0 [rad].
Checkpoint At(double lonRad, double latRad, double alt = 1500.0, double band = 100.0, double limit = 200.0) {
  Checkpoint c;
  c.longitude = lonRad * kDegPerRad;
  c.latitude = latRad * kDegPerRad;
  c.altitude = alt;
  c.altitudeThreshold = band;
  c.maxSpeed = limit;
  return c;
}

class MapPageTest : public vtest::WorldTest {
 protected:
  void SetUp() override {
    WorldTest::SetUp();
    InitPlugin(nullptr);
    racer = Flying("GL-01", 0.0, 0.0, 1500.0, 120.0);
    sim().world.SetFocus(racer);
    ASSERT_TRUE(sim().displays.OpenDisplay(racer, MFD_LEFT, "Vantrel MFD"));
    display = sim().displays.GetDisplay(racer, MFD_LEFT);
    mfd = static_cast<VantrelMFD *>(display->mfd);
    mfd->view->page = 2;
    race = mfd->view->race.get();
  }
  void TearDown() override {
    sim().Shutdown();
    ExitPlugin(nullptr);
    WorldTest::TearDown();
  }
  void SetCourse(std::vector<Checkpoint> course, int next = 0) {
    std::snprintf(race->trackPath, sizeof race->trackPath, "checkpoints/test.chkpt");
    race->checkpoints = std::move(course);
    race->nextCheckpoint = next;
  }
  // A course 0.01 rad high: 0.001 rad north and 0.009 rad south of the vessel.
  void SetNorthSouthCourse() { SetCourse({At(0.0, 0.001), At(0.0, -0.009)}); }
  std::span<const DrawCall> Draw() {
    sim().displays.Redraw(*display);
    return display->dc.Calls();
  }
  // The centre of the i-th circle drawn.
  std::pair<int, int> CircleCentre(std::size_t i) {
    const std::vector<DrawCall> circles = Only(Draw(), DrawOp::Ellipse);
    if (i >= circles.size()) return {-1, -1};
    return {(circles[i].x + circles[i].x2) / 2, (circles[i].y + circles[i].y2) / 2};
  }

  OBJHANDLE racer = nullptr;
  simhost::Display *display = nullptr;
  VantrelMFD *mfd = nullptr;
  RaceState *race = nullptr;
};

TEST_F(MapPageTest, DrawsFrameTextCourseAndSymbolInOrder) {
  SetCourse({At(0.0, 0.001), At(0.004, 0.0), At(0.0, -0.009)}, 1);
  const long long created = sim().displays.Pens().created;
  EXPECT_THAT(Describe(Draw()),
              ElementsAre("ROUNDRECT 0 0 255 255 15 15 #ffffff dash",  //
                          "TEXT 10 10 #00ff00 Zoom      : 1.00x", "TEXT 10 22 #00ff00 Altitude  : 1.50/1.50 (~0.10) Km",
                          "TEXT 10 34 #00ff00 Speed     : 120.0/200.0 m/s",  //
                          "MOVE 128 103",                                    //
                          "ELLIPSE 123 98 133 108 #0000ff solid",            //
                          "LINE 128 103 128 103 #b4b4b4 dash",               //
                          "ELLIPSE 225 123 235 133 #00ff00 solid",           //
                          "LINE 128 103 230 128 #b4b4b4 dash",               //
                          "ELLIPSE 123 353 133 363 #0000ff solid",           //
                          "LINE 230 128 128 358 #b4b4b4 dash",               //
                          "MOVE 128 128",                                    //
                          "LINE 128 128 128 108 #ffffe0 solid",              //
                          "LINE 128 108 125 111 #ffffe0 solid",              //
                          "LINE 125 111 131 111 #ffffe0 solid",              //
                          "LINE 131 111 128 108 #ffffe0 solid",              //
                          "MOVE 123 128",                                    //
                          "LINE 123 128 133 128 #ffffe0 solid"));
  EXPECT_EQ(sim().displays.Pens().created - created, 6);
  EXPECT_EQ(sim().displays.Pens().Live(), 0);
  // Nothing is kept between redraws: the next one draws the same.
  const std::vector<std::string> first = Describe(display->dc.Calls());
  EXPECT_THAT(Describe(Draw()), ElementsAreArray(first));
}

TEST_F(MapPageTest, HeadingUpProjectionCutsTowardZero) {
  struct Case {
    double headingDeg, zoom;
    int x, y;
  };
  // 0.001 rad at 25600 px/rad is 25.6 px; 51.2 at zoom 2. Heading 180 shows the cut is toward
  // zero, not down (153, not 154).
  const Case cases[] = {{0, 1, 128, 103}, {90, 1, 103, 128}, {0, 2, 128, 77}, {180, 1, 128, 153}, {270, 1, 153, 128}};
  SetNorthSouthCourse();
  for (const Case &c : cases) {
    Move(racer, 0.0, 0.0, 1500.0, 120.0, c.headingDeg);
    mfd->view->mapZoom = c.zoom;
    EXPECT_EQ(CircleCentre(0), std::make_pair(c.x, c.y)) << "heading " << c.headingDeg << " zoom " << c.zoom;
  }
}

TEST_F(MapPageTest, TextAndCircleColoursAtTheLimits) {
  struct Case {
    const char *what;
    double alt, speed;          // the vessel [m], [m/s]
    double cpAlt, band, limit;  // the next checkpoint [m], [m], [m/s]
    int next;                   // the race's next checkpoint
    COLORREF altText, speedText, circle;
  };
  const Case cases[] = {
      {"inside", 1500, 120, 1450, 100, 200, 0, kGreen, kGreen, kGreen},
      {"on the band's edge", 1500, 120, 1400, 100, 200, 0, kGreen, kGreen, kRed},
      {"on the speed limit", 1500, 120, 1500, 100, 120, 0, kGreen, kGreen, kRed},
      {"outside the band", 1500, 120, 2000, 100, 200, 0, kRed, kGreen, kRed},
      {"too fast", 1500, 250, 1500, 100, 200, 0, kGreen, kRed, kRed},
      {"no limit (0)", 1500, 120, 1500, 100, 0, 0, kGreen, kRed, kRed},
      {"no current checkpoint", 1500, 120, 1500, 100, 200, 5, kRed, kRed, kBlue},
  };
  for (const Case &c : cases) {
    SetCourse({At(0.0, 0.001, c.cpAlt, c.band, c.limit), At(0.0, -0.009)}, c.next);
    Move(racer, 0.0, 0.0, c.alt, c.speed);
    const std::span<const DrawCall> calls = Draw();
    const std::vector<DrawCall> texts = Only(calls, DrawOp::Text);
    const std::vector<DrawCall> circles = Only(calls, DrawOp::Ellipse);
    ASSERT_EQ(texts.size(), 3u) << c.what;
    ASSERT_EQ(circles.size(), 2u) << c.what;
    EXPECT_EQ(texts[0].textColor, kGreen) << c.what;
    EXPECT_EQ(texts[1].textColor, c.altText) << c.what;
    EXPECT_EQ(texts[2].textColor, c.speedText) << c.what;
    EXPECT_EQ(circles[0].pen.color, c.circle) << c.what;
    EXPECT_EQ(circles[1].pen.color, kBlue) << c.what;
  }
  // The last case reads neutral values for the missing checkpoint.
  EXPECT_EQ(Only(display->dc.Calls(), DrawOp::Text)[1].text, "Altitude  : 1.50/0.00 (~0.00) Km");
  SetCourse({At(0.0, 0.001, 2000, 100, 200)});
  EXPECT_EQ(Only(Draw(), DrawOp::Text)[1].text, "Altitude  : 1.50/2.00 (~0.10) Km");
}

TEST_F(MapPageTest, AFreshViewOnlyAsksForATrack) {
  const long long created = sim().displays.Pens().created;
  EXPECT_THAT(Describe(Draw()), ElementsAre("TEXT 56 10 #00ff00 Load a checkpoint"));
  EXPECT_EQ(display->dc.Calls().size(), 1u) << "no colour set, no pen selected";
  EXPECT_EQ(sim().displays.Pens().created, created);
}

TEST_F(MapPageTest, PensAreDeletedAndThePreviousPenSelectedAgain) {
  SetNorthSouthCourse();
  simhost::RecordingDC dc;
  const HPEN own = CreatePen(PS_SOLID, 1, 0x00123456);
  SelectObject(dc.Handle(), own);
  const simhost::PenStats before = sim().displays.Pens();
  for (int i = 0; i < 3; ++i) mfd->DrawMapPage(dc.Handle());
  EXPECT_EQ(dc.selected, own);
  EXPECT_EQ(sim().displays.Pens().created - before.created, 18);
  EXPECT_EQ(sim().displays.Pens().deleted - before.deleted, 18);
  EXPECT_EQ(sim().displays.Pens().deleteWhileSelected, 0);
  EXPECT_EQ(sim().displays.Pens().Live(), 1) << "only the caller's own pen is left";
  DeleteObject(own);
}

TEST_F(MapPageTest, AnEmptyCourseDrawsFrameTextAndSymbol) {
  SetCourse({});
  const std::span<const DrawCall> calls = Draw();
  EXPECT_EQ(Only(calls, DrawOp::RoundRect).size(), 1u);
  EXPECT_EQ(Only(calls, DrawOp::Text).size(), 3u);
  EXPECT_TRUE(Only(calls, DrawOp::Ellipse).empty());
  const std::vector<DrawCall> lines = Only(calls, DrawOp::LineTo);
  ASSERT_EQ(lines.size(), 5u);
  for (const DrawCall &l : lines) EXPECT_EQ(l.pen.color, 0x00E0FFFFu) << "only the symbol's lines";
  EXPECT_EQ(sim().displays.Pens().Live(), 0);
}

TEST_F(MapPageTest, FarPointsKeepTheirDirectionAndStayInRange) {
  struct Case {
    double zoom, headingDeg;
    int x, y;
  };
  const double inf = std::numeric_limits<double>::infinity();
  // 2^40 puts the checkpoint 2.8e13 px away; an unbounded zoom ends at infinity.
  const Case cases[] = {{std::ldexp(1.0, 40), 0, 128, 128 - kFar},
                        {std::ldexp(1.0, 40), 90, 128 - kFar, 128},
                        {inf, 0, 128, 128 - kFar},
                        {inf, 90, 128 - kFar, 128}};
  SetNorthSouthCourse();
  for (const Case &c : cases) {
    Move(racer, 0.0, 0.0, 1500.0, 120.0, c.headingDeg);
    mfd->view->mapZoom = c.zoom;
    EXPECT_EQ(CircleCentre(0), std::make_pair(c.x, c.y)) << c.zoom << " " << c.headingDeg;
    // The leg between the two checkpoints still runs through the vessel.
    const std::vector<DrawCall> lines = Only(display->dc.Calls(), DrawOp::LineTo);
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[1].x + lines[1].x2, 256) << c.zoom << " " << c.headingDeg;
    EXPECT_EQ(lines[1].y + lines[1].y2, 256) << c.zoom << " " << c.headingDeg;
  }
}

TEST_F(MapPageTest, LegsAtHighZoomLieWhereTheProjectionPutsThem) {
  // 0.01 rad either side of the vessel, 100.5 px north of it at zoom 2^18 (k = 3355443200 px/rad).
  // Each end used to be pulled back to 2^24 px by its own factor: the leg was drawn 50 px low.
  std::vector<Checkpoint> course{At(0.0, 0.0), At(0.0, 0.0)};
  course[0].longitude = -0.5729577951308238;
  course[1].longitude = 0.5729577951308238;
  course[0].latitude = course[1].latitude = 0.000001716085028965705;
  SetCourse(course);
  mfd->view->mapZoom = std::ldexp(1.0, 18);
  std::vector<DrawCall> lines = Only(Draw(), DrawOp::LineTo);
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(Describe(std::span(&lines[1], 1))[0], "LINE -33554304 28 33554560 28 #b4b4b4 dash");

  // One end at the vessel, the other 4e9 px out in the direction (3, 4) at zoom 2^24: the leg is
  // drawn up to the bound 2^30 px, on its own line; the other way round it starts there.
  for (bool outwards : {true, false}) {
    course = {At(0.0, 0.0), At(0.003, 0.004)};
    if (!outwards) std::swap(course[0], course[1]);
    SetCourse(course);
    mfd->view->mapZoom = std::ldexp(1.0, 24);
    const std::span<const DrawCall> calls = Draw();
    lines = Only(calls, DrawOp::LineTo);
    ASSERT_GE(lines.size(), 2u);
    const DrawCall &leg = lines[1];
    const int farX = outwards ? leg.x2 : leg.x, farY = outwards ? leg.y2 : leg.y;
    EXPECT_EQ(outwards ? std::make_pair(leg.x, leg.y) : std::make_pair(leg.x2, leg.y2), std::make_pair(128, 128));
    EXPECT_NEAR(farX, 128 + 805306368, 1) << outwards;
    EXPECT_NEAR(farY, 128 - 1073741824, 1) << outwards;
  }

  // A leg that misses the bound altogether draws nothing, and the next one starts where it
  // belongs: on the line from the far checkpoint to the vessel.
  SetCourse({At(0.0, 0.004), At(0.004, 0.004), At(0.0, 0.0)});
  const std::vector<std::string> described = Describe(Draw());
  lines = Only(display->dc.Calls(), DrawOp::LineTo);
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(std::make_pair(lines[1].x2, lines[1].y2), std::make_pair(128, 128));
  EXPECT_NEAR(lines[1].x, 128 + 1073741824, 1);
  EXPECT_NEAR(lines[1].y, 128 - 1073741824, 1);
  const std::string line = "LINE " + std::to_string(lines[1].x) + " " + std::to_string(lines[1].y) + " 128 128";
  const auto at =
      std::find_if(described.begin(), described.end(), [&](const std::string &d) { return d.starts_with(line); });
  ASSERT_NE(at, described.begin());
  ASSERT_NE(at, described.end());
  EXPECT_EQ(*(at - 1), "MOVE " + std::to_string(lines[1].x) + " " + std::to_string(lines[1].y));
}

TEST_F(MapPageTest, ACourseWithoutExtentAndPositionsThatAreNotNumbers) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // One checkpoint, or several at one spot, is drawn as if the course spanned 0.01 rad.
  SetCourse({At(0.0, 0.001)});
  EXPECT_EQ(CircleCentre(0), std::make_pair(128, 103));
  SetCourse({At(0.0, 0.001), At(0.0, 0.001)});
  EXPECT_EQ(CircleCentre(1), std::make_pair(128, 103));
  // A position that is not a number is drawn at the vessel and leaves the scale to the others.
  SetCourse({At(0.0, 0.001), At(nan, nan), At(0.0, -0.009)});
  EXPECT_EQ(CircleCentre(0), std::make_pair(128, 103));
  EXPECT_EQ(CircleCentre(1), std::make_pair(128, 128));
}

TEST_F(MapPageTest, NoFocusVesselDrawsFrameAndTextOnly) {
  SetNorthSouthCourse();
  // An instance the host still holds while every vessel, the focus among them, is gone.
  auto *orphan = new VantrelMFD(256, 256, oapiGetVesselInterface(racer));
  sim().Shutdown();
  ASSERT_EQ(oapiGetFocusInterface(), nullptr);
  simhost::RecordingDC dc;
  orphan->DrawMapPage(dc.Handle());
  EXPECT_THAT(Describe(dc.Calls()),
              ElementsAre("ROUNDRECT 0 0 255 255 15 15 #ffffff dash", "TEXT 10 10 #00ff00 Zoom      : 1.00x",
                          "TEXT 10 22 #ff0000 Altitude  : 0.00/1.50 (~0.10) Km",
                          "TEXT 10 34 #00ff00 Speed     : 0.0/200.0 m/s"));
  EXPECT_EQ(sim().displays.Pens().Live(), 0);
  delete orphan;
}

}  // namespace
