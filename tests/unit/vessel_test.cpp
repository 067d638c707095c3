// The MERX_CHKPT marker module as the stand-in loads it from Modules/: class set-up, beacons,
// ownership, and the add-on's three marker classes.
#include <gmock/gmock.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <string>
#include <vector>

#include "host/orbiter_sdk.h"
#include "plugin/track/track_loader.h"
#include "simhost/host_files.h"
#include "tests/support/test_world.h"

// Every allocation of the process, with the live blocks of an armed stretch kept by address, so a
// test can see what the module allocates and what its exit frees. Nothing here allocates.
namespace heap {

// Capacity of both address tables. They are plain arrays because a growing container would
// allocate through the operators below and re-enter the bookkeeping. Once a table is full, further
// blocks go unrecorded and overflow is set, so a test checks overflow before it relies on the
// lists.
constexpr std::size_t kSlots = 8192;
// Blocks are recorded only while this is true. Clearing it leaves the tables and counts as they
// are, so a test disarms first and reads the results afterwards.
bool armed = false;
// Only the first liveCount entries mean anything, and they are not in allocation order, because
// Free fills a gap with the last entry.
void *live[kSlots];
std::size_t liveCount = 0;
void *freedOld[kSlots];  // freed blocks that the armed stretch did not allocate
std::size_t freedOldCount = 0;
std::size_t allocations = 0;
bool overflow = false;

// Starts a new stretch by resetting the counts; the stale table entries need no clearing since
// nothing reads past a count. Blocks live from an earlier stretch are forgotten, so freeing one of
// them now puts it in freedOld.
void Arm() {
  liveCount = freedOldCount = allocations = 0;
  overflow = false;
  armed = true;
}

void *Allocate(std::size_t n) {
  // malloc(0) may return null, which the throwing operator new would take for a failure, so an
  // empty request asks for one byte.
  void *p = std::malloc(n ? n : 1);
  if (p && armed) {
    // Counted before the capacity check, so this number stays exact even when the table has
    // overflowed.
    ++allocations;
    if (liveCount < kSlots)
      live[liveCount++] = p;
    else
      overflow = true;
  }
  return p;
}

void Free(void *p) {
  if (!p) return;
  if (armed) {
    std::size_t i = 0;
    while (i < liveCount && live[i] != p) ++i;
    // A block found here was both made and freed within the stretch and simply drops out.
    // Otherwise it is older than the stretch and is noted as such.
    if (i < liveCount) {
      // Removal without shifting: with A, B, C recorded and A freed, C moves into the first slot
      // and the count becomes 2.
      live[i] = live[--liveCount];
    } else if (freedOldCount < kSlots) {
      freedOld[freedOldCount++] = p;
    } else {
      overflow = true;
    }
  }
  std::free(p);
}

// The returned vector allocates through the replaced operator new, so calling this while armed
// would record the copy's own block as well.
std::vector<void *> Live() { return std::vector<void *>(live, live + liveCount); }
std::vector<void *> FreedOld() { return std::vector<void *>(freedOld, freedOld + freedOldCount); }

}  // namespace heap

// These replace the global operators, and the module's blocks reach the tables only because its
// new and delete resolve here too. Every form ends in Allocate or Free, which keeps malloc and
// free paired whichever form a caller uses.
void *operator new(std::size_t n) {
  // Allocate reports failure as null, which this form may not return; the nothrow forms below pass
  // the null on instead.
  if (void *p = heap::Allocate(n)) return p;
  throw std::bad_alloc();
}
// Goes through the single-object form, so a failure throws and the block is counted once.
void *operator new[](std::size_t n) { return ::operator new(n); }
void *operator new(std::size_t n, const std::nothrow_t &) noexcept { return heap::Allocate(n); }
void *operator new[](std::size_t n, const std::nothrow_t &) noexcept { return heap::Allocate(n); }
void operator delete(void *p) noexcept { heap::Free(p); }
void operator delete[](void *p) noexcept { heap::Free(p); }
void operator delete(void *p, std::size_t) noexcept { heap::Free(p); }
void operator delete[](void *p, std::size_t) noexcept { heap::Free(p); }
void operator delete(void *p, const std::nothrow_t &) noexcept { heap::Free(p); }
void operator delete[](void *p, const std::nothrow_t &) noexcept { heap::Free(p); }

namespace {

namespace fs = std::filesystem;
using ::testing::UnorderedElementsAreArray;

const fs::path kBuiltModule = fs::path(VANTREL_ROOT_DIR) / "Modules" / "MERX_CHKPT.so";

// Compares exactly, without a tolerance: the values are expected to arrive unchanged from the
// module or the class file.
void ExpectVec(const VECTOR3 &v, double x, double y, double z) {
  EXPECT_EQ(v.x, x);
  EXPECT_EQ(v.y, y);
  EXPECT_EQ(v.z, z);
}

// Checks what the module sets for a marker whose class file has no Size or Mass item. The ASSERT
// leaves only this helper, so it guards the touchdown reads but does not stop the calling test.
void ExpectFixedProperties(const simhost::Vessel &v) {
  EXPECT_EQ(v.size, 2000.0);
  EXPECT_EQ(v.emptyMass, 5000.0);
  EXPECT_EQ(v.mass, 5000.0);
  ASSERT_TRUE(v.hasTouchdown);
  // One point ahead and two behind, all half a metre below the vessel's origin.
  ExpectVec(v.touchdown[0], 0.0, -0.5, 2.0);
  ExpectVec(v.touchdown[1], -1.0, -0.5, -1.5);
  ExpectVec(v.touchdown[2], 1.0, -0.5, -1.5);
}

// A world whose simulator folder is a scratch folder holding the built module and the class
// files a test writes.
class MarkerTest : public vtest::WorldTest {
 protected:
  // The folder and the module link are in place before the base set-up runs, so the simulator
  // folder is already complete by then.
  void SetUp() override {
    fs::create_directories(scratch.Path() / "Modules");
    fs::create_symlink(kBuiltModule, scratch.Path() / "Modules" / "MERX_CHKPT.so");
    WorldTest::SetUp();
  }
  // Also passed to Reset by the test that starts a second run, which therefore gets the same
  // scratch folder again.
  simhost::Options WorldOptions() const override {
    simhost::Options o;
    o.root = scratch.Path().string();
    return o;
  }
  // A vessel of a fresh class whose file names the module and then holds these items.
  const simhost::Vessel *Marker(const std::string &items) {
    // A new number for each call gives Probe1, Probe2 and so on. Reusing a class name within a
    // test could hand back items that the module had already read for the earlier one.
    const std::string cls = "Probe" + std::to_string(++classes);
    scratch.Write("Config/Vessels/" + cls + ".cfg", "; probe class\nModule = MERX_CHKPT\n" + items);
    const simhost::Vessel *v = sim().world.Find(Landed(cls, 0.0, 0.0, cls));
    const simhost::VesselInstance *in = v ? sim().modules.Instance(v->handle) : nullptr;
    // Makes sure the vessel is flown by the module and is not a plain host vessel. ASSERT macros
    // need a function returning void, so this records a failure and returns null, which callers
    // check.
    if (!in || !in->module || !in->vessel2) {
      ADD_FAILURE() << "no module vessel for " << cls;
      return nullptr;
    }
    return v;
  }
  // Returns the host's own record of the module, not a copy: tests that swap its ovcExit change
  // what the host calls. Null if the module does not load.
  simhost::VesselModule *Module() {
    const simhost::Result<simhost::VesselModule *> m = sim().modules.LoadVesselModule("MERX_CHKPT");
    return m ? *m : nullptr;
  }

  vtest::ScratchDir scratch;
  int classes = 0;
};

TEST_F(MarkerTest, FixedPropertiesWithoutBeacons) {
  // No item, zero, a negative number, an empty value, text, and the lowest 32-bit integer, whose
  // negation would overflow, must all mean no beacons.
  for (const char *count : {"", "BeaconCount = 0\n", "BeaconCount = -3\n", "BeaconCount =\n", "BeaconCount = x\n",
                            "BeaconCount = -2147483648\n"}) {
    SCOPED_TRACE(count);
    // A beacon item is present in every case, so the count alone must decide that no beacon is
    // made.
    const simhost::Vessel *v = Marker(std::string(count) + "Beacon_1_col = 1 1 1\n");
    ASSERT_NE(v, nullptr);
    ExpectFixedProperties(*v);
    EXPECT_TRUE(v->beacons.empty());
  }
}

TEST_F(MarkerTest, GenericSizeAndMassItemsOverrideTheModule) {
  const simhost::Vessel *v = Marker("Size = 50\nMass = 700\n");
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->size, 50.0);
  EXPECT_EQ(v->emptyMass, 700.0);
  // No item overrides the touchdown points, so the module's own still stand.
  ExpectVec(v->touchdown[2], 1.0, -0.5, -1.5);
}

// Each value differs between the two beacons, so a swapped or shared read shows up. The fractions
// are sums of powers of two, such as 0.375 = 0.25 + 0.125, and so compare exactly.
TEST_F(MarkerTest, TwoBeaconsReadIndependentlyAndRegisteredInOrder) {
  // Beacon 2 comes first in the file: items are found by name, not by place.
  const simhost::Vessel *v = Marker(
      "BeaconCount = 2\n"
      "Beacon_2_col = 0 0 1\nBeacon_2_duration = 0.25\nBeacon_2_falloff = 0.75\nBeacon_2_period = 3\n"
      "Beacon_2_pos = -4 -5 -6\nBeacon_2_shape = DIFFUSE\nBeacon_2_size = 12\nBeacon_2_tofs = 0.125\n"
      "Beacon_1_col = 1 0.5 0\nBeacon_1_duration = 0.5\nBeacon_1_falloff = 0.25\nBeacon_1_period = 2\n"
      "Beacon_1_pos = 1 2 3\nBeacon_1_shape = Star\nBeacon_1_size = 7\nBeacon_1_tofs = 0.375\n");
  ASSERT_NE(v, nullptr);
  ASSERT_EQ(v->beacons.size(), 2u);
  const BEACONLIGHTSPEC &a = *v->beacons[0], &b = *v->beacons[1];
  ExpectVec(*a.col, 1, 0.5, 0);
  ExpectVec(*a.pos, 1, 2, 3);
  EXPECT_EQ(a.shape, DWORD{BEACONSHAPE_STAR});
  EXPECT_EQ(a.size, 7.0);
  EXPECT_EQ(a.falloff, 0.25);
  EXPECT_EQ(a.period, 2.0);
  EXPECT_EQ(a.duration, 0.5);
  EXPECT_EQ(a.tofs, 0.375);
  // No item sets this; the module switches its beacons on itself.
  EXPECT_TRUE(a.active);
  ExpectVec(*b.col, 0, 0, 1);
  ExpectVec(*b.pos, -4, -5, -6);
  EXPECT_EQ(b.shape, DWORD{BEACONSHAPE_DIFFUSE});
  EXPECT_EQ(b.size, 12.0);
  EXPECT_EQ(b.falloff, 0.75);
  EXPECT_EQ(b.period, 3.0);
  EXPECT_EQ(b.duration, 0.25);
  EXPECT_EQ(b.tofs, 0.125);
  EXPECT_TRUE(b.active);
  // Each record owns its own two vectors.
  EXPECT_NE(a.pos, b.pos);
  EXPECT_NE(a.col, b.col);
  EXPECT_NE(a.pos, a.col);
}

TEST_F(MarkerTest, ShapeForms) {
  struct Case {
    std::string text;
    DWORD shape;
  };
  // Only all lower case, a leading capital and all upper case count as forms. The first overlong
  // text has 4 + 24 + 1 = 29 characters: cut to 27 it would be star followed by blanks, so it
  // shows that a long text is refused and not shortened into a valid one.
  const std::vector<Case> cases = {
      {"compact", BEACONSHAPE_COMPACT},
      {"Compact", BEACONSHAPE_COMPACT},
      {"COMPACT", BEACONSHAPE_COMPACT},
      {"diffuse", BEACONSHAPE_DIFFUSE},
      {"Diffuse", BEACONSHAPE_DIFFUSE},
      {"DIFFUSE", BEACONSHAPE_DIFFUSE},
      {"star", BEACONSHAPE_STAR},
      {"Star", BEACONSHAPE_STAR},
      {"STAR", BEACONSHAPE_STAR},
      // No form: the compact shape stays.
      {"cOmpact", BEACONSHAPE_COMPACT},
      {"dIffuse", BEACONSHAPE_COMPACT},
      {"sTar", BEACONSHAPE_COMPACT},
      {"StAR", BEACONSHAPE_COMPACT},
      {"stars", BEACONSHAPE_COMPACT},
      {"sta", BEACONSHAPE_COMPACT},
      {"2", BEACONSHAPE_COMPACT},
      {"star star", BEACONSHAPE_COMPACT},
      // Longer than the 27 characters a shape may have, up to what the host hands out and beyond.
      {"star" + std::string(24, ' ') + "x", BEACONSHAPE_COMPACT},
      {std::string(255, 'S'), BEACONSHAPE_COMPACT},
      {"STAR" + std::string(400, 'R'), BEACONSHAPE_COMPACT},
  };
  // Beacon items are numbered from 1 while the cases are indexed from 0, so cases[0] becomes
  // Beacon_1_shape.
  std::string items = "BeaconCount = " + std::to_string(cases.size()) + "\n";
  for (std::size_t i = 0; i < cases.size(); ++i)
    items += "Beacon_" + std::to_string(i + 1) + "_shape = " + cases[i].text + "\n";
  const simhost::Vessel *v = Marker(items);
  ASSERT_NE(v, nullptr);
  ASSERT_EQ(v->beacons.size(), cases.size());
  for (std::size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(v->beacons[i]->shape, cases[i].shape) << cases[i].text;
}

TEST_F(MarkerTest, AbsentItemsGiveDefinedValues) {
  // A beacon without a shape item takes the text read for the one before; the first has none.
  const simhost::Vessel *v = Marker(
      "BeaconCount = 6\n"
      "Beacon_2_shape = Star\nBeacon_2_size = 5\nBeacon_2_col = 1 1 1\n"
      "Beacon_4_shape = sTar\n"
      "Beacon_6_shape = diffuse\n");
  ASSERT_NE(v, nullptr);
  ASSERT_EQ(v->beacons.size(), 6u);
  // It is the text that carries over, not the last valid shape. Beacon 3 repeats Star from beacon
  // 2, but beacon 5 repeats sTar from beacon 4, which is no form, and so ends up compact.
  const DWORD expected[] = {BEACONSHAPE_COMPACT, BEACONSHAPE_STAR,    BEACONSHAPE_STAR,
                            BEACONSHAPE_COMPACT, BEACONSHAPE_COMPACT, BEACONSHAPE_DIFFUSE};
  for (std::size_t i = 0; i < 6; ++i) {
    SCOPED_TRACE(i + 1);
    const BEACONLIGHTSPEC &b = *v->beacons[i];
    EXPECT_EQ(b.shape, expected[i]);
    // Beacon 2 has a size and a colour of its own, so the zero checks do not apply to it.
    if (i == 1) continue;
    // Only the shape text carries over; every other item of an absent beacon is zero.
    ExpectVec(*b.col, 0, 0, 0);
    ExpectVec(*b.pos, 0, 0, 0);
    EXPECT_EQ(b.size, 0.0);
    EXPECT_EQ(b.falloff, 0.0);
    EXPECT_EQ(b.period, 0.0);
    EXPECT_EQ(b.duration, 0.0);
    EXPECT_EQ(b.tofs, 0.0);
    EXPECT_TRUE(b.active);
  }
}

TEST_F(MarkerTest, EveryMarkerOfAClassGetsItsClassBeaconsInRecordsOfItsOwn) {
  // The module reads a class's items at its first marker; markers of classes made in turn must
  // still each carry their own class's beacons.
  scratch.Write("Config/Vessels/Gold.cfg",
                "Module = MERX_CHKPT\nBeaconCount = 2\nBeacon_1_col = 1 0.8 0\nBeacon_2_shape = star\n"
                "Beacon_2_size = 30\n");
  scratch.Write("Config/Vessels/Blue.cfg", "Module = MERX_CHKPT\nBeaconCount = 1\nBeacon_1_col = 0 0 1\n");
  std::vector<const simhost::Vessel *> gold, blue;
  // The classes alternate, so each new marker belongs to a different class from the one made just
  // before it.
  for (int i = 0; i < 3; ++i) {
    gold.push_back(sim().world.Find(Landed("G" + std::to_string(i), 0.01 * i, 0.0, "Gold")));
    blue.push_back(sim().world.Find(Landed("B" + std::to_string(i), 0.01 * i, 0.1, "Blue")));
  }
  std::vector<const BEACONLIGHTSPEC *> records;
  for (const simhost::Vessel *v : gold) {
    ASSERT_NE(v, nullptr);
    ASSERT_EQ(v->beacons.size(), 2u);
    // 0.8 has no exact binary form; equality holds when the text in the file and the literal here
    // round to the same double.
    ExpectVec(*v->beacons[0]->col, 1, 0.8, 0);
    EXPECT_EQ(v->beacons[0]->shape, DWORD{BEACONSHAPE_COMPACT});
    EXPECT_EQ(v->beacons[1]->shape, DWORD{BEACONSHAPE_STAR});
    EXPECT_EQ(v->beacons[1]->size, 30.0);
    records.insert(records.end(), v->beacons.begin(), v->beacons.end());
  }
  for (const simhost::Vessel *v : blue) {
    ASSERT_NE(v, nullptr);
    ASSERT_EQ(v->beacons.size(), 1u);
    ExpectVec(*v->beacons[0]->col, 0, 0, 1);
    records.insert(records.end(), v->beacons.begin(), v->beacons.end());
  }
  std::vector<const VECTOR3 *> vectors;
  // Three Gold markers with two beacons and three Blue ones with one give 9 records and 18
  // vectors, all of which must have addresses of their own.
  for (const BEACONLIGHTSPEC *b : records) vectors.insert(vectors.end(), {b->pos, b->col});
  // Sorting brings equal addresses next to each other, so one adjacent_find pass finds any
  // duplicate.
  std::sort(records.begin(), records.end());
  std::sort(vectors.begin(), vectors.end());
  EXPECT_EQ(std::adjacent_find(records.begin(), records.end()), records.end()) << "a record shared by two markers";
  EXPECT_EQ(std::adjacent_find(vectors.begin(), vectors.end()), vectors.end()) << "a vector shared by two beacons";
}

TEST_F(MarkerTest, AClassFileChangedForANewRunIsReadAgain) {
  scratch.Write("Config/Vessels/Lamp.cfg", "Module = MERX_CHKPT\nBeaconCount = 1\nBeacon_1_col = 1 1 1\n");
  const simhost::Vessel *before = sim().world.Find(Landed("L1", 0.0, 0.0, "Lamp"));
  ASSERT_TRUE(before && before->beacons.size() == 1u);
  ExpectVec(*before->beacons[0]->col, 1, 1, 1);
  // A new run of the same folder reads the class file anew, and so must the module.
  scratch.Write("Config/Vessels/Lamp.cfg",
                "Module = MERX_CHKPT\nBeaconCount = 2\nBeacon_1_col = 0 1 0\nBeacon_2_col = 1 0 0\n");
  // Ends the first run's world, so the vessel pointer taken before is not used again after this.
  sim().Reset(WorldOptions());
  const simhost::Vessel *after = sim().world.Find(Landed("L1", 0.0, 0.0, "Lamp"));
  ASSERT_TRUE(after && after->beacons.size() == 2u);
  ExpectVec(*after->beacons[0]->col, 0, 1, 0);
  ExpectVec(*after->beacons[1]->col, 1, 0, 0);
}

TEST_F(MarkerTest, MarkersComeAndGoInAnyOrder) {
  // The module keeps its vessels in blocks of many: deleting and making markers in any order must
  // leave every live one whole, wherever its room was taken.
  scratch.Write("Config/Vessels/Post.cfg", "Module = MERX_CHKPT\nBeaconCount = 1\nBeacon_1_size = 7\n");
  // With deletion at once, oapiIsVessel can tell dead handles from live ones right after the loop,
  // without stepping a frame.
  sim().world.SetDeletion(simhost::Deletion::Immediate);
  std::vector<OBJHANDLE> live;
  int made = 0;
  // The counter runs on over all calls, so a name is never used twice, not even that of a deleted
  // marker.
  const auto make = [&](int n) {
    for (int i = 0; i < n; ++i) live.push_back(Landed("P" + std::to_string(made++), 0.0, 0.0, "Post"));
  };
  // The counts run as follows: 2500 made, 834 deleted (indices 0, 3, up to 2499) leaves 1666, 1200
  // more gives 2866, cutting back to 1000 deletes 1866, and 300 more gives 1300.
  make(2500);
  for (std::size_t i = 0; i < live.size(); i += 3) oapiDeleteVessel(live[i]);  // some of every block
  std::erase_if(live, [](OBJHANDLE h) { return !oapiIsVessel(h); });
  make(1200);
  // The index drops before the body runs, so this goes from the last handle down to index 1000 and
  // keeps the first 1000.
  for (std::size_t i = live.size(); i-- > 1000;) oapiDeleteVessel(live[i]);  // the last ones, whole blocks
  live.resize(1000);
  make(300);
  ASSERT_EQ(live.size(), 1300u);
  for (OBJHANDLE h : live) {
    const simhost::Vessel *v = sim().world.Find(h);
    ASSERT_NE(v, nullptr);
    ASSERT_EQ(v->beacons.size(), 1u);
    EXPECT_EQ(v->beacons[0]->size, 7.0);
    // The object must still know its own handle, which it would not if another marker had been
    // placed over it.
    EXPECT_EQ(oapiGetVesselInterface(h)->GetHandle(), h);
  }
}

TEST_F(MarkerTest, HugeCountIsBounded) {
  // The second number does not even fit a 32-bit int, yet both must end at the same limit of 1024
  // beacons.
  for (const char *count : {"2147483647", "99999999999"}) {
    const simhost::Vessel *v = Marker(std::string("BeaconCount = ") + count + "\n");
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->beacons.size(), 1024u) << count;
  }
}

// Calls the module's entry points directly, without the host's vessel handling. The blocks left
// after set-up and the older blocks freed by the exit must be the same set: a leak leaves one out,
// and a foreign free adds one.
TEST_F(MarkerTest, DestroyingFreesExactlyWhatItAllocated) {
  simhost::VesselModule *m = Module();
  ASSERT_TRUE(m && m->ovcInit && m->ovcExit);
  struct Case {
    const char *items;
    std::size_t blocks;  // the object, and with beacons the array and two vectors per beacon
  };
  // With n beacons the count is 2 + 2n: one beacon gives 1 + 1 + 2 = 4 blocks and three give 1 + 1
  // + 6 = 8. Without beacons there is no array, which leaves the object alone.
  for (const Case &c : {Case{"", 1}, Case{"BeaconCount = -5\n", 1}, Case{"BeaconCount = 0\n", 1},
                        Case{"BeaconCount = 1\n", 4}, Case{"BeaconCount = 3\nBeacon_2_shape = star\n", 8}}) {
    SCOPED_TRACE(c.items);
    simhost::ClassConfig cfg;
    cfg.SetText(c.items);
    // A handle that is no vessel: the host's set-up calls keep nothing, so every block left is the module's.
    OBJHANDLE nowhere = reinterpret_cast<OBJHANDLE>(std::uintptr_t{0x8});
    // Armed only after the class text is set, so that the test's own allocations stay out of the
    // tables.
    heap::Arm();
    VESSEL *vessel = m->ovcInit(nowhere, 1);
    if (vessel) static_cast<VESSEL2 *>(vessel)->clbkSetClassCaps(cfg.Handle());
    // Disarmed before any assertion, since the test framework and the vectors below allocate too.
    heap::armed = false;
    ASSERT_NE(vessel, nullptr);
    ASSERT_FALSE(heap::overflow);
    const std::vector<void *> made = heap::Live();
    EXPECT_EQ(made.size(), c.blocks);

    // A second stretch makes every set-up block an old one, so each block the exit frees lands in
    // freedOld.
    heap::Arm();
    m->ovcExit(vessel);
    heap::armed = false;
    ASSERT_FALSE(heap::overflow);
    EXPECT_EQ(heap::allocations, 0u);
    EXPECT_THAT(heap::FreedOld(), UnorderedElementsAreArray(made));
  }
  // The exit must also accept null, as delete does.
  m->ovcExit(nullptr);
}

// Stands in for the module's exit to see what the host hands it, and passes it on.
std::vector<VESSEL *> g_exited;
// Must be set before SpyExit is installed, because SpyExit calls it without a check. Both are
// globals since ovcExit is a plain function pointer that can carry no state.
void (*g_realExit)(VESSEL *) = nullptr;
void SpyExit(VESSEL *v) {
  // Noted before the real exit runs. Afterwards the object is gone, and the stored pointer serves
  // only for comparison.
  g_exited.push_back(v);
  g_realExit(v);
}

TEST_F(MarkerTest, HostHandsEveryModuleVesselToOvcExit) {
  const simhost::Vessel *a = Marker("BeaconCount = 2\n");
  const simhost::Vessel *b = Marker("BeaconCount = 1\n");
  ASSERT_TRUE(a && b);
  // Fetched while both vessels exist, because the handles no longer lead to them once they are
  // deleted.
  VESSEL *ia = oapiGetVesselInterface(a->handle), *ib = oapiGetVesselInterface(b->handle);
  simhost::VesselModule *m = Module();
  // The list outlives a single test, so it starts empty here.
  g_exited.clear();
  g_realExit = m->ovcExit;
  m->ovcExit = SpyExit;

  EXPECT_TRUE(oapiDeleteVessel(a->handle));
  EXPECT_TRUE(g_exited.empty()) << "a deleted vessel stays until the frame ends";
  sim().StepFrame();
  EXPECT_THAT(g_exited, ::testing::ElementsAre(ia));
  sim().Shutdown();
  EXPECT_THAT(g_exited, ::testing::ElementsAre(ia, ib)) << "the end of the run exits the rest";
}

TEST_F(MarkerTest, HostLeavesAModuleObjectAloneWithoutOvcExit) {
  // This used to be freed with the host's own delete, through a base that is not at its start.
  const simhost::Vessel *a = Marker("BeaconCount = 1\n");
  ASSERT_NE(a, nullptr);
  VESSEL *object = oapiGetVesselInterface(a->handle);
  // Copied out because the host's vessel record goes away with the deletion, while the handle is
  // still needed to ask about it.
  OBJHANDLE handle = a->handle;
  simhost::VesselModule *m = Module();
  // Saved before it is cleared: the host must find no exit, but the test still needs it to free
  // the object at the end.
  void (*exit)(VESSEL *) = m->ovcExit;
  m->ovcExit = nullptr;
  sim().world.SetDeletion(simhost::Deletion::Immediate);
  EXPECT_TRUE(oapiDeleteVessel(handle));
  EXPECT_FALSE(oapiIsVessel(handle));
  exit(object);  // still whole: its module can free it
}

TEST_F(MarkerTest, PreStepChangesNothing) {
  const simhost::Vessel *v = Marker("BeaconCount = 1\nBeacon_1_pos = 1 2 3\nBeacon_1_period = 2\n");
  ASSERT_NE(v, nullptr);
  // This copies the record but only the pointers to its vectors, so the position itself is copied
  // separately; otherwise the later check would compare the vector with itself.
  const BEACONLIGHTSPEC before = *v->beacons[0];
  const VECTOR3 pos = *before.pos;
  sim().StepFrames(5);
  ExpectFixedProperties(*v);
  ASSERT_EQ(v->beacons.size(), 1u);
  const BEACONLIGHTSPEC &after = *v->beacons[0];
  EXPECT_EQ(after.pos, before.pos);
  ExpectVec(*after.pos, pos.x, pos.y, pos.z);
  EXPECT_EQ(after.period, before.period);
  EXPECT_TRUE(v->landed);
}

// The add-on's marker classes in the simulator folder the build lays out.
class AddonMarkerTest : public vtest::WorldTest {
 protected:
  // Uses the built simulator folder itself, so these tests read the class files that ship with the
  // add-on.
  simhost::Options WorldOptions() const override {
    simhost::Options o;
    o.root = VANTREL_ROOT_DIR;
    return o;
  }
};

TEST_F(AddonMarkerTest, MarkerClassesCarryTheBeaconsOfTheirClassFiles) {
  VESSELSTATUS vs{};
  vs.rbody = sim().world.FindBody("Earth")->handle;
  // Status 1 means landed; vdata[0].x is then the longitude in radians, which the loop moves on a
  // little so that no two markers stand on the same spot.
  vs.status = 1;
  struct Marker {
    const char *name;
    const char *cls;
  };
  std::vector<std::vector<std::vector<double>>> colours;  // per class, its distinct beacon colours
  // The checkpoint's vessel name differs from its class name, so a mix-up of the two would show.
  for (const Marker &mk : {Marker{"MERX_Start", "MERX_Start"}, Marker{"MERX_Checkpoint 1", "MERX_CHKPT"},
                           Marker{"MERX_Finish", "MERX_Finish"}}) {
    SCOPED_TRACE(mk.cls);
    vs.vdata[0].x += 0.001;
    const simhost::Vessel *v = sim().world.Find(oapiCreateVessel(mk.name, mk.cls, vs));
    ASSERT_NE(v, nullptr);
    const simhost::VesselInstance *in = sim().modules.Instance(v->handle);
    ASSERT_NE(in->module, nullptr);
    EXPECT_EQ(in->module->name, "MERX_CHKPT");
    EXPECT_STREQ(in->iface->GetClassName(), mk.cls);
    ExpectFixedProperties(*v);

    // Reads the class file a second time through the host's item calls, so the expected values
    // follow the file and are not repeated here.
    simhost::ClassConfig cfg;
    ASSERT_TRUE(
        cfg.Load((fs::path(VANTREL_ROOT_DIR) / "Config" / "Vessels" / (std::string(mk.cls) + ".cfg")).string()));
    FILEHANDLE f = cfg.Handle();
    // The host API takes item names as non-const char pointers, so a string literal will not do.
    char countItem[] = "BeaconCount";
    int count = 0;
    ASSERT_TRUE(oapiReadItem_int(f, countItem, count));
    // With no beacons the loop below would check nothing and still pass.
    ASSERT_GT(count, 0);
    ASSERT_EQ(v->beacons.size(), static_cast<std::size_t>(count));
    std::vector<std::vector<double>> own;
    for (int i = 0; i < count; ++i) {
      SCOPED_TRACE(i + 1);
      const BEACONLIGHTSPEC &b = *v->beacons[static_cast<std::size_t>(i)];
      // Builds names such as Beacon_3_size for i = 2. The buffer is static and shared by all
      // calls, so each name must be used before the next one is made, as the single read per
      // statement does.
      auto item = [&](const char *field) {
        static char name[64];
        std::snprintf(name, sizeof name, "Beacon_%d_%s", i + 1, field);
        return name;
      };
      VECTOR3 col{}, pos{};
      double size = 0, falloff = 0, period = 0, duration = 0, tofs = 0;
      EXPECT_TRUE(oapiReadItem_vec(f, item("col"), col));
      EXPECT_TRUE(oapiReadItem_vec(f, item("pos"), pos));
      EXPECT_TRUE(oapiReadItem_float(f, item("size"), size));
      EXPECT_TRUE(oapiReadItem_float(f, item("falloff"), falloff));
      EXPECT_TRUE(oapiReadItem_float(f, item("period"), period));
      EXPECT_TRUE(oapiReadItem_float(f, item("duration"), duration));
      EXPECT_TRUE(oapiReadItem_float(f, item("tofs"), tofs));
      // The read call is given no length, so the buffer has to hold the longest text the host
      // hands out.
      char shape[256] = "";
      EXPECT_TRUE(oapiReadItem_string(f, item("shape"), shape));
      ExpectVec(*b.col, col.x, col.y, col.z);
      ExpectVec(*b.pos, pos.x, pos.y, pos.z);
      EXPECT_EQ(b.size, size);
      EXPECT_EQ(b.falloff, falloff);
      EXPECT_EQ(b.period, period);
      EXPECT_EQ(b.duration, duration);
      EXPECT_EQ(b.tofs, tofs);
      // The order matters: a word's index here is compared with the shape constant, so star at
      // index 2 must equal BEACONSHAPE_STAR.
      const std::vector<std::string> forms = {"compact", "diffuse", "star"};
      const auto form = std::find(forms.begin(), forms.end(), std::string(shape));
      ASSERT_NE(form, forms.end()) << shape;
      EXPECT_EQ(b.shape, static_cast<DWORD>(form - forms.begin())) << shape;
      EXPECT_GT(b.size, 0.0);
      // Shown on a 2 km marker: within its radius and above the ground.
      EXPECT_LE(std::abs(b.pos->x), 2000.0);
      EXPECT_LE(std::abs(b.pos->z), 2000.0);
      EXPECT_GT(b.pos->y, 0.0);
      const std::vector<double> c = {b.col->x, b.col->y, b.col->z};
      if (std::find(own.begin(), own.end(), c) == own.end()) own.push_back(c);
    }
    colours.push_back(own);
  }
  // A pilot tells the three apart by colour alone: no colour is shared between classes.
  ASSERT_EQ(colours.size(), 3u);
  // Visits each pair of classes once: 0 with 1, 0 with 2 and 1 with 2.
  for (std::size_t i = 0; i < 3; ++i)
    for (std::size_t j = i + 1; j < 3; ++j)
      for (const auto &c : colours[i])
        EXPECT_EQ(std::find(colours[j].begin(), colours[j].end(), c), colours[j].end()) << i << " and " << j;
}

TEST_F(AddonMarkerTest, ALoadedTrackStandsRealMarkerVessels) {
  vtest::ScratchDir dir;
  // Of three checkpoints the first becomes the start and the last the finish, so only the middle
  // one gets a number, and that number is 1.
  dir.Write("checkpoints/three.chkpt",
            "CheckpointCount = 3\nCheckpoint_1_Lon = -82.35\nCheckpoint_2_Lon = -82.30\nCheckpoint_3_Lon = -82.25\n");
  OBJHANDLE racer = Flying("GL-01", -82.4, 23.0, 1500.0, 150.0);
  RaceState race(racer);
  LoadTrack("checkpoints/three.chkpt", race);
  const struct {
    const char *name, *cls;
  } expected[] = {{"MERX_Start", "MERX_Start"}, {"MERX_Checkpoint 1", "MERX_CHKPT"}, {"MERX_Finish", "MERX_Finish"}};
  for (const auto &e : expected) {
    SCOPED_TRACE(e.name);
    const simhost::Vessel *v = sim().world.FindByName(e.name);
    ASSERT_NE(v, nullptr);
    ASSERT_NE(sim().modules.Instance(v->handle)->module, nullptr) << "a real module vessel";
    EXPECT_EQ(v->className, e.cls);
    EXPECT_TRUE(v->landed);
    ExpectFixedProperties(*v);
    simhost::ClassConfig cfg;
    ASSERT_TRUE(cfg.Load((fs::path(VANTREL_ROOT_DIR) / "Config" / "Vessels" / (std::string(e.cls) + ".cfg")).string()));
    // Compared as text so that a class file without the item yields "none", which no count can
    // equal.
    EXPECT_EQ(std::to_string(v->beacons.size()), cfg.Find("BeaconCount").value_or("none"));
  }
}

}  // namespace
