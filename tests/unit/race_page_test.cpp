// The race page as a display draws it: its three layouts, the warnings with their edges and the
// blinking that moves the lines below.
#include <gmock/gmock.h>

#include <cmath>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "plugin/geo/geodesy.h"
#include "plugin/mfd/vantrel_mfd.h"
#include "plugin/race/race_engine.h"
#include "plugin/race/registry.h"
#include "plugin/track/track_loader.h"
#include "tests/support/drawn_text.h"
#include "tests/support/test_world.h"

namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::MatchesRegex;
using vtest::Format;
using vtest::TextRow;

constexpr COLORREF kLightYellow = 0x00E0FFFF;
constexpr COLORREF kGreen = 0x0000FF00;
constexpr COLORREF kWhite = 0x00FFFFFF;
constexpr COLORREF kRed = 0x000000FF;

// The rows of lines 1 to 17 on a 256 x 256 display when every line is drawn.
constexpr int kRowY[17] = {12, 24, 43, 55, 67, 91, 103, 115, 127, 151, 163, 175, 187, 199, 211, 223, 235};

class RacePageTest : public vtest::WorldTest {
 protected:
  // Frames of 0.1 s reach the blink times in whole frames.
  simhost::Options WorldOptions() const override { return vtest::StepOptions(0.1); }
  void SetUp() override {
    WorldTest::SetUp();
    InitPlugin(nullptr);
    racer = Flying("GL-01", 0.0, 0.0, 1500.0, 120.0);
    ASSERT_TRUE(sim().displays.OpenDisplay(racer, MFD_LEFT, "Vantrel MFD"));
    display = sim().displays.GetDisplay(racer, MFD_LEFT);
    view = static_cast<VantrelMFD *>(display->mfd)->view;
  }
  void TearDown() override {
    sim().Shutdown();
    ExitPlugin(nullptr);
    WorldTest::TearDown();
  }

  RaceState &Race() { return *view->race; }

  // Three gates north-east of the racer; the first has a band of 1000 m to 2000 m and a limit of
  // 150 m/s, warned within 8 km and 6 km.
  void Course() {
    std::strcpy(Race().trackPath, "checkpoints/oval.chkpt");
    Add("Start", 0.0, 0.05, 1500.0, 500.0, 800.0, 150.0, 8000.0, 6000.0);
    Add("Gate 1", 0.05, 0.1, 1200.0, 300.0, 600.0, 0.0, 0.0, 0.0);
    Add("Finish", 0.1, 0.1, 1000.0, 250.0, 400.0, 90.0, 0.0, 0.0);
  }
  void Add(const char *name, double lon, double lat, double alt, double band, double radius, double maxSpeed,
           double altWarn, double speedWarn) {
    Checkpoint c;
    std::strcpy(c.name, name);
    c.longitude = lon;
    c.latitude = lat;
    c.altitude = alt;
    c.altitudeThreshold = band;
    c.radius = radius;
    c.maxSpeed = maxSpeed;
    c.altitudeWarnDistance = altWarn;
    c.speedWarnDistance = speedWarn;
    Race().checkpoints.push_back(c);
  }
  std::vector<TextRow> Draw() {
    sim().displays.Redraw(*display);
    return vtest::TextRows(display->dc);
  }
  static std::vector<std::string> Texts(const std::vector<TextRow> &rows) {
    std::vector<std::string> out;
    for (const TextRow &r : rows) out.push_back(r.text);
    return out;
  }
  // Metres whose kilometres equal km exactly, so that a warning distance meets the racer's distance.
  static double MetresFor(double km) {
    double m = km * 1000.0;
    for (int i = 0; i < 8 && m / 1000.0 != km; ++i) m = std::nextafter(m, m / 1000.0 < km ? INFINITY : -INFINITY);
    EXPECT_EQ(m / 1000.0, km);
    return m;
  }

  OBJHANDLE racer = nullptr;
  simhost::Display *display = nullptr;
  RacerView *view = nullptr;
};

TEST_F(RacePageTest, FullPageLayout) {
  Course();
  Race().status = kRaceRacing;
  Race().raceTime = 42.5;
  view->shownCheckpoint = 2;
  const RaceState &race = Race();
  const double d = std::fabs(GetDistanceToCurrent(race));
  const std::vector<TextRow> expected = {
      {7, 12, "status           :  Racing", kGreen},
      {7, 24, "Elapsed Time     :  42.50s", kGreen},
      {7, 43, "Start", kWhite},
      {7, 55, "Radius           :  800.00m", kGreen},
      {7, 67, "Altitude         :  1.50km", kGreen},
      {7, 91, "Alt. Threshold   :  500.00m", kGreen},
      {7, 103, "Max Pass Vel.    :  150.00m/s", kGreen},
      {7, 115, Format("Distance         :  %.2fkm", d), kGreen},
      {7, 127, Format("Bearing          :  %.2f (%.2f)", GetRelativeBearing(race), GetBearingToCurrent(race)), kWhite},
      {7, 151, "checkpoints/oval.chkpt", kWhite},
      {7, 163, "Checkpoint Count :  3", kGreen},
      {7, 175, Format("Total Distance   :  %.2f km", GetTrackLength(race)), kGreen},
      {7, 187, "Finish 0.10000 0.10000", kGreen},
      {7, 199, "Radius           :  400.00m", kGreen},
      {7, 211, "Altitude         :  1.00km", kGreen},
      {7, 223, "Alt. Threshold   :  250.00m", kGreen},
      {7, 235, Format("Distance         :  %.2fkm", GetDistanceToCheckpoint(race, 2)), kGreen},
  };
  EXPECT_THAT(Draw(), ElementsAreArray(expected));
  EXPECT_EQ(expected[7].text, "Distance         :  5.56km") << "0.05 degrees of Earth's mean radius";

  // The page reads the race and changes nothing; an idle race says so.
  Race().status = kRaceIdle;
  EXPECT_EQ(Draw()[0].text, "status           :  Idle");
  EXPECT_EQ(Race().nextCheckpoint, 0);
  EXPECT_EQ(view->shownCheckpoint, 2);
}

TEST_F(RacePageTest, ResultsBlock) {
  Course();
  Race().finished = 1;  // the finish puts the race back to idle
  struct Case {
    double raceTime;
    bool emptyCourse;
    const char *avg;  // a regular expression
  };
  const Case cases[] = {
      {125.0, false, "Avg\\. Vel :   [0-9]+\\.[0-9][0-9] km/h"},
      // A finish at race time 0 used to show "inf", and with no length "-nan".
      {0.0, false, "Avg\\. Vel :   0\\.00 km/h"},
      {0.0, true, "Avg\\. Vel :   0\\.00 km/h"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.avg);
    if (c.emptyCourse) Race().checkpoints.clear();
    Race().raceTime = c.raceTime;
    const double length = GetTrackLength(Race());
    const std::vector<TextRow> rows = Draw();
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0], (TextRow{56, 96, Format("Race Time:   %.2fs", c.raceTime), kLightYellow}));
    EXPECT_EQ(rows[1], (TextRow{56, 108, "checkpoints/oval.chkpt", kLightYellow}));
    EXPECT_EQ(rows[2], (TextRow{56, 120, Format("Total dis:   %.2f km", length), kLightYellow}));
    EXPECT_EQ(rows[3].x, 56);
    EXPECT_EQ(rows[3].y, 132);
    EXPECT_EQ(rows[3].color, kLightYellow);
    EXPECT_THAT(rows[3].text, MatchesRegex(c.avg));
    if (c.raceTime > 0) {
      EXPECT_EQ(rows[3].text, Format("Avg. Vel :   %.2f km/h", length / c.raceTime * 3600.0));
    }
  }

  // Resetting brings the full page back.
  ResetRace(Race());
  EXPECT_EQ(Draw().size(), 17u);
}

TEST_F(RacePageTest, PromptForAFreshView) {
  ASSERT_STREQ(Race().trackPath, "none");
  Race().finished = 0;
  EXPECT_THAT(Draw(), ElementsAre(TextRow{56, 12, "Load a checkpoint", simhost::RecordingDC::kDefaultTextColor}));
  for (const simhost::DrawCall &c : display->dc.Calls())
    EXPECT_NE(c.op, simhost::DrawOp::SetTextColor) << "the prompt keeps the colour it finds";

  // Only the exact text "none" means no track.
  std::strcpy(Race().trackPath, "None");
  EXPECT_EQ(Draw().size(), 17u);
}

TEST_F(RacePageTest, NoCurrentCheckpointShowsNeutralValues) {
  Course();
  Race().nextCheckpoint = 3;  // past the finish, as a scenario can leave it
  sim().StepFrames(127);      // a blink-off time: a missing warning distance never blinks
  const std::vector<TextRow> rows = Draw();
  ASSERT_EQ(rows.size(), 17u);
  const std::vector<TextRow> neutral(rows.begin() + 2, rows.begin() + 9);
  EXPECT_THAT(neutral, ElementsAre(TextRow{7, 43, "", kWhite}, TextRow{7, 55, "Radius           :  0.00m", kGreen},
                                   TextRow{7, 67, "Altitude         :  0.00km", kRed},
                                   TextRow{7, 91, "Alt. Threshold   :  0.00m", kGreen},
                                   TextRow{7, 103, "Max Pass Vel.    :  None", kGreen},
                                   TextRow{7, 115, "Distance         :  0.00km", kGreen},
                                   TextRow{7, 127, "Bearing          :  0.00 (0.00)", kWhite}));

  // The band is then 0 +- 0: only a racer at altitude 0 is inside it.
  Move(racer, 0.0, 0.0, 0.0, 120.0);
  EXPECT_EQ(Draw()[4].color, kGreen);
}

TEST_F(RacePageTest, EmptyCourseLoadedIntoAFreshView) {
  vtest::ScratchDir dir;
  dir.Write("checkpoints/empty.chkpt", "; a course without gates\nCheckpointCount = 0\n");
  LoadTrack("checkpoints/empty.chkpt", Race());
  ASSERT_STREQ(Race().trackPath, "checkpoints/empty.chkpt");
  ASSERT_TRUE(Race().checkpoints.empty());
  const std::vector<std::string> texts = Texts(Draw());
  ASSERT_EQ(texts.size(), 17u);
  EXPECT_THAT(std::vector<std::string>(texts.begin() + 2, texts.end()),
              ElementsAre("", "Radius           :  0.00m", "Altitude         :  0.00km", "Alt. Threshold   :  0.00m",
                          "Max Pass Vel.    :  None", "Distance         :  0.00km", "Bearing          :  0.00 (0.00)",
                          "checkpoints/empty.chkpt", "Checkpoint Count :  0", "Total Distance   :  0.00 km",
                          " 0.00000 0.00000", "Radius           :  0.00m", "Altitude         :  0.00km",
                          "Alt. Threshold   :  0.00m", "Distance         :  0.00km"));
}

TEST_F(RacePageTest, BrowsedCheckpointBeyondAShorterCourse) {
  Course();
  view->shownCheckpoint = 5;
  const std::vector<std::string> texts = Texts(Draw());
  ASSERT_EQ(texts.size(), 17u);
  EXPECT_THAT(std::vector<std::string>(texts.begin() + 12, texts.end()),
              ElementsAre(" 0.00000 0.00000", "Radius           :  0.00m", "Altitude         :  0.00km",
                          "Alt. Threshold   :  0.00m", "Distance         :  0.00km"));
}

TEST_F(RacePageTest, BearingShowsTheRelativeValueFirst) {
  std::strcpy(Race().trackPath, "checkpoints/north.chkpt");
  // About 9.5 degrees west of north: the bearing cuts to 350.
  Add("North", -0.01, 0.06, 1500.0, 500.0, 500.0, 0.0, 0.0, 0.0);
  Move(racer, 0.0, 0.0, 1500.0, 120.0, 10.0);
  ASSERT_EQ(GetBearingToCurrent(Race()), 350.0);
  EXPECT_EQ(Draw()[8], (TextRow{7, 127, "Bearing          :  -340.00 (350.00)", kWhite}));
}

TEST_F(RacePageTest, ALongCheckpointNameIsCutAtTheLineBuffer) {
  Course();
  std::memset(Race().checkpoints[0].name, 'N', sizeof Race().checkpoints[0].name - 1);
  const std::vector<TextRow> rows = Draw();
  ASSERT_EQ(rows.size(), 17u);
  EXPECT_EQ(rows[2].text, std::string(255, 'N'));
  EXPECT_EQ(rows[12].text, std::string(255, 'N')) << "the coordinates do not fit after the name";
}

// The altitude (line 5) and speed (line 7) warnings at their edges, and the blinking.
enum class Warn { Far, Near, Edge };  // the racer beyond, inside, or exactly at the warning distance

struct WarningCase {
  const char *name;
  double altitude, airspeed, maxSpeed;  // the racer [m, m/s]; the gate's limit [m/s]
  Warn warn;
  long long frames;                                 // of 0.1 s
  std::optional<COLORREF> altitudeLine, speedLine;  // nullopt: not drawn (blink off)
  const char *speedText;
};

void PrintTo(const WarningCase &c, std::ostream *out) { *out << c.name; }

class RacePageWarningTest : public RacePageTest, public ::testing::WithParamInterface<WarningCase> {};

TEST_P(RacePageWarningTest, ColourAndRows) {
  const WarningCase &c = GetParam();
  Course();
  view->shownCheckpoint = 2;  // the browser lines must not read like lines 5 to 8
  Checkpoint &gate = Race().checkpoints[0];
  gate.maxSpeed = c.maxSpeed;
  Move(racer, 0.0, 0.0, c.altitude, c.airspeed);
  const double d = std::fabs(GetDistanceToCurrent(Race()));
  ASSERT_NEAR(d, 5.56, 0.01);
  const double warnMetres = c.warn == Warn::Far ? 3000.0 : c.warn == Warn::Near ? 8000.0 : MetresFor(d);
  gate.altitudeWarnDistance = gate.speedWarnDistance = warnMetres;
  sim().StepFrames(c.frames);
  ASSERT_NEAR(oapiGetSimTime(), c.frames * 0.1, 1e-12);

  const std::vector<TextRow> rows = Draw();
  auto find = [&](const std::string &prefix) -> const TextRow * {
    for (const TextRow &r : rows)
      if (r.text.rfind(prefix, 0) == 0) return &r;
    return nullptr;
  };
  const TextRow *altitude = find("Altitude         :  1.50km");
  const TextRow *speed = find("Max Pass Vel.");
  const int off = (c.altitudeLine ? 0 : 1) + (c.speedLine ? 0 : 1);
  ASSERT_EQ(rows.size(), 17u - off);

  ASSERT_EQ(altitude != nullptr, c.altitudeLine.has_value());
  if (altitude) {
    EXPECT_EQ(altitude->color, *c.altitudeLine);
    EXPECT_EQ(altitude->y, 67);
  }
  ASSERT_EQ(speed != nullptr, c.speedLine.has_value());
  if (speed) {
    EXPECT_EQ(speed->color, *c.speedLine);
    EXPECT_EQ(speed->text, c.speedText);
    EXPECT_EQ(speed->y, c.altitudeLine ? 103 : 91) << "the blank row after line 5 stays";
  }
  // Line 6 is green after a red line 5, line 8 green after a red line 7; a line that is off gives
  // up its row to the lines below.
  const TextRow *band = find("Alt. Threshold   :  500.00m");
  ASSERT_NE(band, nullptr);
  EXPECT_EQ(band->color, kGreen);
  EXPECT_EQ(band->y, c.altitudeLine ? 91 : 79);
  const TextRow *distance = find("Distance         :  5.56km");
  ASSERT_NE(distance, nullptr);
  EXPECT_EQ(distance->color, kGreen);
  EXPECT_EQ(distance->y, kRowY[7] - off * 12);
  EXPECT_EQ(rows.back().y, kRowY[16] - off * 12);
}

constexpr const char *kLimit = "Max Pass Vel.    :  150.00m/s";
constexpr const char *kNone = "Max Pass Vel.    :  None";

INSTANTIATE_TEST_SUITE_P(
    Edges, RacePageWarningTest,
    ::testing::Values(
        WarningCase{"band_top_and_speed_at_limit", 2000.0, 150.0, 150.0, Warn::Near, 127, kGreen, kGreen, kLimit},
        WarningCase{"band_bottom", 1000.0, 120.0, 150.0, Warn::Near, 127, kGreen, kGreen, kLimit},
        WarningCase{"above_far_steady", 2000.5, 150.5, 150.0, Warn::Far, 127, kRed, kRed, kLimit},
        WarningCase{"at_warning_distance_steady", 999.5, 151.0, 150.0, Warn::Edge, 127, kRed, kRed, kLimit},
        WarningCase{"near_at_12_3_shown", 999.5, 151.0, 150.0, Warn::Near, 123, kRed, kRed, kLimit},
        WarningCase{"near_at_12_7_off", 999.5, 151.0, 150.0, Warn::Near, 127, std::nullopt, std::nullopt, kLimit},
        WarningCase{"near_at_12_5_off", 2500.0, 120.0, 150.0, Warn::Near, 125, std::nullopt, kGreen, kLimit},
        WarningCase{"speed_only_off", 1500.0, 200.0, 150.0, Warn::Near, 127, kGreen, std::nullopt, kLimit},
        WarningCase{"no_limit_whatever_the_speed", 1500.0, 900.0, 0.0, Warn::Near, 127, kGreen, kGreen, kNone}),
    [](const ::testing::TestParamInfo<WarningCase> &info) { return std::string(info.param.name); });

}  // namespace
