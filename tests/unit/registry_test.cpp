// The registry of racing vessels and the per-frame step over it, run by the stand-in as a plug-in.
#include <gmock/gmock.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "plugin/race/race_engine.h"
#include "plugin/race/registry.h"
#include "tests/support/test_world.h"

namespace {

namespace fs = std::filesystem;
using simhost::Deletion;

std::vector<OBJHANDLE> RecordVessels() {
  std::vector<OBJHANDLE> out;
  for (const auto &view : RegistryRecords()) out.push_back(view->race->vessel);
  return out;
}

class RegistryTest : public vtest::WorldTest {
 protected:
  simhost::Options WorldOptions() const override { return vtest::StepOptions(0.25); }
  void SetUp() override {
    WorldTest::SetUp();
    vtest::PrepareRaceLogs();
    simhost::PluginExports p;
    p.name = "registry";
    p.preStep = [](double, double, double) { RegistryPreStep(); };
    sim().modules.AddPlugin(p);
  }
  void TearDown() override {
    ClearRegistry();
    WorldTest::TearDown();
  }
  // A registered vessel racing on a course far away, its timer running since time 0.
  RaceState &Racing(const char *name) {
    OBJHANDLE h = Flying(name, 50.0, 0.0, 1000.0, 100.0);
    RaceState &race = *FindOrCreateRacerView(h)->race;
    std::snprintf(race.trackPath, sizeof race.trackPath, "checkpoints/%s.chkpt", name);
    race.checkpoints.resize(2);
    ToggleRace(race);
    race.timerRunning = 1;
    return race;
  }
  vtest::ScratchDir dir;
};

TEST_F(RegistryTest, OneRecordPerVesselInOrderOfCreation) {
  EXPECT_TRUE(RegistryRecords().empty());
  sim().StepFrame();  // an empty registry: nothing to do

  OBJHANDLE a = Landed("A", 0, 0), b = Landed("B", 0, 0);
  RacerView *viewA = FindOrCreateRacerView(a);
  RacerView *viewB = FindOrCreateRacerView(b);
  EXPECT_NE(viewA, viewB);
  EXPECT_EQ(FindOrCreateRacerView(a), viewA) << "a second display of the vessel shares the record";
  EXPECT_EQ(viewA->race->vessel, a);
  EXPECT_STREQ(viewA->race->trackPath, "none");
  EXPECT_EQ(viewA->mapZoom, 1.0);
  EXPECT_THAT(RecordVessels(), ::testing::ElementsAre(a, b));
}

TEST_F(RegistryTest, TwoNeighboursGoneInOneFrameAreBothPrunedBeforeAnyRaceIsStepped) {
  for (Deletion mode : {Deletion::Deferred, Deletion::Immediate}) {
    sim().world.SetDeletion(mode);
    RaceState &a = Racing("A");
    RaceState &b = Racing("B");
    RaceState &c = Racing("C");
    const OBJHANDLE survivor = c.vessel;
    oapiDeleteVessel(a.vessel);
    oapiDeleteVessel(b.vessel);
    sim().StepFrame();  // deferred: both leave the list at the end of this frame
    sim().StepFrame();
    // Pruning by index used to skip the record that moved into a freed place.
    EXPECT_THAT(RecordVessels(), ::testing::ElementsAre(survivor)) << (mode == Deletion::Deferred);
    EXPECT_EQ(c.raceTime, sim().world.SimTime() - sim().world.Step()) << "the survivor is stepped in the same call";
    ClearRegistry();
    oapiDeleteVessel(survivor);
    sim().StepFrame();
  }
}

// Records are found without a walk over the list: whatever is found must be what the list holds,
// in the list's order, through creation, pruning and a handle that comes back.
TEST_F(RegistryTest, ManyRecordsAreFoundByTheirVesselAndKeepTheirOrder) {
  sim().world.SetDeletion(Deletion::Immediate);
  std::vector<OBJHANDLE> vessels;
  for (int i = 0; i < 300; ++i) {
    vessels.push_back(Landed(("V" + std::to_string(i)).c_str(), 0, 0));
    FindOrCreateRacerView(vessels.back());
  }
  std::vector<OBJHANDLE> kept;
  for (std::size_t i = 0; i < vessels.size(); ++i) {
    if (i % 3 == 1) {
      oapiDeleteVessel(vessels[i]);
    } else {
      kept.push_back(vessels[i]);
    }
  }
  sim().StepFrame();
  EXPECT_EQ(RecordVessels(), kept);
  for (std::size_t i = 0; i < vessels.size(); ++i) {
    RacerView *found = FindRacerView(vessels[i]);
    if (i % 3 == 1) {
      EXPECT_EQ(found, nullptr) << i;
    } else {
      ASSERT_NE(found, nullptr) << i;
      EXPECT_EQ(found->race->vessel, vessels[i]);
    }
  }
  // A vessel made after the pruning gets a record of its own, appended at the end.
  const OBJHANDLE again = Landed("Again", 0, 0);
  RacerView *view = FindOrCreateRacerView(again);
  EXPECT_EQ(FindRacerView(again), view);
  EXPECT_EQ(RecordVessels().back(), again);
  ClearRegistry();
  for (OBJHANDLE v : kept) EXPECT_EQ(FindRacerView(v), nullptr);
}

TEST_F(RegistryTest, FreeingARecordClosesItsLog) {
  RaceState &gone = Racing("Gone");
  Racing("Stays");
  const OBJHANDLE goneVessel = gone.vessel;
  sim().StepFrames(2);  // a sample at 0.25
  sim().world.SetDeletion(Deletion::Immediate);
  oapiDeleteVessel(goneVessel);
  sim().StepFrame();
  ASSERT_EQ(RegistryRecords().size(), 1u);
  // Only a closed file is complete on disk.
  EXPECT_THAT(dir.Read("checkpoints/logs/Gone.chkpt_4-25-2006 13-5-9.html"),
              ::testing::EndsWith("MET      : 0.250000 s</p>"));

  ClearRegistry();
  EXPECT_TRUE(RegistryRecords().empty());
  EXPECT_THAT(dir.Read("checkpoints/logs/Stays.chkpt_4-25-2006 13-5-9.html"),
              ::testing::EndsWith("MET      : 0.250000 s</p>"));
}

}  // namespace
