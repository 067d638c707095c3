// The MERX_CHKPT vessel module: the marker class, its beacon set-up from the class file, and the
// module's exports, with the module's start-up code (host/module_glue.h). Only ovcInit, ovcExit and
// GetModuleVersion are visible.
#define ORBITER_MODULE
#include "vessel/merx_chkpt.h"

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <new>

#include "host/module_glue.h"

namespace {

// Every marker: 2 km mean radius [m], 5 t empty mass [kg], three touchdown points [m].
constexpr double kSize = 2000.0;
constexpr double kEmptyMass = 5000.0;
const VECTOR3 kTouchdown[3] = {_V(0.0, -0.5, 2.0), _V(-1.0, -0.5, -1.5), _V(1.0, -0.5, -1.5)};

// No class has a use for more; a garbage count must not allocate or read without bound.
constexpr int kMaxBeacons = 1024;

// The host fills at most 255 characters and a terminator into a string item.
constexpr std::size_t kItemTextSize = 256;
// Shape texts have room for 27 characters; a longer one matches no form.
constexpr std::size_t kMaxShapeLength = 27;

// A group's position is the shape code; forms match exactly, letter case included.
const char *const BeaconShapeNames[3][3] = {
    {"compact", "Compact", "COMPACT"},
    {"diffuse", "Diffuse", "DIFFUSE"},
    {"star", "Star", "STAR"},
};

// The shape code of the first form that the text is, or -1 when it is none of them.
int ShapeCode(const char *text) {
  if (std::strlen(text) > kMaxShapeLength) return -1;
  for (int group = 0; group < 3; ++group)
    for (const char *form : BeaconShapeNames[group])
      if (std::strcmp(text, form) == 0) return group;
  return -1;
}

// The host's item readers take a writable name.
struct ItemName {
  char text[64];
  ItemName(int beacon, const char *field) { std::snprintf(text, sizeof text, "Beacon_%d_%s", beacon, field); }
};

}  // namespace

MERX_CHKPT::MERX_CHKPT(OBJHANDLE hVessel, int flightmodel) : VESSEL2(hVessel, flightmodel) {}

MERX_CHKPT::~MERX_CHKPT() {
  if (!beacons) return;
  for (int i = 0; i < beaconCount; ++i) {
    delete beacons[i].pos;
    delete beacons[i].col;
  }
  delete[] beacons;
}

void MERX_CHKPT::clbkSetClassCaps(FILEHANDLE cfg) noexcept {
  SetSize(kSize);
  SetEmptyMass(kEmptyMass);
  SetTouchdownPoints(kTouchdown[0], kTouchdown[1], kTouchdown[2]);
  SetUpBeacons(cfg);
}

void MERX_CHKPT::clbkPreStep(double, double, double) noexcept {}

void MERX_CHKPT::SetUpBeacons(FILEHANDLE cfg) noexcept {
  char countItem[] = "BeaconCount";
  int count = 0;
  oapiReadItem_int(cfg, countItem, count);
  if (count <= 0) return;
  if (count > kMaxBeacons) count = kMaxBeacons;

  // Value-initialised: absent items leave zero and the compact shape.
  beacons = new (std::nothrow) BEACONLIGHTSPEC[static_cast<std::size_t>(count)]();
  if (!beacons) return;

  // One text for all beacons: a beacon without a shape item sees the text read for the one before.
  char shape[kItemTextSize] = "";
  for (int i = 0; i < count; ++i) {
    BEACONLIGHTSPEC &b = beacons[i];
    b.col = new (std::nothrow) VECTOR3{};
    b.pos = new (std::nothrow) VECTOR3{};
    if (!b.col || !b.pos) {
      // Records past the last registered one are never handed out; keep only what was.
      delete b.col;
      delete b.pos;
      b.col = b.pos = nullptr;
      break;
    }
    b.active = true;
    beaconCount = i + 1;

    const int n = i + 1;
    oapiReadItem_vec(cfg, ItemName(n, "col").text, *b.col);
    oapiReadItem_float(cfg, ItemName(n, "duration").text, b.duration);
    oapiReadItem_float(cfg, ItemName(n, "falloff").text, b.falloff);
    oapiReadItem_float(cfg, ItemName(n, "period").text, b.period);
    oapiReadItem_vec(cfg, ItemName(n, "pos").text, *b.pos);
    oapiReadItem_string(cfg, ItemName(n, "shape").text, shape);
    oapiReadItem_float(cfg, ItemName(n, "size").text, b.size);
    oapiReadItem_float(cfg, ItemName(n, "tofs").text, b.tofs);

    if (const int code = ShapeCode(shape); code >= 0) b.shape = static_cast<DWORD>(code);
    AddBeacon(&b);
  }
}

DLLCLBK VESSEL *ovcInit(OBJHANDLE hvessel, int flightmodel) noexcept {
  return new (std::nothrow) MERX_CHKPT(hvessel, flightmodel);
}

DLLCLBK void ovcExit(VESSEL *vessel) noexcept { delete static_cast<MERX_CHKPT *>(vessel); }
