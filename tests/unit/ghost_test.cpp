// The stand-in's ghost pilot and the renders index page, apart from any run.
#include <gmock/gmock.h>

#include <cmath>

#include "simhost/pilots.h"
#include "simhost/render.h"
#include "simhost/units.h"

namespace {

using simhost::GhostPilot;
using simhost::GhostRun;
using ::testing::HasSubstr;
using ::testing::Not;

// A run eastwards over the antimeridian: timer started at 10 s, samples a second apart.
GhostRun EastOverTheDateLine() {
  GhostRun run;
  run.timerStart = 10.0;
  run.samples = {{9.5, 179.98, 1.0, 900.0, 100.0},
                 {10.5, 179.99, 1.0, 1000.0, 200.0},
                 {11.5, -179.99, 1.0, 1100.0, 220.0},
                 {12.5, -179.98, 1.0, 1200.0, 240.0}};
  return run;
}

TEST(GhostPilotTest, WaitsWhereTheTimerStartedThenFliesTheRecordingAtTheRaceTimeAndHoldsAtItsEnd) {
  auto raceStart = std::make_shared<simhost::RaceStart>();
  GhostPilot pilot("checkpoints/logs/a.html", "GL-01", std::make_shared<const GhostRun>(EastOverTheDateLine()),
                   raceStart);
  simhost::Vessel v;
  struct Case {
    std::optional<double> raceStart;
    double t;
    double lon, alt, airspeed;
  };
  const Case cases[] = {
      // Waiting: halfway between the samples around the recording's timer start, standing still.
      {std::nullopt, 3.0, 179.985, 950.0, 0.0},
      // The racer's timer started at 100 s: 1 s of race time is 11 s of the recording, over the line.
      {100.0, 101.0, 180.0, 1050.0, 210.0},
      {100.0, 101.75, -179.9875, 1125.0, 225.0},
      // Past the recording it holds its last sample.
      {100.0, 500.0, -179.98, 1200.0, 0.0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.t);
    raceStart->at = c.raceStart;
    pilot.Fly(v, c.t);
    const double lon = v.lon * simhost::kDegPerRad;
    EXPECT_NEAR(std::remainder(lon - c.lon, 360.0), 0.0, 1e-9);
    EXPECT_NEAR(v.lat * simhost::kDegPerRad, 1.0, 1e-12);
    EXPECT_NEAR(v.alt, c.alt, 1e-9);
    EXPECT_NEAR(v.airspeed, c.airspeed, 1e-9);
    EXPECT_NEAR(v.heading * simhost::kDegPerRad, 90.0, 1e-3);  // east, the short way round
    EXPECT_FALSE(v.landed);
  }
  std::string section;
  pilot.WriteSection(section, "Ghost", 42.0);
  EXPECT_EQ(section, "BEGIN_GHOST Ghost\n  LOG checkpoints/logs/a.html\n  RACER GL-01\nEND_GHOST\n");
}

TEST(RenderIndexTest, NamesAreEscapedFilesLinkedAndAClosedDisplayIsFramedEmpty) {
  simhost::RenderShot shot;
  shot.time = 12.5;
  shot.tag = "lap";
  shot.vessel = "A<&\">\xB0";
  shot.side = MFD_RIGHT;
  shot.stem = "lap-A#? %-Right";
  shot.labels[0] = "PG";
  shot.labels[11] = "<X>";
  const std::string html = simhost::RenderIndexHtml({shot}, true);
  EXPECT_THAT(html, HasSubstr("<h2>lap &middot; 12.50 s</h2>"));
  EXPECT_THAT(html, HasSubstr("<h3>A&lt;&amp;&quot;&gt;\xC2\xB0</h3>"));
  EXPECT_THAT(html, HasSubstr("<img src=\"lap-A%23%3F%20%25-Right.svg\""));
  EXPECT_THAT(html, HasSubstr("href=\"lap-A%23%3F%20%25-Right.png\""));
  EXPECT_THAT(html, HasSubstr("<span class=\"label\">&lt;X&gt;</span>"));
  // The left display had nothing open; it comes first, framed and empty.
  EXPECT_LT(html.find("Left: nothing open"), html.find("<img"));
  EXPECT_THAT(simhost::RenderIndexHtml({shot}, false), Not(HasSubstr(".png")));
}

}  // namespace
