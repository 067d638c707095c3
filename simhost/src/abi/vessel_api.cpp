// host/vessel_api.h: VESSEL and VESSEL2. Every query looks the vessel up by handle, so an
// interface that outlives its vessel reads neutral values.
#include "host/vessel_api.h"

#include "simhost/sim.h"

using simhost::Sim;
using simhost::Vessel;

namespace {

// Backs the vessel interface classes with the host's own records. A VESSEL holds just a handle and
// a flight model; its getters and setters find the record again at each call, so no pointer to it
// is kept between calls and a setter on a vanished vessel does nothing. VESSEL2 adds a constructor
// that reports itself to the module table, and callbacks with empty or neutral bodies that a
// module's class overrides as needed.
char g_noName[1] = {'\0'};

Vessel *VesselOf(OBJHANDLE h) { return Sim::Get().world.Find(h); }

}  // namespace

VESSEL::VESSEL(OBJHANDLE hVessel, int fmodel) : vesselHandle(hVessel), flightModel(fmodel) {}

OBJHANDLE VESSEL::GetHandle() const { return vesselHandle; }

char *VESSEL::GetName() const {
  Vessel *v = VesselOf(vesselHandle);
  // The pointer leads into the vessel's own string, so it must not be used after the vessel is
  // gone or renamed. The fallback is an array and not a literal because the return type is a
  // writable char pointer.
  return v ? v->name.data() : g_noName;
}

char *VESSEL::GetClassName() const {
  Vessel *v = VesselOf(vesselHandle);
  // Null has two meanings here: the vessel is gone, or it was never given a class name.
  return v && v->hasClassName ? v->className.data() : nullptr;
}

void VESSEL::GetStatus(VESSELSTATUS &status) const {
  if (const Vessel *v = VesselOf(vesselHandle)) {
    Sim::Get().pilots.FillStatus(*v, status);
  } else {
    // Overwrites whatever the caller had in the structure, so old values cannot pass for a current
    // state.
    status = VESSELSTATUS{};
  }
}

OBJHANDLE VESSEL::GetEquPos(double &longitude, double &latitude, double &radius) const {
  const Vessel *v = VesselOf(vesselHandle);
  if (!v) {
    // The outputs are references and are set on this path too; the null return tells a vanished
    // vessel from one at zero coordinates.
    longitude = latitude = radius = 0.0;
    return nullptr;
  }
  longitude = v->lon;
  latitude = v->lat;
  // Distance from the body's centre, not height above its surface; GetAltitude gives the latter.
  radius = v->body->radius + v->alt;
  return v->body->handle;
}

OBJHANDLE VESSEL::GetSurfaceRef() const {
  const Vessel *v = VesselOf(vesselHandle);
  return v ? v->body->handle : nullptr;
}

double VESSEL::GetAltitude() const {
  const Vessel *v = VesselOf(vesselHandle);
  return v ? v->alt : 0.0;
}

double VESSEL::GetAirspeed() const {
  const Vessel *v = VesselOf(vesselHandle);
  return v ? v->airspeed : 0.0;
}

double VESSEL::GetMass() const {
  const Vessel *v = VesselOf(vesselHandle);
  return v ? v->mass : 0.0;
}

void VESSEL::GetRelativePos(OBJHANDLE hRef, VECTOR3 &pos) const {
  // Set first, so that the result is a zero vector when the vessel is gone.
  pos = {0.0, 0.0, 0.0};
  if (const Vessel *v = VesselOf(vesselHandle)) Sim::Get().world.RelativePosition(*v, hRef, pos);
}

bool VESSEL::GetForceVector(VECTOR3 &F) const {
  // Net force in the vessel frame: the kinematic acceleration times the mass (the ground
  // carries a landed vessel).
  const Vessel *v = VesselOf(vesselHandle);
  F = {0.0, 0.0, 0.0};
  if (!v) return false;
  // The y axis is up and the z axis forward: a mass of 1000 with accelerations of 2 up and 3
  // forward gives {0, 2000, 3000}. A landed vessel keeps the zero vector but still returns true.
  if (!v->landed) F = {0.0, v->mass * v->verticalAccel, v->mass * v->forwardAccel};
  return true;
}

bool VESSEL::GetWeightVector(VECTOR3 &G) const {
  const Vessel *v = VesselOf(vesselHandle);
  G = {0.0, 0.0, 0.0};
  if (!v) return false;
  // Weight acts along negative y: a mass of 1000 under a gravity of 9.8 gives -9800. Landing does
  // not change it, unlike the net force above.
  G = {0.0, -v->mass * Sim::Get().world.Gravity(*v), 0.0};
  return true;
}

void VESSEL::SetSize(double size) const {
  if (Vessel *v = VesselOf(vesselHandle)) v->size = size;
}

void VESSEL::SetEmptyMass(double m) const {
  if (Vessel *v = VesselOf(vesselHandle)) {
    v->emptyMass = m;
    v->mass = m;  // no propellant in the stand-in
  }
}

void VESSEL::SetTouchdownPoints(const VECTOR3 &pt1, const VECTOR3 &pt2, const VECTOR3 &pt3) const {
  if (Vessel *v = VesselOf(vesselHandle)) {
    v->touchdown = {pt1, pt2, pt3};
    // Tells points that were set from the record's initial ones, which the values alone could not
    // show.
    v->hasTouchdown = true;
  }
}

void VESSEL::AddBeacon(BEACONLIGHTSPEC *bs) {
  // The pointer itself is stored, so the module must keep the light's data alive while the vessel
  // uses it. Adding the same one twice lists it twice.
  if (Vessel *v = VesselOf(vesselHandle); v && bs) v->beacons.push_back(bs);
}

VESSEL2::VESSEL2(OBJHANDLE hVessel, int fmodel) : VESSEL(hVessel, fmodel) {
  // Only the object a module builds while the vessel is set up becomes its interface.
  Sim::Get().modules.NoteVessel2(hVessel);
}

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
void VESSEL2::clbkDrawHUD(int, const HUDPAINTSPEC *, HDC) {}
void VESSEL2::clbkRCSMode(int) {}
void VESSEL2::clbkADCtrlMode(DWORD) {}
void VESSEL2::clbkHUDMode(int) {}
void VESSEL2::clbkMFDMode(int, int) {}
void VESSEL2::clbkNavMode(int, bool) {}
void VESSEL2::clbkDockEvent(int, OBJHANDLE) {}
void VESSEL2::clbkAnimate(double) {}
// From here on, 0 or false tells the host that the class did not handle the event.
int VESSEL2::clbkConsumeDirectKey(char *) { return 0; }
int VESSEL2::clbkConsumeBufferedKey(DWORD, bool, char *) { return 0; }
bool VESSEL2::clbkLoadGenericCockpit() { return false; }
bool VESSEL2::clbkLoadPanel(int) { return false; }
bool VESSEL2::clbkPanelMouseEvent(int, int, int, int) { return false; }
bool VESSEL2::clbkPanelRedrawEvent(int, int, void *) { return false; }
bool VESSEL2::clbkLoadVC(int) { return false; }
bool VESSEL2::clbkVCMouseEvent(int, int, VECTOR3 &) { return false; }
bool VESSEL2::clbkVCRedrawEvent(int, int, void *) { return false; }
