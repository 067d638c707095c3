// Deleting and creating the marker vessels of a course.
#include "plugin/track/markers.h"

#include <cstdio>
#include <vector>

#include "host/orbiter_sdk.h"
#include "plugin/geo/geodesy.h"
#include "plugin/track/ascii.h"

namespace {

bool IsMarkerClass(const char *className) {
  return className && (EqualsNoCase(className, kCheckpointClass) || EqualsNoCase(className, kFinishClass) ||
                       EqualsNoCase(className, kStartClass));
}

// What the last load left: the vessels below index walked held no marker that was not deleted,
// the vessel at walked - 1 was walkedLast, and the list ended at end with endLast (the markers the
// load made, if any, lie between). A load later in the same frame need walk only from walked on,
// once the world shows it is still that world: a host that defers deletions keeps the markers
// deleted earlier in the frame in its list, and they are not walked again. Vessels are only
// appended, so with both vessels where they stood every vessel before them is the one walked.
struct MarkerWalk {
  bool valid = false;
  double simTime = 0.0;
  DWORD walked = 0, end = 0;
  OBJHANDLE walkedLast = nullptr, endLast = nullptr;
};
MarkerWalk g_walk;

OBJHANDLE LastBelow(DWORD index) { return index > 0 ? oapiGetVesselByIndex(static_cast<int>(index - 1)) : nullptr; }

// The first index the deletion walk must look at: 0 unless the remembered world still stands.
DWORD FirstUnwalked() {
  const MarkerWalk &w = g_walk;
  if (!w.valid || w.simTime != oapiGetSimTime() || oapiGetVesselCount() < w.end) return 0;
  if (LastBelow(w.walked) != w.walkedLast || LastBelow(w.end) != w.endLast) return 0;
  return w.walked;
}

// Remembers the end of the list after the markers were made.
void RememberEnd() {
  g_walk.end = oapiGetVesselCount();
  g_walk.endLast = LastBelow(g_walk.end);
}

}  // namespace

std::size_t ReplaceMarkerVessels(RaceState &race) {
  const std::size_t looked = DeleteMarkerVessels();
  CreateMarkerVessels(race);
  RememberEnd();
  return looked;
}

std::size_t DeleteMarkerVessels() {
  // The handles are collected before any deletion: a host that removes a vessel at once shifts
  // the ones after it, and an index walk would then skip the next marker.
  std::vector<OBJHANDLE> doomed;
  const DWORD first = FirstUnwalked();
  std::size_t looked = 0;
  for (DWORD i = first; i < oapiGetVesselCount(); ++i, ++looked) {
    OBJHANDLE h = oapiGetVesselByIndex(static_cast<int>(i));
    if (!oapiIsVessel(h)) continue;
    const VESSEL *v = oapiGetVesselInterface(h);
    if (v && IsMarkerClass(v->GetClassName())) doomed.push_back(h);
  }
  for (OBJHANDLE h : doomed) oapiDeleteVessel(h);
  g_walk.valid = true;
  g_walk.simTime = oapiGetSimTime();
  g_walk.walked = oapiGetVesselCount();
  g_walk.walkedLast = LastBelow(g_walk.walked);
  RememberEnd();
  return looked;
}

void ForgetMarkerWalk() { g_walk = MarkerWalk{}; }

void CreateMarkerVessels(RaceState &race) {
  const VESSEL *racer = oapiGetVesselInterface(race.vessel);
  if (!racer) return;  // the racer has gone: there is no body to stand the markers on
  VESSELSTATUS status{};
  racer->GetStatus(status);
  status.status = 1;  // landed

  const std::size_t n = race.checkpoints.size();
  char name[256];
  for (std::size_t i = 0; i < n; ++i) {
    const Checkpoint &c = race.checkpoints[i];
    status.vdata[0] = _V(c.longitude * kRadPerDeg, c.latitude * kRadPerDeg, c.heading * kRadPerDeg);
    const char *className = kCheckpointClass;
    if (i == 0) {
      className = kStartClass;
      std::snprintf(name, sizeof name, "%s", "MERX_Start");
    } else if (i == n - 1) {
      className = kFinishClass;
      std::snprintf(name, sizeof name, "%s", "MERX_Finish");
    } else {
      std::snprintf(name, sizeof name, "MERX_Checkpoint %d", static_cast<int>(i));
    }
    oapiCreateVessel(name, className, status);
  }
}
