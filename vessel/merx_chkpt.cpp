// The MERX_CHKPT vessel module: the marker class, its beacon set-up from the class file, and the
// module's exports, with the module's start-up code (host/module_glue.h). Only ovcInit, ovcExit and
// GetModuleVersion are visible.
#define ORBITER_MODULE
#include "vessel/merx_chkpt.h"

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <memory>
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

// One beacon as its class's items describe it; absent items leave zero and the compact shape.
struct BeaconItems {
  VECTOR3 col{}, pos{};
  double duration = 0.0, falloff = 0.0, period = 0.0, size = 0.0, tofs = 0.0;
  DWORD shape = 0;
};

// The count of a class's beacons, bounded, and each one's items, read in the order the host is
// asked for them.
int ReadBeaconCount(FILEHANDLE cfg) {
  char countItem[] = "BeaconCount";
  int count = 0;
  oapiReadItem_int(cfg, countItem, count);
  return count <= 0 ? 0 : count > kMaxBeacons ? kMaxBeacons : count;
}

void ReadBeaconItems(FILEHANDLE cfg, int count, BeaconItems *items) {
  // One text for all beacons: a beacon without a shape item sees the text read for the one before.
  char shape[kItemTextSize] = "";
  for (int i = 0; i < count; ++i) {
    BeaconItems &b = items[i];
    const int n = i + 1;
    oapiReadItem_vec(cfg, ItemName(n, "col").text, b.col);
    oapiReadItem_float(cfg, ItemName(n, "duration").text, b.duration);
    oapiReadItem_float(cfg, ItemName(n, "falloff").text, b.falloff);
    oapiReadItem_float(cfg, ItemName(n, "period").text, b.period);
    oapiReadItem_vec(cfg, ItemName(n, "pos").text, b.pos);
    oapiReadItem_string(cfg, ItemName(n, "shape").text, shape);
    oapiReadItem_float(cfg, ItemName(n, "size").text, b.size);
    oapiReadItem_float(cfg, ItemName(n, "tofs").text, b.tofs);
    if (const int code = ShapeCode(shape); code >= 0) b.shape = static_cast<DWORD>(code);
  }
}

// The beacons of the class configurations read lately, by class name and configuration handle:
// every marker of a class gets the same beacons (in records of its own), so a course of
// thousands of markers reads its three classes' items once each. The host hands the same
// handle for a class's file as long as it holds that file, and classes differ in their names.
struct ClassBeacons {
  FILEHANDLE cfg = nullptr;  // none: a free entry
  char className[64] = "";
  int count = 0;
  std::unique_ptr<BeaconItems[]> items;
};
constexpr int kRememberedClasses = 8;
ClassBeacons g_classes[kRememberedClasses];
int g_nextClass = 0;

// The remembered beacons of the class, read now if they are not yet; null when the class's name
// is unknown or too long to remember, or there is no room for them.
const ClassBeacons *BeaconsOfClass(FILEHANDLE cfg, const char *className) {
  if (!cfg || !className || std::strlen(className) >= sizeof ClassBeacons::className) return nullptr;
  for (const ClassBeacons &c : g_classes)
    if (c.cfg == cfg && std::strcmp(c.className, className) == 0) return &c;
  const int count = ReadBeaconCount(cfg);
  std::unique_ptr<BeaconItems[]> items(count > 0 ? new (std::nothrow) BeaconItems[static_cast<std::size_t>(count)]
                                                 : nullptr);
  if (count > 0 && !items) return nullptr;
  ReadBeaconItems(cfg, count, items.get());
  ClassBeacons &c = g_classes[g_nextClass];
  g_nextClass = (g_nextClass + 1) % kRememberedClasses;
  c.cfg = cfg;
  std::strcpy(c.className, className);
  c.count = count;
  c.items = std::move(items);
  return &c;
}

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
  int count = 0;
  const BeaconItems *items = nullptr;
  std::unique_ptr<BeaconItems[]> own;  // a class that is not remembered is read for this marker
  if (const ClassBeacons *c = BeaconsOfClass(cfg, GetClassName())) {
    count = c->count;
    items = c->items.get();
  } else {
    count = ReadBeaconCount(cfg);
    if (count == 0) return;
    own.reset(new (std::nothrow) BeaconItems[static_cast<std::size_t>(count)]);
    if (!own) return;
    ReadBeaconItems(cfg, count, own.get());
    items = own.get();
  }
  if (count == 0) return;

  beacons = new (std::nothrow) BEACONLIGHTSPEC[static_cast<std::size_t>(count)]();
  if (!beacons) return;
  for (int i = 0; i < count; ++i) {
    BEACONLIGHTSPEC &b = beacons[i];
    b.col = new (std::nothrow) VECTOR3(items[i].col);
    b.pos = new (std::nothrow) VECTOR3(items[i].pos);
    if (!b.col || !b.pos) {
      // Records past the last registered one are never handed out; keep only what was.
      delete b.col;
      delete b.pos;
      b.col = b.pos = nullptr;
      break;
    }
    b.shape = items[i].shape;
    b.size = items[i].size;
    b.falloff = items[i].falloff;
    b.period = items[i].period;
    b.duration = items[i].duration;
    b.tofs = items[i].tofs;
    b.active = true;
    beaconCount = i + 1;
    AddBeacon(&b);
  }
}

namespace {

// The markers' objects side by side, in blocks of many: the host calls every vessel's pre-step in
// each frame in the order the vessels were made, and a course's markers scattered over the heap
// among their beacons and the host's records would cost a cache miss each. Freed slots are taken
// again first; a block is freed when its last marker goes.
class MarkerStore {
 public:
  MarkerStore() = default;
  MarkerStore(const MarkerStore &) = delete;
  MarkerStore &operator=(const MarkerStore &) = delete;
  ~MarkerStore() {
    while (blocks_) {
      Block *b = blocks_;
      blocks_ = b->next;
      delete b;
    }
  }

  // Room for one MERX_CHKPT; null when there is none.
  void *Take() noexcept {
    Block *b = room_;
    if (!b) {
      b = new (std::nothrow) Block;
      if (!b) return nullptr;
      Link(b, blocks_, &Block::previous, &Block::next);
      Link(b, room_, &Block::previousWithRoom, &Block::nextWithRoom);
    }
    Slot *s = b->free;
    if (s) {
      std::memcpy(&b->free, s->object, sizeof b->free);
    } else {
      s = &b->slots[b->used++];
      s->block = b;
    }
    ++b->live;
    if (Full(*b)) Unlink(b, room_, &Block::previousWithRoom, &Block::nextWithRoom);
    return s->object;
  }

  // The room of a destroyed MERX_CHKPT given back.
  void Give(void *object) noexcept {
    Slot *s = reinterpret_cast<Slot *>(static_cast<unsigned char *>(object) - offsetof(Slot, object));
    Block *b = s->block;
    const bool full = Full(*b);
    std::memcpy(s->object, &b->free, sizeof b->free);
    b->free = s;
    if (--b->live == 0) {
      if (!full) Unlink(b, room_, &Block::previousWithRoom, &Block::nextWithRoom);
      Unlink(b, blocks_, &Block::previous, &Block::next);
      delete b;
    } else if (full) {
      Link(b, room_, &Block::previousWithRoom, &Block::nextWithRoom);
    }
  }

 private:
  static constexpr std::size_t kSlotsPerBlock = 1024;
  struct Block;
  struct Slot {
    Block *block;  // the block the slot lies in
    // The object; while the slot is free, the next free slot of its block.
    alignas(MERX_CHKPT) unsigned char object[sizeof(MERX_CHKPT) > sizeof(Slot *) ? sizeof(MERX_CHKPT) : sizeof(Slot *)];
  };
  struct Block {
    Slot slots[kSlotsPerBlock];
    std::size_t used = 0;                                        // slots taken at least once, from the front
    std::size_t live = 0;                                        // slots holding an object
    Slot *free = nullptr;                                        // slots given back
    Block *previous = nullptr, *next = nullptr;                  // every block
    Block *previousWithRoom = nullptr, *nextWithRoom = nullptr;  // the blocks that are not full
  };

  static bool Full(const Block &b) { return !b.free && b.used == kSlotsPerBlock; }
  static void Link(Block *b, Block *&head, Block *Block::*previous, Block *Block::*next) {
    b->*previous = nullptr;
    b->*next = head;
    if (head) head->*previous = b;
    head = b;
  }
  static void Unlink(Block *b, Block *&head, Block *Block::*previous, Block *Block::*next) {
    if (b->*previous) (b->*previous)->*next = b->*next;
    if (b->*next) (b->*next)->*previous = b->*previous;
    if (head == b) head = b->*next;
    b->*previous = b->*next = nullptr;
  }

  Block *blocks_ = nullptr;
  Block *room_ = nullptr;
};

MarkerStore g_markers;

}  // namespace

DLLCLBK VESSEL *ovcInit(OBJHANDLE hvessel, int flightmodel) noexcept {
  void *room = g_markers.Take();
  return room ? new (room) MERX_CHKPT(hvessel, flightmodel) : nullptr;
}

DLLCLBK void ovcExit(VESSEL *vessel) noexcept {
  if (!vessel) return;
  auto *marker = static_cast<MERX_CHKPT *>(vessel);
  marker->~MERX_CHKPT();
  g_markers.Give(marker);
}
