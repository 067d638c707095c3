// The race engine against a live vessel: the pass test, the logs of the ways a race starts and
// ends, the telemetry cadence and the odd states a scenario can leave.
#include <gmock/gmock.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>
#include <regex>
#include <string>
#include <vector>

#include "plugin/geo/geodesy.h"
#include "plugin/log/race_log.h"
#include "plugin/race/race_engine.h"
#include "tests/support/test_world.h"

namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// Path of the log without .html: the track's file name, then the date and time of the start with
// no leading zeros. A second log of the same second adds _2, which Log takes as its suffix.
const std::string kLogName = "checkpoints/logs/oval.chkpt_4-25-2006 13-5-9";
const std::string kHeader =
    "<center><b><h1>oval.chkpt</h1></b></center>"
    "<center><b>4-25-2006 13-5-9</b></center>";

RaceState *g_stepped = nullptr;

// Runs the engine against a simulated vessel: SetUp hooks StepRace into the world as a plug-in's
// preStep, which finds the race through g_stepped because its lambda captures nothing. Stepping a
// frame thus advances the race, and the tests move the vessel between frames to put it in or out
// of gates. The first frame runs at time 0, the next at 0.25.
class RaceEngineTest : public vtest::WorldTest {
 protected:
  // A step that binary fractions hold exactly, so sample times compare exactly.
  simhost::Options WorldOptions() const override { return vtest::StepOptions(0.25); }
  void SetUp() override {
    WorldTest::SetUp();
    vtest::PrepareRaceLogs();
    racer = Flying("GL-01", -1.0, 0.0, 1000.0, 100.0);
    race = std::make_unique<RaceState>(racer);
    std::strcpy(race->trackPath, "checkpoints/oval.chkpt");
    g_stepped = race.get();
    simhost::PluginExports engine;
    engine.name = "engine";
    engine.preStep = [](double, double, double) { StepRace(*g_stepped); };
    sim().modules.AddPlugin(engine);
  }
  void TearDown() override {
    WorldTest::TearDown();
    g_stepped = nullptr;
  }
  // A gate with a 500 m radius and a band of 500 m to 1500 m.
  Checkpoint &Add(double lonDeg, double latDeg, const char *name) {
    Checkpoint c;
    c.longitude = lonDeg;
    c.latitude = latDeg;
    c.altitude = 1000.0;
    c.altitudeThreshold = 500.0;
    c.radius = 500.0;
    std::snprintf(c.name, sizeof c.name, "%s", name);
    race->checkpoints.push_back(c);
    // The reference points into the vector, so another Add may leave it dangling. Set the gate's
    // fields before adding the next one.
    return race->checkpoints.back();
  }
  // Holds altitude at the middle of the band that Add sets up and speed at 100 m/s, so position
  // alone decides whether such a gate is passed.
  void MoveTo(double lonDeg, double latDeg = 0.0) { Move(racer, lonDeg, latDeg, 1000.0, 100.0); }
  std::string Log(const std::string &suffix = "") {
    // An open log may still hold text in its stdio buffer, which reading the file by name would
    // miss. With no log open there is nothing to flush.
    if (race->logFile) std::fflush(race->logFile.get());
    return dir.Read(kLogName + suffix + ".html");
  }
  static std::string F(const char *format, double value) {
    char text[128];
    std::snprintf(text, sizeof text, format, value);
    return text;
  }

  // Declared before race, so it is destroyed after it: a log still open is let go before its
  // folder is.
  vtest::ScratchDir dir;
  OBJHANDLE racer = nullptr;
  std::unique_ptr<RaceState> race;
};

TEST_F(RaceEngineTest, PassTestEdges) {
  MoveTo(0.0);
  Add(0.0, 0.0, "Gate");
  struct Case {
    const char *what;
    double vesselAlt, airspeed;
    double altitude, threshold, radius, maxSpeed;
    bool passes;
  };
  // The gate lies at the vessel's position, so a radius of 10 or 0 passes and -1 does not. The
  // band is open at both ends: altitude 1000 with threshold 500 takes heights between 500 and 1500
  // but neither bound. The speed limit is inclusive, and 0 means no limit, in which case the
  // airspeed does not matter, even as NaN. A NaN in the other values makes the pass fail.
  const Case cases[] = {
      {"inside the band", 1000, 100, 1000, 500, 10, 0, true},
      {"on the lower edge of the band", 500, 100, 1000, 500, 10, 0, false},
      {"on the upper edge of the band", 1500, 100, 1000, 500, 10, 0, false},
      {"just inside the upper edge", std::nextafter(1500.0, 0.0), 100, 1000, 500, 10, 0, true},
      {"a band of no height", 1000, 100, 1000, 0, 10, 0, false},
      {"at the speed limit", 1000, 150, 1000, 500, 10, 150, true},
      {"above the speed limit", 1000, std::nextafter(150.0, 200.0), 1000, 500, 10, 150, false},
      {"no limit, any speed", 1000, 1e9, 1000, 500, 10, 0, true},
      {"a radius of 0 at the centre", 1000, 100, 1000, 500, 0, 0, true},
      {"a negative radius", 1000, 100, 1000, 500, -1, 0, false},
      {"radius NaN", 1000, 100, 1000, 500, kNaN, 0, false},
      {"checkpoint altitude NaN", 1000, 100, kNaN, 500, 10, 0, false},
      {"threshold NaN", 1000, 100, 1000, kNaN, 10, 0, false},
      {"vessel altitude NaN", kNaN, 100, 1000, 500, 10, 0, false},
      {"speed limit NaN counts as set", 1000, 100, 1000, 500, 10, kNaN, false},
      {"airspeed NaN with a limit", 1000, kNaN, 1000, 500, 10, 150, false},
      {"airspeed NaN without a limit", 1000, kNaN, 1000, 500, 10, 0, true},
  };
  for (const Case &c : cases) {
    Move(racer, 0.0, 0.0, c.vesselAlt, c.airspeed);
    Checkpoint &gate = race->checkpoints[0];
    gate.altitude = c.altitude;
    gate.altitudeThreshold = c.threshold;
    gate.radius = c.radius;
    gate.maxSpeed = c.maxSpeed;
    EXPECT_EQ(CheckpointPassed(*race, 0), c.passes) << c.what;
  }
}

TEST_F(RaceEngineTest, ADistanceEqualToTheRadiusPasses) {
  Move(racer, 0.0, 0.0, 1000.0, 100.0);
  Checkpoint &gate = Add(0.01, 0.0, "Gate");
  // The distance comes in kilometres, the radius is in metres. 0.01 degrees is about 1.11 km, so d
  // is above 1000. Reusing the computed value makes the radius exactly equal to the distance.
  const double d = GetDistanceToCheckpoint(*race, 0) * 1000.0;
  ASSERT_GT(d, 1000.0);
  gate.radius = d;
  EXPECT_TRUE(CheckpointPassed(*race, 0));
  gate.radius = std::nextafter(d, 0.0);
  EXPECT_FALSE(CheckpointPassed(*race, 0));
}

TEST_F(RaceEngineTest, IndexesBeyondTheCourseNeverPass) {
  MoveTo(0.0);
  Add(0.0, 0.0, "Gate");
  // With one gate the valid index is 0. 1 is the first beyond it, and the extremes of int would
  // expose a bounds check that overflows, such as one on index + 1.
  for (int index : {1, 2, -1, std::numeric_limits<int>::max(), std::numeric_limits<int>::min()})
    EXPECT_FALSE(CheckpointPassed(*race, index)) << index;

  // A saved checkpoint number beyond the course: never passed, but telemetry goes on.
  ToggleRace(*race);
  race->nextCheckpoint = std::numeric_limits<int>::max();
  // Two frames, because a sample needs a time greater than nextSampleTime, which starts at 0: the
  // frame at time 0 writes none and the one at 0.25 does.
  sim().StepFrames(2);
  EXPECT_EQ(race->status, kRaceRacing);
  EXPECT_THAT(Log(), HasSubstr("<p><b>Simulation Time: 0.250000s</b><br/>"));
}

TEST_F(RaceEngineTest, LogOfARaceStartedByCommand) {
  Add(0.0, 0.0, "Start");
  Add(0.1, 0.0, "Mid & Co");
  Add(0.2, 0.0, "Finish");
  ToggleRace(*race);
  EXPECT_EQ(race->status, kRaceRacing);
  EXPECT_EQ(race->timerRunning, 0);
  sim().StepFrame();  // t = 0: armed, outside the gate, no sample at time 0
  MoveTo(0.0);
  sim().StepFrame();  // t = 0.25: the gate starts the timer
  EXPECT_EQ(race->raceTime, 0.0) << "not yet updated in the frame the timer starts";
  EXPECT_EQ(race->timerStart, 0.25);
  sim().StepFrame();  // t = 0.5
  EXPECT_EQ(race->raceTime, 0.25);
  MoveTo(0.1);
  sim().StepFrame();  // t = 0.75
  MoveTo(0.2);
  sim().StepFrame();  // t = 1.0: the finish
  // Idle frames after the finish must leave the result alone: raceTime stays 1.0 - 0.25 = 0.75
  // though timerRunning is still 1.
  sim().StepFrames(4);

  EXPECT_EQ(race->status, kRaceIdle);
  EXPECT_EQ(race->finished, 1);
  EXPECT_EQ(race->timerRunning, 1);
  EXPECT_EQ(race->nextCheckpoint, 2) << "stays at the finish";
  EXPECT_EQ(race->raceTime, 0.75);
  EXPECT_TRUE(race->logFile) << "completing does not close the log";
  const double length = GetTrackLength(*race);
  // The frame at 0.25 logs its sample before the gate starts the timer, so MET is 0 and the timer
  // line follows. There is no second sample: it needs a time above 1.25 and the race ends at 1.0.
  // The finish gets the completion block in place of a "passed" line.
  EXPECT_EQ(Log(), kHeader +
                       "<p><h1><center><b>Race started: 0.000000 with GL-01 (DeltaGlider) </b></center></h1></p>"
                       "<p><b>Simulation Time: 0.250000s</b><br/>"
                       "Mass     : 1000.000000 kg<br/>"
                       "Altitude : 1.000000 km<br/>"
                       "Velocity : 100.000000 m/s<br/>"
                       "Position : 0.000000 0.000000<br/>"
                       "MET      : 0.000000 s</p>"
                       "<p><b><h2><center>Timer started at 0.250000 seconds</center></h2></b></p>"
                       "<p><b><h2><center>Start passed at 0.250000 seconds</center></h2></b></p>"
                       "<p><b><h2><center>Mid &amp; Co passed at 0.750000 seconds</center></h2></b></p>"
                       "<p><b><h1><center>Race Complete</center></h1></b></p>" +
                       F("Total Distance:  %f km <br/>", length) +
                       F("Average vel   :  %f km/h <br/>", length / 0.75 * 3600.0) +
                       "Duration      :  0.750000 s <br/>");
  EXPECT_THAT(F("%f", length), ::testing::StartsWith("22.2"));
}

TEST_F(RaceEngineTest, LogOfAnAutomaticStart) {
  Add(0.0, 0.0, "Start");
  Add(0.2, 0.0, "Finish");
  sim().StepFrame();  // t = 0: idle outside the gate
  EXPECT_EQ(race->status, kRaceIdle);
  MoveTo(0.0);
  sim().StepFrame();  // t = 0.25: the automatic start
  EXPECT_EQ(race->status, kRaceRacing);
  EXPECT_EQ(race->timerRunning, 1);
  // Moving the start back 10 s is how the penalty is charged: timerStart is 0.25 - 10 = -9.75, so
  // at 0.5 raceTime is 0.5 + 9.75 = 10.25.
  EXPECT_EQ(race->timerStart, 0.25 - 10.0);
  EXPECT_EQ(race->nextCheckpoint, 0) << "the gate is recorded at a later frame";
  const std::string opening =
      kHeader +
      "<p><h1><center><b>Race started: 0.250000 with GL-01 (DeltaGlider) </b></center></h1></p>"
      "<p><b><h2><center>Race timer automatically started at 0.250000 with a 10 second penalty</center></h2></b></p>";
  EXPECT_EQ(Log(), opening);

  sim().StepFrame();  // t = 0.5: still inside the gate
  EXPECT_EQ(race->raceTime, 10.25);
  EXPECT_EQ(race->nextCheckpoint, 1);
  EXPECT_EQ(Log(), opening +
                       "<p><b>Simulation Time: 0.500000s</b><br/>"
                       "Mass     : 1000.000000 kg<br/>"
                       "Altitude : 1.000000 km<br/>"
                       "Velocity : 100.000000 m/s<br/>"
                       "Position : 0.000000 0.000000<br/>"
                       "MET      : 10.250000 s</p>"
                       "<p><b><h2><center>Start passed at 0.500000 seconds</center></h2></b></p>");
}

TEST_F(RaceEngineTest, LogOfAOneCheckpointCourse) {
  // Off the checkpoint's centre the course has a length, on it none; either way the duration is 0.
  // Both used to log the quotient, "inf" and "-nan": no time, no speed.
  const struct {
    // 0.001 degrees is about 111 m, inside the 500 m radius, so the gate is passed from both
    // positions. The logs start in the same clock second, which gives the second one the suffix
    // _2.
    double racerLon;
    const char *log;
  } cases[] = {{0.001, ""}, {0.0, "_2"}};
  Add(0.001, 0.0, "Only");
  for (const auto &c : cases) {
    SCOPED_TRACE(c.racerLon);
    // Needed for the second round: it clears the finished flag and the old progress, which
    // toggling a completed race would keep.
    ResetRace(*race);
    MoveTo(c.racerLon);
    ToggleRace(*race);
    sim().StepFrame();  // the first pass is the finish
    EXPECT_EQ(race->finished, 1);
    EXPECT_EQ(race->timerRunning, 0) << "the timer never ran";
    const double length = GetTrackLength(*race);
    EXPECT_EQ(length > 0.0, c.racerLon == 0.0);
    const std::string log = Log(c.log);
    EXPECT_THAT(log, Not(HasSubstr(" passed at "))) << "no timer start and no pass before the finish";
    EXPECT_THAT(log, ::testing::EndsWith("<p><b><h1><center>Race Complete</center></h1></b></p>" +
                                         F("Total Distance:  %f km <br/>", length) +
                                         "Average vel   :  0.000000 km/h <br/>"
                                         "Duration      :  0.000000 s <br/>"));
  }
  // The first race, at time 0, logs nothing between its header and its completion.
  EXPECT_EQ(Log(), kHeader +
                       "<p><h1><center><b>Race started: 0.000000 with GL-01 (DeltaGlider) </b></center></h1></p>"
                       "<p><b><h1><center>Race Complete</center></h1></b></p>"
                       "Total Distance:  0.000000 km <br/>"
                       "Average vel   :  0.000000 km/h <br/>"
                       "Duration      :  0.000000 s <br/>");
}

TEST_F(RaceEngineTest, TelemetryOncePerSimulatedSecond) {
  Add(0.0, 0.0, "Start");
  Add(0.2, 0.0, "Finish");
  // The vessel is far from both gates, so no pass line mixes in, and longitude and latitude differ
  // so that a swapped order would show.
  Move(racer, 10.0, 20.0, 2500.0, 80.0);
  ToggleRace(*race);
  // After a sample at t the next needs a time above t + 1. From 0.25 that is above 1.25, so the
  // frame at 1.25 is too early and 1.5 is taken. The sample at 4.0 leaves nextSampleTime at 5.0.
  sim().RunUntil(4.5);
  const std::string log = Log();
  std::vector<std::string> times;
  const std::regex sample("Simulation Time: ([0-9.]+)s");
  for (auto it = std::sregex_iterator(log.begin(), log.end(), sample); it != std::sregex_iterator(); ++it)
    times.push_back((*it)[1]);
  // Each sample at the first frame more than 1 s after the previous one.
  EXPECT_THAT(times, ElementsAre("0.250000", "1.500000", "2.750000", "4.000000"));
  EXPECT_EQ(race->nextSampleTime, 5.0);
  EXPECT_THAT(log, HasSubstr("Altitude : 2.500000 km<br/>Velocity : 80.000000 m/s<br/>"
                             "Position : 10.000000 20.000000<br/>"));
}

TEST_F(RaceEngineTest, NoSamplesOnceCompleted) {
  Add(0.0, 0.0, "Only");
  MoveTo(0.0);
  ToggleRace(*race);
  sim().StepFrame();
  ASSERT_EQ(race->finished, 1);
  const std::string done = Log();
  // The vessel still sits in the gate, where being idle could start a race by itself; finished
  // being set is what holds it back.
  sim().RunUntil(5.0);
  EXPECT_EQ(Log(), done);
  EXPECT_EQ(race->status, kRaceIdle) << "a completed race never starts by itself";
}

TEST_F(RaceEngineTest, ACompletedRaceStartedAgainCountsFromTheOldTimerStart) {
  Add(0.0, 0.0, "Start");
  Add(0.2, 0.0, "Finish");
  MoveTo(0.0);
  ToggleRace(*race);
  sim().StepFrame();  // t = 0: the gate starts the timer
  MoveTo(0.2);
  sim().StepFrame();  // t = 0.25: finished
  ASSERT_EQ(race->finished, 1);
  ASSERT_EQ(race->raceTime, 0.25);
  MoveTo(0.0);
  sim().RunUntil(3.0);  // idle time

  // Toggling a completed race does not reset it: nextCheckpoint, finished and timerStart are kept.
  // The timer started at 0, so the frame at 3.25 gives a raceTime of 3.25, idle time included, and
  // reaching the finish alone completes the race again.
  ToggleRace(*race);
  EXPECT_EQ(race->status, kRaceRacing);
  EXPECT_EQ(race->nextCheckpoint, 1) << "still names the finish";
  EXPECT_EQ(race->finished, 1);
  sim().StepFrame();  // t = 3.0, away from the finish
  EXPECT_EQ(race->raceTime, 3.0);
  MoveTo(0.2);
  sim().StepFrame();  // t = 3.25: the finish again
  EXPECT_EQ(race->status, kRaceIdle);
  EXPECT_EQ(race->raceTime, 3.25);
  // The same second on the same track: the second race writes a file of its own.
  EXPECT_THAT(Log("_2"), HasSubstr("Race started: 3.000000 with GL-01"));
  EXPECT_THAT(Log("_2"), ::testing::EndsWith("Duration      :  3.250000 s <br/>"));
  EXPECT_THAT(Log(), ::testing::EndsWith("Duration      :  0.250000 s <br/>"));
}

TEST_F(RaceEngineTest, ATimerFlagOfTwoNeitherCountsNorStarts) {
  Add(0.0, 0.0, "Start");
  Add(0.2, 0.0, "Finish");
  ToggleRace(*race);
  // 1 means running and 0 means waiting for the start gate. With 2, raceTime is not updated and
  // timerStart is not set, yet passing the gate is still logged and moves nextCheckpoint on.
  race->timerRunning = 2;
  race->raceTime = 7.0;
  sim().StepFrame();
  MoveTo(0.0);
  sim().StepFrame();
  EXPECT_EQ(race->raceTime, 7.0);
  EXPECT_EQ(race->timerRunning, 2);
  EXPECT_EQ(race->timerStart, 0.0);
  EXPECT_EQ(race->nextCheckpoint, 1);
  EXPECT_THAT(Log(), HasSubstr("Start passed at 0.250000 seconds"));
  EXPECT_THAT(Log(), Not(HasSubstr("Timer started")));
}

TEST_F(RaceEngineTest, ToggleAndReset) {
  ToggleRace(*race);
  EXPECT_EQ(race->status, kRaceIdle) << "no course, no race";
  EXPECT_FALSE(race->logFile);
  EXPECT_FALSE(fs::exists(kLogName + ".html"));

  Add(0.0, 0.0, "Start");
  Add(0.2, 0.0, "Finish");
  MoveTo(0.0);
  ToggleRace(*race);
  // The gate is passed at time 0 and a sample is taken at 0.25, so nextCheckpoint, timerRunning
  // and nextSampleTime are nonzero and their zeros after the stop mean something.
  sim().StepFrames(3);
  ASSERT_EQ(race->nextCheckpoint, 1);
  ASSERT_EQ(race->timerRunning, 1);
  const std::string beforeStop = Log();

  // Stopping discards all progress and closes the log.
  ToggleRace(*race);
  EXPECT_EQ(race->status, kRaceIdle);
  EXPECT_EQ(race->nextCheckpoint, 0);
  EXPECT_EQ(race->timerRunning, 0);
  EXPECT_EQ(race->raceTime, 0.0);
  EXPECT_EQ(race->timerStart, 0.0);
  EXPECT_EQ(race->nextSampleTime, 0.0);
  EXPECT_FALSE(race->logFile);
  EXPECT_EQ(dir.Read(kLogName + ".html"), beforeStop);

  ToggleRace(*race);
  race->finished = 1;
  race->timerRunning = 1;
  race->raceTime = 4.0;
  ResetRace(*race);
  EXPECT_EQ(race->status, kRaceIdle);
  EXPECT_EQ(race->finished, 0);
  EXPECT_EQ(race->timerRunning, 0);
  EXPECT_EQ(race->raceTime, 0.0);
  EXPECT_FALSE(race->logFile);
  EXPECT_EQ(race->checkpoints.size(), 2u);
  EXPECT_STREQ(race->trackPath, "checkpoints/oval.chkpt");
}

TEST_F(RaceEngineTest, AStatusNeitherIdleNorRacingDoesNothing) {
  Add(0.0, 0.0, "Start");
  MoveTo(0.0);
  // The vessel sits in the one gate of the course, which would complete a race that is running. 2
  // matches neither state, in StepRace or in ToggleRace.
  race->status = 2;
  sim().StepFrames(3);
  ToggleRace(*race);
  EXPECT_EQ(race->status, 2);
  EXPECT_EQ(race->finished, 0);
  EXPECT_FALSE(race->logFile);
}

TEST_F(RaceEngineTest, AGoneVesselReadsNeutralValuesAndNeverPasses) {
  // A course that neutral values (distance 0, altitude 0) would pass.
  Checkpoint &c = Add(0.0, 0.0, "Start");
  // Chosen so that neutral values fit: the band is -500 to 500 m, which holds altitude 0, and the
  // radius takes in distance 0. A failed pass then comes from the vessel being gone, not from its
  // readings.
  c.altitude = 0.0;
  c.radius = 1e9;
  Add(0.2, 0.0, "Finish");
  sim().world.SetDeletion(simhost::Deletion::Immediate);
  oapiDeleteVessel(racer);
  EXPECT_FALSE(CheckpointPassed(*race, 0));
  StepRace(*race);
  EXPECT_EQ(race->status, kRaceIdle);

  ToggleRace(*race);
  sim().StepFrames(2);
  EXPECT_EQ(race->nextCheckpoint, 0);
  EXPECT_THAT(Log(), HasSubstr("with  ( ) </b>"));
  EXPECT_THAT(Log(), HasSubstr("Mass     : 0.000000 kg<br/>"));
}

}  // namespace
