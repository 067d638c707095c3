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

}  // namespace

void ReplaceMarkerVessels(RaceState &race) {
  DeleteMarkerVessels();
  CreateMarkerVessels(race);
}

void DeleteMarkerVessels() {
  // The handles are collected before any deletion: a host that removes a vessel at once shifts
  // the ones after it, and an index walk would then skip the next marker.
  std::vector<OBJHANDLE> doomed;
  for (DWORD i = 0; i < oapiGetVesselCount(); ++i) {
    OBJHANDLE h = oapiGetVesselByIndex(static_cast<int>(i));
    if (!oapiIsVessel(h)) continue;
    const VESSEL *v = oapiGetVesselInterface(h);
    if (v && IsMarkerClass(v->GetClassName())) doomed.push_back(h);
  }
  for (OBJHANDLE h : doomed) oapiDeleteVessel(h);
}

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
