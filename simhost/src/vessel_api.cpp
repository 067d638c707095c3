// VESSEL, VESSEL2 and the oapi* calls on vessels, bodies and time. Every query looks the vessel
// up by handle, so an interface that outlives its vessel reads neutral values.
#include <cmath>

#include "host/orbiter_sdk.h"
#include "simhost/sim.h"

using simhost::Sim;
using simhost::Vessel;

namespace {

// Gives modules their view of the simulation by forwarding each call to the single Sim. A VESSEL
// holds just a handle and a flight model, while position, mass and the rest live in the Vessel
// record that Rec finds. Several VESSEL objects on one handle therefore share the same state, and
// setters write to that record. The free functions work from the same records, and some accept a
// body's handle as well.
char g_noName[1] = {'\0'};

Vessel *Rec(OBJHANDLE h) { return Sim::Get().Find(h); }

}  // namespace

VESSEL::VESSEL(OBJHANDLE hVessel, int fmodel) : vesselHandle(hVessel), flightModel(fmodel) {}

OBJHANDLE VESSEL::GetHandle() const { return vesselHandle; }

// The pointer leads into the record's own string, so it must not be kept beyond the life of the
// vessel or a change of its name.
char *VESSEL::GetName() const {
  Vessel *v = Rec(vesselHandle);
  return v ? v->name.data() : g_noName;
}

// Null covers two cases: no such vessel, and a vessel created without a class name.
char *VESSEL::GetClassName() const {
  Vessel *v = Rec(vesselHandle);
  return v && v->hasClassName ? v->className.data() : nullptr;
}

void VESSEL::GetStatus(VESSELSTATUS &status) const {
  if (const Vessel *v = Rec(vesselHandle)) {
    Sim::Get().FillStatus(*v, status);
  } else {
    // Clears the caller's struct so that no values from an earlier call remain.
    status = VESSELSTATUS{};
  }
}

// The radius is measured from the body's centre: at altitude 400000 above a body of radius 6000000
// it is 6400000. The returned handle is that of the body.
OBJHANDLE VESSEL::GetEquPos(double &longitude, double &latitude, double &radius) const {
  const Vessel *v = Rec(vesselHandle);
  if (!v) {
    longitude = latitude = radius = 0.0;
    return nullptr;
  }
  longitude = v->lon;
  latitude = v->lat;
  radius = v->body->radius + v->alt;
  return v->body->handle;
}

OBJHANDLE VESSEL::GetSurfaceRef() const {
  const Vessel *v = Rec(vesselHandle);
  return v ? v->body->handle : nullptr;
}

double VESSEL::GetAltitude() const {
  const Vessel *v = Rec(vesselHandle);
  return v ? v->alt : 0.0;
}

double VESSEL::GetAirspeed() const {
  const Vessel *v = Rec(vesselHandle);
  return v ? v->airspeed : 0.0;
}

double VESSEL::GetMass() const {
  const Vessel *v = Rec(vesselHandle);
  return v ? v->mass : 0.0;
}

// The result is this vessel's global position minus that of hRef, so it points from the reference
// to the vessel. hRef may be a vessel or a body; if it is neither, pos stays at the zeros set
// beforehand.
void VESSEL::GetRelativePos(OBJHANDLE hRef, VECTOR3 &pos) const {
  Sim &sim = Sim::Get();
  const Vessel *v = Rec(vesselHandle);
  pos = {0.0, 0.0, 0.0};
  if (!v) return;
  const VECTOR3 own = sim.GlobalPosition(*v);
  VECTOR3 ref{0.0, 0.0, 0.0};
  if (const Vessel *r = sim.Find(hRef)) {
    ref = sim.GlobalPosition(*r);
  } else if (const simhost::Body *b = sim.FindBody(hRef)) {
    ref = b->position;
  } else {
    return;
  }
  pos = {own.x - ref.x, own.y - ref.y, own.z - ref.z};
}

bool VESSEL::GetForceVector(VECTOR3 &F) const {
  // Net force in the vessel frame: the kinematic acceleration times the mass (the ground
  // carries a landed vessel).
  const Vessel *v = Rec(vesselHandle);
  F = {0.0, 0.0, 0.0};
  if (!v) return false;
  // The y axis is up and z is forward: a mass of 1000 with accelerations of 2 up and 3 forward
  // gives {0, 2000, 3000}. A landed vessel keeps the zero vector, yet the call still returns true.
  if (!v->landed) F = {0.0, v->mass * v->verticalAccel, v->mass * v->forwardAccel};
  return true;
}

// Unlike the net force, weight is reported for a landed vessel too. It acts along negative y: a
// mass of 1000 under gravity of 9.8 gives y = -9800.
bool VESSEL::GetWeightVector(VECTOR3 &G) const {
  const Vessel *v = Rec(vesselHandle);
  G = {0.0, 0.0, 0.0};
  if (!v) return false;
  G = {0.0, -v->mass * Sim::Get().Gravity(*v), 0.0};
  return true;
}

// The setters can be const because they change the shared record and not this object.
void VESSEL::SetSize(double size) const {
  if (Vessel *v = Rec(vesselHandle)) v->size = size;
}

void VESSEL::SetEmptyMass(double m) const {
  if (Vessel *v = Rec(vesselHandle)) {
    v->emptyMass = m;
    v->mass = m;  // no propellant in the stand-in
  }
}

void VESSEL::SetTouchdownPoints(const VECTOR3 &pt1, const VECTOR3 &pt2, const VECTOR3 &pt3) const {
  if (Vessel *v = Rec(vesselHandle)) {
    v->touchdown = {pt1, pt2, pt3};
    v->hasTouchdown = true;
  }
}

// The pointer itself is stored, so the spec has to stay alive and in place for as long as the
// record uses it. Adding the same spec twice makes two entries.
void VESSEL::AddBeacon(BEACONLIGHTSPEC *bs) {
  if (Vessel *v = Rec(vesselHandle); v && bs) v->beacons.push_back(bs);
}

// An object constructed on a vessel that already has an interface leaves the flag as it was.
VESSEL2::VESSEL2(OBJHANDLE hVessel, int fmodel) : VESSEL(hVessel, fmodel) {
  // Only the object a module builds while the vessel is set up becomes its interface.
  if (Vessel *v = Rec(hVessel); v && !v->iface) v->vessel2 = true;
}

// The default callbacks do nothing and answer false or 0, so a module overrides just those it
// needs.
void VESSEL2::clbkSetClassCaps(FILEHANDLE) {}
void VESSEL2::clbkSaveState(FILEHANDLE) {}
void VESSEL2::clbkLoadStateEx(FILEHANDLE, void *) {}
void VESSEL2::clbkSetStateEx(const void *) {}
void VESSEL2::clbkPostCreation() {}
void VESSEL2::clbkFocusChanged(bool, OBJHANDLE, OBJHANDLE) {}
void VESSEL2::clbkPreStep(double, double, double) {}
void VESSEL2::clbkPostStep(double, double, double) {}
bool VESSEL2::clbkPlaybackEvent(double, double, const char *, const char *) { return false; }
void VESSEL2::clbkVisualCreated(void *, int) {}
void VESSEL2::clbkVisualDestroyed(void *, int) {}
void VESSEL2::clbkDrawHUD(int, const void *, void *) {}
void VESSEL2::clbkRCSMode(int) {}
void VESSEL2::clbkADCtrlMode(DWORD) {}
void VESSEL2::clbkHUDMode(int) {}
void VESSEL2::clbkMFDMode(int, int) {}
void VESSEL2::clbkNavMode(int, bool) {}
void VESSEL2::clbkDockEvent(int, OBJHANDLE) {}
void VESSEL2::clbkAnimate(double) {}
int VESSEL2::clbkConsumeDirectKey(char *) { return 0; }
int VESSEL2::clbkConsumeBufferedKey(DWORD, bool, char *) { return 0; }
bool VESSEL2::clbkLoadGenericCockpit() { return false; }
bool VESSEL2::clbkLoadPanel(int) { return false; }
bool VESSEL2::clbkPanelMouseEvent(int, int, int, int) { return false; }
bool VESSEL2::clbkPanelRedrawEvent(int, int, void *) { return false; }
bool VESSEL2::clbkLoadVC(int) { return false; }
bool VESSEL2::clbkVCMouseEvent(int, int, VECTOR3 &) { return false; }
bool VESSEL2::clbkVCRedrawEvent(int, int, void *) { return false; }

DWORD oapiGetVesselCount() { return static_cast<DWORD>(Sim::Get().Vessels().size()); }

OBJHANDLE oapiGetVesselByIndex(int index) {
  const auto &list = Sim::Get().Vessels();
  // The negative test has to come before the cast, which would turn -1 into a huge unsigned value.
  if (index < 0 || static_cast<std::size_t>(index) >= list.size()) return nullptr;
  return list[static_cast<std::size_t>(index)]->handle;
}

bool oapiIsVessel(OBJHANDLE hVessel) { return Rec(hVessel) != nullptr; }

// Null can also mean that the vessel exists but has no interface set.
VESSEL *oapiGetVesselInterface(OBJHANDLE hVessel) {
  Vessel *v = Rec(hVessel);
  return v ? v->iface : nullptr;
}

VESSEL *oapiGetFocusInterface() { return oapiGetVesselInterface(Sim::Get().Focus()); }

OBJHANDLE oapiCreateVessel(const char *name, const char *classname, const VESSELSTATUS &status) {
  return Sim::Get().CreateVessel(name, classname, status);
}

// The second handle is ignored.
bool oapiDeleteVessel(OBJHANDLE hVessel, OBJHANDLE) { return Sim::Get().DeleteVessel(hVessel); }

// Vessels are tried first and report the size held in their record; a body reports its radius. A
// handle that is neither gives 0.
double oapiGetSize(OBJHANDLE hObj) {
  Sim &sim = Sim::Get();
  if (const Vessel *v = sim.Find(hObj)) return v->size;
  if (const simhost::Body *b = sim.FindBody(hObj)) return b->radius;
  return 0.0;
}

// A null output pointer skips just that value. For an unknown vessel the outputs are left
// untouched, whereas VESSEL::GetEquPos sets them to zero.
BOOL oapiGetEquPos(OBJHANDLE hVessel, double *longitude, double *latitude, double *radius) {
  const Vessel *v = Rec(hVessel);
  if (!v) return FALSE;
  if (longitude) *longitude = v->lon;
  if (latitude) *latitude = v->lat;
  if (radius) *radius = v->body->radius + v->alt;
  return TRUE;
}

// With a single output, a null pointer counts as failure here instead of being skipped.
BOOL oapiGetHeading(OBJHANDLE hVessel, double *heading) {
  const Vessel *v = Rec(hVessel);
  if (!v || !heading) return FALSE;
  *heading = v->heading;
  return TRUE;
}

double oapiGetSimTime() { return Sim::Get().SimTime(); }
