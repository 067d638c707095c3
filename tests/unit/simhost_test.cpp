// The stand-in host's own behaviour that the modules rely on.
#include <gmock/gmock.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "host/orbiter_sdk.h"
#include "simhost/host_files.h"
#include "simhost/modules.h"
#include "simhost/name_table.h"
#include "tests/support/test_world.h"

namespace {

using simhost::Deletion;
using ::testing::ElementsAre;

// The world keeps angles in radians while Landed and Flying take degrees; expected values are
// converted with this.
constexpr double kRad = std::numbers::pi / 180.0;

// Walks the vessels by index through the public calls, so the result shows the order a module
// would see.
std::vector<std::string> Names() {
  std::vector<std::string> out;
  for (DWORD i = 0; i < oapiGetVesselCount(); ++i)
    out.push_back(oapiGetVesselInterface(oapiGetVesselByIndex(static_cast<int>(i)))->GetName());
  return out;
}

class SimhostTest : public vtest::WorldTest {};

TEST_F(SimhostTest, VesselListKeepsCreationOrderAndStableHandles) {
  OBJHANDLE a = Landed("A", 0, 0), b = Landed("B", 1, 0), c = Landed("C", 2, 0);
  EXPECT_THAT(Names(), ElementsAre("A", "B", "C"));
  EXPECT_EQ(oapiGetVesselByIndex(1), b);
  EXPECT_EQ(oapiGetVesselByIndex(3), nullptr);
  EXPECT_EQ(oapiGetVesselByIndex(-1), nullptr);
  // Creation under a name in use gives a null handle and leaves the first B in place.
  EXPECT_EQ(Landed("B", 5, 5), nullptr) << "a live vessel's name is taken";
  // No focus was set, so it is on the first vessel created.
  EXPECT_EQ(oapiGetFocusInterface()->GetHandle(), a);
  // Makes the deletion take effect inside the call; the next test shows the deferred way.
  sim().world.SetDeletion(Deletion::Immediate);
  oapiDeleteVessel(b);
  EXPECT_THAT(Names(), ElementsAre("A", "C"));
  // C moves from index 2 to 1 but keeps its handle: an index holds until the next deletion, a
  // handle for the vessel's life.
  EXPECT_EQ(oapiGetVesselByIndex(1), c);
  EXPECT_FALSE(oapiIsVessel(b));
  EXPECT_EQ(oapiGetVesselInterface(b), nullptr);
  EXPECT_FALSE(oapiIsVessel(nullptr));
}

TEST_F(SimhostTest, DeferredDeletionLeavesTheListAtTheEndOfTheFrame) {
  OBJHANDLE a = Landed("A", 0, 0);
  Landed("B", 1, 0);
  std::vector<std::string> duringFrame;
  simhost::PluginExports p;
  // The pre-step is a lambda without captures, so it reaches the local vector through a static
  // pointer, set anew on each run of the test.
  static std::vector<std::string> *seen;
  seen = &duringFrame;
  p.preStep = [](double, double, double) {
    for (const std::string &n : Names()) seen->push_back(n);
  };
  sim().modules.AddPlugin(p);
  // True means the deletion was accepted; the vessel stays listed and usable until the frame ends.
  EXPECT_TRUE(oapiDeleteVessel(a));
  EXPECT_TRUE(oapiIsVessel(a)) << "still there until the frame ends";
  EXPECT_EQ(oapiGetVesselCount(), 2u);
  // The pre-step of this frame still lists A and B, and A is gone once the call returns.
  sim().StepFrame();
  EXPECT_THAT(duringFrame, ElementsAre("A", "B"));
  EXPECT_FALSE(oapiIsVessel(a));
  EXPECT_THAT(Names(), ElementsAre("B"));
  // The name of a vessel being deleted may be given again at once.
  OBJHANDLE b2 = Landed("C", 0, 0);
  oapiDeleteVessel(b2);
  // No frame has run since the deletion, so the old C is still listed; its name is released by the
  // request itself.
  EXPECT_NE(Landed("C", 0, 0), nullptr);
}

TEST_F(SimhostTest, CreationFromAStatusRecord) {
  // The arguments are longitude, latitude, altitude, airspeed and heading, with the angles in
  // degrees.
  OBJHANDLE racer = Flying("R", -82.4, 23.0, 1500.0, 120.0, 90.0);
  VESSELSTATUS vs;
  oapiGetVesselInterface(racer)->GetStatus(vs);
  // Status 0 is free flight, described by rpos and rvel; status 1, used further down, is landed
  // and described by vdata.
  EXPECT_EQ(vs.status, 0);
  EXPECT_EQ(vs.rbody, sim().world.FindBody("Earth")->handle);

  // A flying status round-trips through position and velocity.
  OBJHANDLE twin = oapiCreateVessel("Twin", "DeltaGlider", vs);
  ASSERT_NE(twin, nullptr);
  const simhost::Vessel *t = sim().world.Find(twin);
  // The state went through vectors and back to angles, which rounds, so these are compared within
  // a tolerance.
  EXPECT_NEAR(t->lon, -82.4 * kRad, 1e-9);
  EXPECT_NEAR(t->lat, 23.0 * kRad, 1e-9);
  EXPECT_NEAR(t->alt, 1500.0, 1e-6);
  EXPECT_NEAR(t->airspeed, 120.0, 1e-6);
  EXPECT_NEAR(t->heading, 90.0 * kRad, 1e-9);

  vs.status = 1;
  // For a landed vessel vdata[0] holds longitude, latitude and heading in radians. They are taken
  // over unconverted, so exact comparison holds below. The racer's rpos and rvel are still in the
  // record and must be ignored: the altitude comes out as 0, not 1500.
  vs.vdata[0] = {0.1, 0.2, 0.3};
  OBJHANDLE marker = oapiCreateVessel("M", "MERX_CHKPT", vs);
  const simhost::Vessel *m = sim().world.Find(marker);
  EXPECT_TRUE(m->landed);
  EXPECT_EQ(m->lon, 0.1);
  EXPECT_EQ(m->lat, 0.2);
  EXPECT_EQ(m->heading, 0.3);
  EXPECT_EQ(m->alt, 0.0);
  EXPECT_STREQ(oapiGetVesselInterface(marker)->GetClassName(), "MERX_CHKPT");

  // Everything else in the record is still usable; without a body the place has no meaning and
  // creation gives null.
  vs.rbody = nullptr;
  EXPECT_EQ(oapiCreateVessel("X", "MERX_CHKPT", vs), nullptr) << "no reference body";
}

TEST_F(SimhostTest, QueriesAndForces) {
  OBJHANDLE r = Flying("R", 10.0, 20.0, 0.0, 100.0, 45.0);
  VESSEL *v = oapiGetVesselInterface(r);
  double lon = 0, lat = 0, rad = 0;
  EXPECT_EQ(v->GetEquPos(lon, lat, rad), sim().world.FindBody("Earth")->handle);
  // The radius is measured from the body's centre, so at altitude 0 it equals the size of the
  // Earth.
  EXPECT_NEAR(rad, 6.37101e6, 1e-3);
  EXPECT_EQ(oapiGetSize(v->GetSurfaceRef()), 6.37101e6);
  double h = 0;
  EXPECT_TRUE(oapiGetHeading(r, &h));
  EXPECT_NEAR(h, 45.0 * kRad, 1e-12);
  // Level unaccelerated flight: no net force, weight straight down.
  VECTOR3 F, W;
  v->GetForceVector(F);
  v->GetWeightVector(W);
  EXPECT_EQ(F.y, 0.0);
  // With F.y at 0 and the weight along negative y, the difference over the mass is the lift per
  // kilogram, which must balance gravity at 9.81.
  EXPECT_NEAR((F.y - W.y) / v->GetMass(), 9.81, 1e-9);
  VECTOR3 p;
  v->GetRelativePos(r, p);
  EXPECT_EQ(p.x, 0.0);
  // A VESSEL on a null handle answers without touching a vessel: null for the class name, an empty
  // string for the name.
  EXPECT_EQ(VESSEL(nullptr).GetClassName(), nullptr);
  EXPECT_STREQ(VESSEL(nullptr).GetName(), "");
}

TEST_F(SimhostTest, FrameOrderAndTime) {
  // Static because the pre-step lambda captures nothing, and cleared because it outlives one run
  // of the test.
  static std::vector<std::string> order;
  order.clear();
  sim().onEvents = [](double t) { order.push_back("events " + std::to_string(t)); };
  sim().onRedrawn = [](double t) { order.push_back("redrawn " + std::to_string(t)); };
  simhost::PluginExports p;
  p.preStep = [](double simt, double, double) {
    // Logs the time handed in beside the one asked for, which must agree during a frame.
    order.push_back("prestep " + std::to_string(simt) + " " + std::to_string(oapiGetSimTime()));
  };
  sim().modules.AddPlugin(p);
  // Frame 0 runs at time 0 and frame 1 at 0.02: events come first, then pre-steps, then the
  // redraw, and time moves on after that.
  sim().StepFrames(2);
  EXPECT_THAT(order, ElementsAre("events 0.000000", "prestep 0.000000 0.000000", "redrawn 0.000000", "events 0.020000",
                                 "prestep 0.020000 0.020000", "redrawn 0.020000"));
  // 10 s at 0.02 s a frame makes 500 frames in all, the two already run included.
  sim().RunUntil(10.0);
  EXPECT_EQ(sim().world.FrameNumber(), 500);
  // Adding 0.02 five hundred times could gather rounding errors; the product does not, so exact
  // equality is asked for.
  EXPECT_EQ(oapiGetSimTime(), 500 * 0.02) << "time is the frame number times the step";
}

TEST_F(SimhostTest, RecordingDcKeepsColourAndPen) {
  simhost::RecordingDC dc;
  HDC hdc = dc.Handle();
  SetTextColor(hdc, 0x000000FF);
  TextOutA(hdc, 7, 12, "abc", 3);
  HPEN pen = CreatePen(PS_DASH, 1, 0x00B4B4B4);
  // The old pen is kept and selected back before the deletion, since GDI does not let a pen be
  // deleted while it is selected.
  HGDIOBJ old = SelectObject(hdc, pen);
  MoveToEx(hdc, 1, 2, nullptr);
  LineTo(hdc, 3, 4);
  SelectObject(hdc, old);
  EXPECT_TRUE(DeleteObject(pen));
  // The pen table must be empty again, or pens would pile up over a long run.
  EXPECT_EQ(sim().displays.Pens().Live(), 0);

  auto calls = dc.Calls();
  // Six calls name the device context: the colour, the text, two selections, the move and the
  // line. CreatePen and DeleteObject do not name it and leave no record.
  ASSERT_EQ(calls.size(), 6u);
  EXPECT_EQ(calls[1].op, simhost::DrawOp::Text);
  EXPECT_EQ(calls[1].text, "abc");
  EXPECT_EQ(calls[1].textColor, 0x000000FFu);
  EXPECT_EQ(calls[4].op, simhost::DrawOp::LineTo);
  EXPECT_EQ(calls[4].pen.style, PS_DASH);
  EXPECT_EQ(calls[4].pen.color, 0x00B4B4B4u);
  // A line is recorded with both ends, so x is where MoveToEx left the position and y2 is where
  // LineTo went.
  EXPECT_EQ(calls[4].x, 1);
  EXPECT_EQ(calls[4].y2, 4);
  dc.Begin();
  EXPECT_TRUE(dc.Calls().empty());
}

TEST(HostFilesTest, ScenarioLinesAndItems) {
  // Blanks and the comment go, the empty line comes through as "", and END_MFD is ordinary
  // content. A bare "end" stops the reading in lower case too, so "X 1" is not reached.
  const std::vector<std::string_view> lines = {"  TRACK checkpoints/a.chkpt  ; comment", "END_MFD", "", "end", "X 1"};
  simhost::ScenarioLines src(lines);
  char *line = nullptr;
  std::vector<std::string> got;
  while (oapiReadScenario_nextline(src.Handle(), line)) got.push_back(line);
  EXPECT_THAT(got, ElementsAre("TRACK checkpoints/a.chkpt", "END_MFD", ""));

  simhost::ScenarioWriter w;
  // The calls take char pointers that are not const, so the names are arrays, not literals.
  char track[] = "TRACK", path[] = "none", met[] = "MET", chkp[] = "CHKP";
  oapiWriteScenario_string(w.Handle(), track, path);
  oapiWriteScenario_float(w.Handle(), met, 30.5);
  // A whole number keeps one decimal and is written as "0.0", so it still reads as a float.
  oapiWriteScenario_float(w.Handle(), met, 0.0);
  oapiWriteScenario_int(w.Handle(), chkp, -4);
  EXPECT_EQ(w.text, "  TRACK none\n  MET 30.5\n  MET 0.0\n  CHKP -4\n");
  EXPECT_FALSE(oapiReadScenario_nextline(w.Handle(), line)) << "a writer is no line source";
}

// Retiring used to search the list from the front and creating compared every name: both are
// constant now, and the list must still read in creation order however vessels leave it.
TEST_F(SimhostTest, ManyDeletionsKeepTheOrderTheIndexShows) {
  for (Deletion mode : {Deletion::Immediate, Deletion::Deferred}) {
    sim().Reset();
    sim().world.SetDeletion(mode);
    // Handles by number: made[i] is vessel Vi, also after the list has closed up.
    std::vector<OBJHANDLE> made;
    for (int i = 0; i < 12; ++i) made.push_back(Landed("V" + std::to_string(i), i, 0));
    sim().world.SetFocus(made[4]);
    // Takes the first vessel, the one in focus, its neighbour, the last and one from the middle,
    // so that removal is tried at both ends and next to a gap.
    for (int i : {0, 4, 5, 11, 7}) EXPECT_TRUE(oapiDeleteVessel(made[static_cast<std::size_t>(i)]));
    EXPECT_EQ(sim().world.FindByName("V5"), nullptr) << "a vessel being deleted is not found by name";
    const OBJHANDLE again = Landed("V5", 0, 0);  // the name is free at once
    ASSERT_NE(again, nullptr);
    // In deferred mode the five vessels are still listed until a frame ends.
    if (mode == Deletion::Deferred) sim().StepFrame();
    EXPECT_THAT(Names(), ElementsAre("V1", "V2", "V3", "V6", "V8", "V9", "V10", "V5"));
    // V0, V4 and V5 are gone, so the fourth place is V6's.
    EXPECT_EQ(oapiGetVesselByIndex(3), made[6]);
    EXPECT_EQ(sim().world.FindByName("V5")->handle, again);
    // V4 had the focus and V0 is deleted too, which leaves V1 as the first.
    EXPECT_EQ(sim().world.Focus(), made[1]) << "the focus falls to the first vessel left";
  }
}

// A class file was read again for every vessel of its class; it is read at the first one of a
// run and kept for the rest of it.
TEST_F(SimhostTest, AClassFileIsReadOncePerRun) {
  vtest::ScratchDir dir;
  simhost::Options options;
  options.root = dir.Path().string();
  // The class file may be written after the reset: it is read when the first vessel of the class
  // is made.
  sim().Reset(options);
  dir.Write("Config/Vessels/Crate.cfg", "Size = 5\nMass = 70\n");
  EXPECT_EQ(sim().world.Find(Landed("A", 0, 0, "Crate"))->size, 5.0);
  // The new text has another size and no mass, so a second reading would show in both checks on B.
  dir.Write("Config/Vessels/Crate.cfg", "Size = 7\n");
  const simhost::Vessel *b = sim().world.Find(Landed("B", 0, 0, "Crate"));
  EXPECT_EQ(b->size, 5.0);
  EXPECT_EQ(b->mass, 70.0);
  sim().Reset(options);
  EXPECT_EQ(sim().world.Find(Landed("C", 0, 0, "Crate"))->size, 7.0) << "a new run reads it again";
}

// A class file and Orbiter.cfg were checked with a stat and read whole with a stream, whatever
// their size; beyond the cap of every file a run reads they are left unread, as a file that
// cannot be read.
TEST_F(SimhostTest, ClassFilesAndOrbiterCfgAreReadWithinTheCap) {
  namespace fs = std::filesystem;
  vtest::ScratchDir dir;
  simhost::Options options;
  options.root = dir.Path().string();
  sim().Reset(options);
  dir.Write("Config/Vessels/Crate.cfg", "Size = 5\n");
  // The file keeps "Size = 42" at its start and grows to one byte over the cap. A reader that took
  // just the first part would still find 42.
  fs::resize_file(dir.Write("Config/Vessels/Huge.cfg", "Size = 42\n"), simhost::kConfigFileCap + 1);
  EXPECT_EQ(sim().world.Find(Landed("A", 0, 0, "Crate"))->size, 5.0);
  // Which default size applies is not the point here, so the check is that the file's value was
  // not used.
  EXPECT_NE(sim().world.Find(Landed("B", 0, 0, "Huge"))->size, 42.0);
  dir.Write("Modules/Plugin/Alpha.so", "");
  dir.Write("Modules/Plugin/Beta.so", "");
  dir.Write("Orbiter.cfg", "ACTIVE_MODULES\n  Alpha\nEND_MODULES\n");
  // Two plug-in files exist and Orbiter.cfg names one, so the list in the file decides.
  EXPECT_EQ(simhost::DiscoverPlugins(dir.Path().string()).size(), 1u);
  fs::resize_file(dir.Path() / "Orbiter.cfg", simhost::kConfigFileCap + 1);
  EXPECT_TRUE(simhost::DiscoverPlugins(dir.Path().string()).empty());
}

// A vessel module of the test's own: each pre-step is logged, and one vessel's may delete and
// create others.
std::vector<std::string> g_preSteps;
OBJHANDLE g_doomed = nullptr;  // deleted by A's pre-step, which then creates D
struct Logging final : VESSEL2 {
  using VESSEL2::VESSEL2;
  void clbkPreStep(double, double, double) override {
    g_preSteps.emplace_back(GetName());
    // B is alive in the first frame alone, so the deletion and the creation of D happen once
    // however many frames follow.
    if (g_preSteps.back() == "A" && oapiIsVessel(g_doomed)) {
      oapiDeleteVessel(g_doomed);
      VESSELSTATUS vs{};
      vs.status = 1;
      vs.rbody = simhost::Sim::Get().world.FindBody("Earth")->handle;
      oapiCreateVessel("D", "Logged", vs);
    }
  }
};
// The module owns its vessels: what is made here is destroyed by LoggingExit, as the same type.
VESSEL *LoggingInit(OBJHANDLE h, int model) { return new Logging(h, model); }
void LoggingExit(VESSEL *v) { delete static_cast<Logging *>(v); }

// Pre-steps used to be skipped where the code behind them looked like a bare return; every
// VESSEL2 gets its clbkPreStep each frame, as in the simulator, in list order.
TEST_F(SimhostTest, EveryVessel2IsPreSteppedInListOrder) {
  vtest::ScratchDir dir;
  simhost::Options options;
  options.root = dir.Path().string();
  // B has to vanish during A's pre-step, while the host is still walking the list; a deferred
  // deletion would let B have its turn.
  options.deletion = Deletion::Immediate;
  sim().Reset(options);
  // The class file ties class Logged to the module of the name Logging, registered below.
  dir.Write("Config/Vessels/Logged.cfg", "Module = Logging\n");
  simhost::VesselModule module;
  module.name = "Logging";
  module.ovcInit = LoggingInit;
  module.ovcExit = LoggingExit;
  sim().modules.AddVesselModule(module);
  // The order matters: C comes before the vessel that changes the list and B right after it.
  Landed("C", 0, 0, "Logged");
  Landed("A", 0, 0, "Logged");
  g_doomed = Landed("B", 0, 0, "Logged");
  Landed("Plain", 0, 0);  // the host's own VESSEL has no pre-step
  g_preSteps.clear();
  sim().StepFrame();
  EXPECT_THAT(g_preSteps, ElementsAre("C", "A")) << "B went in A's pre-step, D waits for the next frame";
  g_preSteps.clear();
  sim().StepFrame();
  EXPECT_THAT(g_preSteps, ElementsAre("C", "A", "D"));
}

TEST(HostFilesTest, ClassConfigItems) {
  simhost::ClassConfig cfg;
  cfg.SetText(
      "; a class\nbeaconcount = 2\nBeacon_1_col = 1 0.5 0 ; yellow\nBeacon_1_pos = 1 2\n"
      "Empty =\nBeacon_1_shape = star\nEND_PARSE\nSize = 99\n");
  FILEHANDLE f = cfg.Handle();
  int n = -1;
  char count[] = "BeaconCount", col[] = "Beacon_1_col", pos[] = "Beacon_1_pos", shape[] = "Beacon_1_shape",
       empty[] = "Empty", size[] = "Size";
  EXPECT_TRUE(oapiReadItem_int(f, count, n));
  EXPECT_EQ(n, 2);
  // Values no item holds, so a read that reported success without storing would show.
  VECTOR3 c{9, 9, 9};
  EXPECT_TRUE(oapiReadItem_vec(f, col, c));
  EXPECT_EQ(c.y, 0.5);
  EXPECT_FALSE(oapiReadItem_vec(f, pos, c)) << "needs three numbers";
  EXPECT_EQ(c.x, 1.0);
  char text[256] = "keep";
  // An item with nothing after the equals sign counts as missing, and the caller's text stays as
  // it was.
  EXPECT_FALSE(oapiReadItem_string(f, empty, text));
  EXPECT_STREQ(text, "keep");
  EXPECT_TRUE(oapiReadItem_string(f, shape, text));
  EXPECT_STREQ(text, "star");
  double d = 1.0;
  EXPECT_FALSE(oapiReadItem_float(f, size, d)) << "END_PARSE ends the search";
  EXPECT_EQ(d, 1.0);
}

TEST(HostFilesTest, ScenarioFloats) {
  // The text has the digits the value needs, with at least one decimal and no exponent: 1.25e-3
  // becomes 0.00125.
  EXPECT_EQ(simhost::FormatScenarioFloat(30.5), "30.5");
  EXPECT_EQ(simhost::FormatScenarioFloat(0.0), "0.0");
  EXPECT_EQ(simhost::FormatScenarioFloat(-12.0), "-12.0");
  EXPECT_EQ(simhost::FormatScenarioFloat(1.25e-3), "0.00125");
}

}  // namespace

TEST(NameTableTest, AddsFindsAndRemovesAsAMapDoes) {
  // Removals move later names of a probe run back; a name must never be lost behind a hole.
  std::vector<std::string> names;
  // 600 distinct names, V-0 to V-299 and the same with a "b". Being so alike, they put the table's
  // handling of near names to work.
  for (int i = 0; i < 600; ++i) names.push_back("V-" + std::to_string(i % 300) + (i >= 300 ? "b" : ""));
  simhost::NameTable<int> table;
  std::map<std::string, int> expected;
  std::mt19937 random(11);
  for (int step = 0; step < 20000; ++step) {
    const std::string &name = names[random() % names.size()];
    // Four values are few enough that a removal often carries the wrong one and often the right
    // one.
    const int value = static_cast<int>(random() % 4);
    switch (random() % 3) {
      case 0: {
        // Add returns null for a new name. Otherwise it returns the value already there, which it
        // leaves unchanged, just as emplace does in the map.
        const int *had = table.Add(name, value);
        const auto [it, added] = expected.emplace(name, value);
        ASSERT_EQ(had == nullptr, added) << name;
        if (had) {
          ASSERT_EQ(*had, it->second);
        }
        break;
      }
      case 1: {
        const auto it = expected.find(name);
        // A removal needs the name and the value to match; a name stored with another value stays.
        const bool removes = it != expected.end() && it->second == value;
        ASSERT_EQ(table.Remove(name, value), removes) << name;
        if (removes) expected.erase(it);
        break;
      }
      default: {
        const int *found = table.Find(name);
        const auto it = expected.find(name);
        ASSERT_EQ(found != nullptr, it != expected.end()) << name;
        if (found) {
          ASSERT_EQ(*found, it->second);
        }
      }
    }
    ASSERT_EQ(table.Size(), expected.size());
  }
  // Looks up all 600 names at the end, so one lost behind a hole is found even if no random step
  // asked for it.
  for (const std::string &name : names) EXPECT_EQ(table.Contains(name), expected.count(name) == 1) << name;
}
