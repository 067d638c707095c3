// The simulator's vessel interface: VESSEL (queries and set-up) and VESSEL2 (module callbacks).
#pragma once

#include "orbiter_api.h"

// Calls run in two directions here: a module calls VESSEL's plain member functions to query and
// set up its vessel, and the simulator calls VESSEL2's virtual functions to tell the module of
// events. A module's vessel class derives from VESSEL2, overrides the callbacks it needs and uses
// the inherited VESSEL calls inside them. Neither class declares a virtual destructor, so a
// derived vessel must be deleted through its own type.
struct HUDPAINTSPEC;  // what the simulator hands a HUD drawing; the modules draw none

class HOST_API VESSEL {
 public:
  VESSEL(OBJHANDLE hVessel, int fmodel = 1);

  OBJHANDLE GetHandle() const;
  char *GetName() const;
  char *GetClassName() const;
  void GetStatus(VESSELSTATUS &status) const;
  OBJHANDLE GetEquPos(double &longitude, double &latitude, double &radius) const;
  OBJHANDLE GetSurfaceRef() const;
  double GetAltitude() const;                               // over the reference body's mean radius [m]
  double GetAirspeed() const;                               // [m/s]
  double GetMass() const;                                   // [kg]
  void GetRelativePos(OBJHANDLE hRef, VECTOR3 &pos) const;  // [m]
  bool GetForceVector(VECTOR3 &F) const;                    // [N], vessel frame, y up, z forward
  bool GetWeightVector(VECTOR3 &G) const;                   // [N], vessel frame

  void SetSize(double size) const;
  void SetEmptyMass(double m) const;
  void SetTouchdownPoints(const VECTOR3 &pt1, const VECTOR3 &pt2, const VECTOR3 &pt3) const;
  void AddBeacon(BEACONLIGHTSPEC *bs);

 private:
  // These fields are part of every derived object. A change in their size shifts the fields a
  // module's class adds, so host and modules must be built against the same layout. Being private,
  // the handle reaches derived classes through GetHandle.
  OBJHANDLE vesselHandle;
  int flightModel;
};

class HOST_API VESSEL2 : public VESSEL {
 public:
  // Constructor defaults do not carry over from the base, so fmodel's default is repeated here.
  VESSEL2(OBJHANDLE hVessel, int fmodel = 1);

  // The order of these declarations fixes each callback's slot in the virtual table. Inserting,
  // removing or reordering one makes a host and a module built from different declarations call
  // the wrong function.
  virtual void clbkSetClassCaps(FILEHANDLE cfg);
  virtual void clbkSaveState(FILEHANDLE scn);
  virtual void clbkLoadStateEx(FILEHANDLE scn, void *status);
  virtual void clbkSetStateEx(const void *status);
  virtual void clbkPostCreation();
  virtual void clbkFocusChanged(bool getfocus, OBJHANDLE hNewVessel, OBJHANDLE hOldVessel);
  virtual void clbkPreStep(double simt, double simdt, double mjd);
  virtual void clbkPostStep(double simt, double simdt, double mjd);
  virtual bool clbkPlaybackEvent(double simt, double event_t, const char *event_type, const char *event);
  virtual void clbkVisualCreated(void *vis, int refcount);
  virtual void clbkVisualDestroyed(void *vis, int refcount);
  virtual void clbkDrawHUD(int mode, const HUDPAINTSPEC *hps, HDC hDC);
  virtual void clbkRCSMode(int mode);
  virtual void clbkADCtrlMode(DWORD mode);
  virtual void clbkHUDMode(int mode);
  virtual void clbkMFDMode(int mfd, int mode);
  virtual void clbkNavMode(int mode, bool active);
  virtual void clbkDockEvent(int dock, OBJHANDLE mate);
  virtual void clbkAnimate(double simt);
  virtual int clbkConsumeDirectKey(char *kstate);
  virtual int clbkConsumeBufferedKey(DWORD key, bool down, char *kstate);
  virtual bool clbkLoadGenericCockpit();
  virtual bool clbkLoadPanel(int id);
  virtual bool clbkPanelMouseEvent(int id, int event, int mx, int my);
  virtual bool clbkPanelRedrawEvent(int id, int event, void *surf);
  virtual bool clbkLoadVC(int id);
  virtual bool clbkVCMouseEvent(int id, int event, VECTOR3 &p);
  virtual bool clbkVCRedrawEvent(int id, int event, void *surf);
};
