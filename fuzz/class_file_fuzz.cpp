// Any bytes as a marker vessel's class file, set up by the vessel module as the host does it:
// the vessel gets its fixed size, mass and touchdown points and one beacon per configured one
// (none for a count of 0 or less, never more than the count), each with the values the host
// reads for its items; destroying the vessel frees every beacon.
#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "fuzz_support.h"
#include "simhost/host_files.h"

extern "C" VESSEL *ovcInit(OBJHANDLE hvessel, int flightmodel) noexcept;
extern "C" void ovcExit(VESSEL *vessel) noexcept;

namespace {

using simhost::Sim;

constexpr std::size_t kMostBeacons = 1024;

const char *const kShapes[3][3] = {
    {"compact", "Compact", "COMPACT"}, {"diffuse", "Diffuse", "DIFFUSE"}, {"star", "Star", "STAR"}};

struct Item {
  char text[64];
  Item(int beacon, const char *field) { std::snprintf(text, sizeof text, "Beacon_%d_%s", beacon, field); }
};

// Bit for bit, so that a NaN read from the file equals itself.
bool SameValue(double a, double b) { return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b); }

bool SameVector(const VECTOR3 &a, const VECTOR3 &b) {
  return SameValue(a.x, b.x) && SameValue(a.y, b.y) && SameValue(a.z, b.z);
}

// A float item as the host reads it, 0 when absent.
double Float(FILEHANDLE cfg, int beacon, const char *field) {
  double v = 0.0;
  oapiReadItem_float(cfg, Item(beacon, field).text, v);
  return v;
}

VECTOR3 Vector(FILEHANDLE cfg, int beacon, const char *field) {
  VECTOR3 v{0.0, 0.0, 0.0};
  oapiReadItem_vec(cfg, Item(beacon, field).text, v);
  return v;
}

void CheckBeacon(FILEHANDLE cfg, int n, const BEACONLIGHTSPEC &b) {
  const std::string which = "beacon " + std::to_string(n);
  FUZZ_CHECK(b.pos != nullptr && b.col != nullptr && b.active, which + " is incomplete");
  FUZZ_CHECK(SameVector(*b.col, Vector(cfg, n, "col")) && SameVector(*b.pos, Vector(cfg, n, "pos")),
             which + ": position or colour");
  FUZZ_CHECK(SameValue(b.duration, Float(cfg, n, "duration")) && SameValue(b.falloff, Float(cfg, n, "falloff")) &&
                 SameValue(b.period, Float(cfg, n, "period")) && SameValue(b.size, Float(cfg, n, "size")) &&
                 SameValue(b.tofs, Float(cfg, n, "tofs")),
             which + ": a light value");
  FUZZ_CHECK(b.shape <= 2, which + ": shape " + std::to_string(b.shape));
  char shape[256] = "";
  if (oapiReadItem_string(cfg, Item(n, "shape").text, shape))
    for (DWORD code = 0; code < 3; ++code)
      for (const char *form : kShapes[code])
        if (std::strcmp(shape, form) == 0) FUZZ_CHECK(b.shape == code, which + ": shape " + shape);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  vfuzz::Scratch();
  Sim &sim = Sim::Get();
  sim.Reset();
  const OBJHANDLE h = vfuzz::AddLanded("MERX_Checkpoint 1", -82.4, 23.0);
  simhost::ClassConfig config;
  config.SetText(vfuzz::AsText(data, size));
  const FILEHANDLE cfg = config.Handle();

  VESSEL *marker = ovcInit(h, 1);
  FUZZ_CHECK(marker != nullptr, "the module makes its vessel");
  static_cast<VESSEL2 *>(marker)->clbkSetClassCaps(cfg);
  static_cast<VESSEL2 *>(marker)->clbkPreStep(0.0, 0.02, 51544.5);

  simhost::Vessel &v = *sim.world.Find(h);
  FUZZ_CHECK(v.size == 2000.0 && v.emptyMass == 5000.0 && v.hasTouchdown, "size, mass and touchdown points");
  FUZZ_CHECK(v.touchdown[0].z == 2.0 && v.touchdown[1].x == -1.0 && v.touchdown[2].x == 1.0, "touchdown points");
  char countItem[] = "BeaconCount";
  int count = 0;
  oapiReadItem_int(cfg, countItem, count);
  const std::size_t beacons = v.beacons.size();
  // Every configured beacon, up to the module's own bound for a count no class needs.
  const std::size_t expected = count <= 0 ? 0 : static_cast<std::size_t>(count);
  FUZZ_CHECK(beacons == expected || (expected > kMostBeacons && beacons == kMostBeacons),
             std::to_string(beacons) + " beacons for a count of " + std::to_string(count));
  for (std::size_t i = 0; i < beacons; ++i) CheckBeacon(cfg, static_cast<int>(i + 1), *v.beacons[i]);

  // The host lets go of the beacons before the module frees them with the vessel.
  v.beacons.clear();
  ovcExit(marker);
  ovcExit(nullptr);
  sim.Shutdown();
  return 0;
}
