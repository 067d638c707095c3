// Marker vessels: one set for the latest course, found by class, under both ways a host can
// remove deleted vessels.
#include <gmock/gmock.h>

#include <string>
#include <utility>
#include <vector>

#include "plugin/geo/geodesy.h"
#include "plugin/track/markers.h"
#include "tests/support/test_world.h"

namespace {

using simhost::Deletion;
using ::testing::ElementsAreArray;
using NameAndClass = std::pair<std::string, std::string>;

std::vector<NameAndClass> WorldVessels() {
  std::vector<NameAndClass> out;
  for (const simhost::Vessel *v : simhost::Sim::Get().world.Vessels()) out.emplace_back(v->name, v->className);
  return out;
}

class MarkersTest : public vtest::WorldTest {
 protected:
  static RaceState Course(OBJHANDLE racer, int n) {
    RaceState race(racer);
    for (int i = 0; i < n; ++i) {
      Checkpoint c;
      c.longitude = -82.4 + 0.01 * i;
      c.latitude = 23.0 + 0.02 * i;
      c.heading = 30.0 * i;
      c.altitude = 1000.0;  // markers stand on the surface whatever the altitude
      race.checkpoints.push_back(c);
    }
    return race;
  }
};

TEST_F(MarkersTest, ExactlyTheNewMarkersUnderBothDeletionModes) {
  const std::vector<NameAndClass> expected[] = {
      {{"MERX_Start", "MERX_Start"}},
      {{"MERX_Start", "MERX_Start"}, {"MERX_Finish", "MERX_Finish"}},
      {{"MERX_Start", "MERX_Start"},
       {"MERX_Checkpoint 1", "MERX_CHKPT"},
       {"MERX_Checkpoint 2", "MERX_CHKPT"},
       {"MERX_Checkpoint 3", "MERX_CHKPT"},
       {"MERX_Finish", "MERX_Finish"}},
  };
  for (Deletion mode : {Deletion::Deferred, Deletion::Immediate}) {
    for (const auto &markers : expected) {
      const int n = static_cast<int>(markers.size());
      const std::string what = (mode == Deletion::Deferred ? "deferred, " : "immediate, ") + std::to_string(n);
      simhost::Options options;
      options.deletion = mode;
      sim().Reset(options);
      OBJHANDLE racer = Flying("GL-01", -82.0, 23.0, 1500.0, 120.0, 90.0);
      // Old markers of any letter case, two of them side by side, one with a new marker's name.
      Landed("MERX_Start", 1, 1, "MERX_Start");
      Landed("Old 1", 1, 2, "MERX_CHKPT");
      Landed("Old 2", 1, 3, "mErX_cHkPt");
      Landed("Old finish", 1, 4, "merx_finish");
      Landed("MERX_Checkpoint 9", 1, 5, "DeltaGlider");
      Landed("No class", 1, 6);
      RaceState race = Course(racer, n);

      ReplaceMarkerVessels(race);
      sim().StepFrame();

      std::vector<NameAndClass> world = {
          {"GL-01", "DeltaGlider"}, {"MERX_Checkpoint 9", "DeltaGlider"}, {"No class", ""}};
      world.insert(world.end(), markers.begin(), markers.end());
      EXPECT_THAT(WorldVessels(), ElementsAreArray(world)) << what;
      for (int i = 0; i < n; ++i) {
        const simhost::Vessel *m = sim().world.FindByName(markers[static_cast<std::size_t>(i)].first);
        ASSERT_NE(m, nullptr) << what;
        const Checkpoint &c = race.checkpoints[static_cast<std::size_t>(i)];
        EXPECT_TRUE(m->landed) << what;
        EXPECT_EQ(m->body->name, "Earth");
        EXPECT_EQ(m->alt, 0.0);
        EXPECT_EQ(m->lon, c.longitude * kRadPerDeg) << what << " marker " << i;
        EXPECT_EQ(m->lat, c.latitude * kRadPerDeg);
        EXPECT_EQ(m->heading, c.heading * kRadPerDeg);
      }
    }
  }
}

TEST_F(MarkersTest, TwoLoadsBeforeTheFrameEndsLeaveTheSecondSet) {
  // As when a scenario names a track for two vessels: both loads happen before the first frame.
  OBJHANDLE first = Flying("GL-01", -82.0, 23.0, 1500.0, 120.0);
  OBJHANDLE second = Flying("GL-02", -82.0, 23.0, 1500.0, 120.0);
  RaceState a = Course(first, 3), b = Course(second, 2);
  b.checkpoints[1].longitude = 10.0;
  ReplaceMarkerVessels(a);
  ReplaceMarkerVessels(b);
  sim().StepFrame();
  EXPECT_THAT(WorldVessels(), ElementsAreArray(std::vector<NameAndClass>{{"GL-01", "DeltaGlider"},
                                                                         {"GL-02", "DeltaGlider"},
                                                                         {"MERX_Start", "MERX_Start"},
                                                                         {"MERX_Finish", "MERX_Finish"}}));
  EXPECT_EQ(sim().world.FindByName("MERX_Finish")->lon, 10.0 * kRadPerDeg);
}

TEST_F(MarkersTest, MarkersStandOnTheRacersBody) {
  OBJHANDLE racer = Flying("Lander", 10.0, 5.0, 20000.0, 300.0, 0.0, "Moon");
  RaceState race = Course(racer, 3);
  ReplaceMarkerVessels(race);
  for (const char *name : {"MERX_Start", "MERX_Checkpoint 1", "MERX_Finish"}) {
    ASSERT_NE(sim().world.FindByName(name), nullptr) << name;
    EXPECT_EQ(sim().world.FindByName(name)->body->name, "Moon") << name;
  }
}

TEST_F(MarkersTest, WithoutTheRacerOldMarkersGoAndNoneAreMade) {
  sim().world.SetDeletion(Deletion::Immediate);
  OBJHANDLE racer = Flying("GL-01", 0, 0, 1000, 100);
  Landed("Old", 1, 1, "MERX_CHKPT");
  RaceState race = Course(racer, 2);
  oapiDeleteVessel(racer);
  ReplaceMarkerVessels(race);
  EXPECT_TRUE(WorldVessels().empty());
}

// Every load walked the markers that earlier loads of the frame had deleted, still in a deferring
// host's list: 3,000 loads in one frame took 10 s.
TEST_F(MarkersTest, ManyLoadsInOneFrameWalkEachVesselOnce) {
  constexpr int kLoads = 3000, kCourse = 3, kOthers = 50;
  for (Deletion mode : {Deletion::Deferred, Deletion::Immediate}) {
    const char *what = mode == Deletion::Deferred ? "deferred" : "immediate";
    simhost::Options options;
    options.deletion = mode;
    sim().Reset(options);
    OBJHANDLE racer = Flying("GL-01", -82.0, 23.0, 1500.0, 120.0);
    for (int i = 0; i < kOthers; ++i) Landed("Other " + std::to_string(i), 1, 1, i % 2 ? "MERX_CHKPT" : "");
    RaceState race = Course(racer, kCourse);
    std::size_t looked = 0;
    for (int i = 0; i < kLoads; ++i) looked += ReplaceMarkerVessels(race);
    // The first load walks the world, each later one the markers the one before it made.
    EXPECT_EQ(looked, std::size_t{1 + kOthers} + std::size_t{kLoads - 1} * kCourse) << what;
    sim().StepFrame();
    // Part of the world stays; of the markers exactly the last load's.
    std::vector<NameAndClass> world = {{"GL-01", "DeltaGlider"}};
    for (int i = 0; i < kOthers; i += 2) world.emplace_back("Other " + std::to_string(i), "");
    world.insert(world.end(),
                 {{"MERX_Start", "MERX_Start"}, {"MERX_Checkpoint 1", "MERX_CHKPT"}, {"MERX_Finish", "MERX_Finish"}});
    EXPECT_THAT(WorldVessels(), ElementsAreArray(world)) << what;
  }
}

TEST_F(MarkersTest, AWorldThatChangedBetweenLoadsIsWalkedAgain) {
  for (Deletion mode : {Deletion::Deferred, Deletion::Immediate}) {
    const char *what = mode == Deletion::Deferred ? "deferred" : "immediate";
    simhost::Options options;
    options.deletion = mode;
    sim().Reset(options);
    OBJHANDLE racer = Flying("GL-01", -82.0, 23.0, 1500.0, 120.0);
    OBJHANDLE early = Landed("Early", 1, 1);
    RaceState race = Course(racer, 3);
    ReplaceMarkerVessels(race);
    // Within the frame: a vessel before the markers goes, and markers come from elsewhere.
    sim().world.DeleteVessel(early);
    Landed("Foreign", 1, 2, "MERX_CHKPT");
    ReplaceMarkerVessels(race);
    // A frame later, and in a fresh world built the same way.
    sim().StepFrame();
    Landed("Later", 1, 3, "MERX_Finish");
    ReplaceMarkerVessels(race);
    sim().StepFrame();
    EXPECT_THAT(WorldVessels(), ElementsAreArray(std::vector<NameAndClass>{{"GL-01", "DeltaGlider"},
                                                                           {"MERX_Start", "MERX_Start"},
                                                                           {"MERX_Checkpoint 1", "MERX_CHKPT"},
                                                                           {"MERX_Finish", "MERX_Finish"}}))
        << what;
    sim().Reset(options);
    racer = Flying("GL-01", -82.0, 23.0, 1500.0, 120.0);
    Landed("Early", 1, 1, "MERX_CHKPT");
    race = Course(racer, 3);
    ReplaceMarkerVessels(race);
    sim().StepFrame();
    EXPECT_EQ(WorldVessels().size(), 4u) << what << ": the new world's old marker went";
  }
}

}  // namespace
