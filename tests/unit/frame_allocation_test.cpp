// Once a race runs, neither a frame step nor a redraw of any page allocates on the heap. Counted
// with a replaced global operator new over the whole process: plug-in, stand-in and library.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <vector>

#include "plugin/mfd/vantrel_mfd.h"
#include "plugin/race/race_engine.h"
#include "plugin/race/registry.h"
#include "plugin/track/track_loader.h"
#include "simhost/pilots.h"
#include "tests/support/counting_new.h"
#include "tests/support/test_world.h"

namespace {

// Five gates eastward from Habana, flown by the pilot below inside every limit.
constexpr const char *kTrack =
    "CheckpointCount = 5\n"
    "Checkpoint_1_Name = Start Gate\nCheckpoint_1_Lon = -82.35\nCheckpoint_1_Lat = 23.02\n"
    "Checkpoint_1_Alt = 1500\nCheckpoint_1_AltThresh = 400\nCheckpoint_1_Radius = 800\n"
    "Checkpoint_1_MaxSpeed = 260\nCheckpoint_1_AltWarnDist = 4000\nCheckpoint_1_VelWarnDist = 4000\n"
    "Checkpoint_2_Name = Lighthouse\nCheckpoint_2_Lon = -82.30\nCheckpoint_2_Lat = 23.05\n"
    "Checkpoint_2_Alt = 1200\nCheckpoint_2_AltThresh = 300\nCheckpoint_2_Radius = 600\n"
    "Checkpoint_2_AltWarnDist = 3000\n"
    "Checkpoint_3_Name = Low Pass\nCheckpoint_3_Lon = -82.25\nCheckpoint_3_Lat = 23.06\n"
    "Checkpoint_3_Alt = 600\nCheckpoint_3_AltThresh = 200\nCheckpoint_3_Radius = 500\n"
    "Checkpoint_3_MaxSpeed = 200\nCheckpoint_3_AltWarnDist = 3000\nCheckpoint_3_VelWarnDist = 3000\n"
    "Checkpoint_4_Name = Climb\nCheckpoint_4_Lon = -82.20\nCheckpoint_4_Lat = 23.03\n"
    "Checkpoint_4_Alt = 2000\nCheckpoint_4_AltThresh = 400\nCheckpoint_4_Radius = 700\n"
    "Checkpoint_5_Name = Finish\nCheckpoint_5_Lon = -82.24\nCheckpoint_5_Lat = 23.00\n"
    "Checkpoint_5_Alt = 1500\nCheckpoint_5_AltThresh = 500\nCheckpoint_5_Radius = 1000\n"
    "Checkpoint_5_MaxSpeed = 280\n";

class FrameAllocationTest : public vtest::WorldTest {
 protected:
  simhost::Options WorldOptions() const override {
    simhost::Options o;
    o.refreshInterval = 0.5;  // redraws in both halves of a second, so warnings blink
    return o;
  }
  void SetUp() override {
    WorldTest::SetUp();
    vtest::PrepareRaceLogs();
    dir.Write("checkpoints/sprint.chkpt", kTrack);
    InitPlugin(nullptr);
    simhost::PluginExports p;
    p.name = "VantrelMFD";
    p.preStep = [](double, double, double) { RegistryPreStep(); };
    sim().modules.AddPlugin(p);

    racer = Flying("GL-01", -82.40, 23.00, 1500.0, 190.0, 70.0);
    Flying("GL-02", -82.30, 23.05, 1200.0, 150.0, 45.0);
    sim().pilots.Set(racer, std::make_unique<simhost::FlightPlanPilot>(
                                0.0, std::vector<simhost::Waypoint>{{-82.35, 23.02, 1500, 190},
                                                                    {-82.30, 23.05, 1200, 190},
                                                                    {-82.25, 23.06, 600, 190},
                                                                    {-82.20, 23.03, 2000, 190},
                                                                    {-82.24, 23.00, 1500, 190}}));
    ASSERT_TRUE(sim().displays.OpenDisplay(racer, MFD_LEFT, "Vantrel MFD"));
    ASSERT_TRUE(sim().displays.OpenDisplay(racer, MFD_RIGHT, "Vantrel MFD"));
    view = FindRacerView(racer);
    ASSERT_NE(view, nullptr);
    LoadTrack("checkpoints/sprint.chkpt", *view->race);
    ASSERT_EQ(view->race->checkpoints.size(), 5u);
    ToggleRace(*view->race);
    ASSERT_EQ(view->race->status, kRaceRacing);
  }
  void TearDown() override {
    sim().Shutdown();
    ExitPlugin(nullptr);
    WorldTest::TearDown();
  }

  // Every page drawn once on both displays, so each display's recording has grown to the size
  // of the largest page; a steady redraw then reuses it.
  void DrawEveryPage() {
    for (int page : {0, 1, 2}) {
      view->page = page;
      RedrawBoth();
    }
  }
  void RedrawBoth() {
    for (int side : {MFD_LEFT, MFD_RIGHT}) sim().displays.Redraw(*sim().displays.GetDisplay(racer, side));
  }

  vtest::ScratchDir dir;
  OBJHANDLE racer = nullptr;
  RacerView *view = nullptr;
};

TEST_F(FrameAllocationTest, FramesOfARaceAllocateNothing) {
  DrawEveryPage();
  view->page = 0;
  sim().StepFrames(2);

  // The whole course: telemetry every second, every pass, the finish, redraws twice a second.
  const long long before = vtest::Allocations();
  long long frames = 0;
  while (view->race->finished == 0 && frames < 100000) {
    sim().StepFrame();
    ++frames;
  }
  const long long allocations = vtest::Allocations() - before;
  ASSERT_EQ(view->race->finished, 1) << "the pilot flies every gate";
  EXPECT_EQ(allocations, 0) << "over " << frames << " frames";
}

TEST_F(FrameAllocationTest, RedrawsOfEveryPageAllocateNothing) {
  DrawEveryPage();
  for (int page : {0, 1, 2}) {
    view->page = page;
    long long allocations = 0;
    // Redraws at moments that differ: values change, warnings blink, gates are passed.
    for (int i = 0; i < 200; ++i) {
      sim().StepFrames(7);
      const long long before = vtest::Allocations();
      RedrawBoth();
      allocations += vtest::Allocations() - before;
    }
    EXPECT_EQ(allocations, 0) << "page " << page;
  }
}

}  // namespace
