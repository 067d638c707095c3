// The simulator's API as the two modules use it: handles, records, key codes and oapi* calls.
#pragma once

#include "windows_types.h"

typedef void *OBJHANDLE;
typedef void *FILEHANDLE;

typedef struct {
  double x, y, z;
} VECTOR3;

// The simulator's own way to write a vector: its VECTOR3 is a union, which a plain brace list
// does not fill without a warning.
inline VECTOR3 _V(double x, double y, double z) { return VECTOR3{x, y, z}; }

typedef struct {
  VECTOR3 rpos;  // position relative to rbody [m]
  VECTOR3 rvel;  // velocity relative to rbody [m/s]
  VECTOR3 vrot;  // angular velocity [rad/s]
  VECTOR3 arot;  // orientation [rad]
  double fuel;
  double eng_main;
  double eng_hovr;
  OBJHANDLE rbody;
  OBJHANDLE base;
  int port;
  int status;         // 0 free flight, 1 landed
  VECTOR3 vdata[10];  // landed: vdata[0] = longitude, latitude, heading [rad]
  double fdata[10];
  DWORD flag[10];
} VESSELSTATUS;

#define BEACONSHAPE_COMPACT 0
#define BEACONSHAPE_DIFFUSE 1
#define BEACONSHAPE_STAR 2

typedef struct {
  DWORD shape;
  VECTOR3 *pos;  // position in vessel coordinates [m]
  VECTOR3 *col;  // colour, red green blue from 0 to 1
  double size;
  double falloff;
  double period;    // [s]
  double duration;  // [s]
  double tofs;      // [s]
  bool active;
} BEACONLIGHTSPEC;

// Wide enough to carry the MFD pointer that the MFD-opened message returns.
typedef std::intptr_t OAPI_MSGTYPE;

typedef struct {
  char *name;
  DWORD key;
  OAPI_MSGTYPE (*msgproc)(UINT msg, UINT mfd, WPARAM wparam, LPARAM lparam);
} MFDMODESPEC;

typedef struct {
  const char *line1;
  const char *line2;
  char selchar;
} MFDBUTTONMENU;

#define OAPI_MSG_MFD_OPENED 1

#define MFD_LEFT 0
#define MFD_RIGHT 1

#define OAPI_KEY_R 0x13
#define OAPI_KEY_P 0x19
#define OAPI_KEY_LBRACKET 0x1A
#define OAPI_KEY_RBRACKET 0x1B
#define OAPI_KEY_S 0x1F
#define OAPI_KEY_L 0x26
#define OAPI_KEY_Z 0x2C
#define OAPI_KEY_X 0x2D

#define PANEL_MOUSE_LBDOWN 0x01
#define PANEL_MOUSE_LBUP 0x04
#define PANEL_MOUSE_LBPRESSED 0x10

class VESSEL;

// Vessels, bodies and time.
HOST_API DWORD oapiGetVesselCount();
HOST_API OBJHANDLE oapiGetVesselByIndex(int index);
HOST_API bool oapiIsVessel(OBJHANDLE hVessel);
HOST_API VESSEL *oapiGetVesselInterface(OBJHANDLE hVessel);
HOST_API VESSEL *oapiGetFocusInterface();
HOST_API OBJHANDLE oapiCreateVessel(const char *name, const char *classname, const VESSELSTATUS &status);
HOST_API bool oapiDeleteVessel(OBJHANDLE hVessel, OBJHANDLE hAlternativeCameraTarget = nullptr);
HOST_API double oapiGetSize(OBJHANDLE hObj);
HOST_API BOOL oapiGetEquPos(OBJHANDLE hVessel, double *longitude, double *latitude, double *radius);
HOST_API BOOL oapiGetHeading(OBJHANDLE hVessel, double *heading);
HOST_API double oapiGetSimTime();

// MFD modes.
HOST_API int oapiRegisterMFDMode(MFDMODESPEC &spec);
HOST_API bool oapiUnregisterMFDMode(int mode);

// Scenario files.
HOST_API void oapiWriteScenario_string(FILEHANDLE scn, char *item, char *string);
HOST_API void oapiWriteScenario_int(FILEHANDLE scn, char *item, int i);
HOST_API void oapiWriteScenario_float(FILEHANDLE scn, char *item, double d);
HOST_API bool oapiReadScenario_nextline(FILEHANDLE scn, char *&line);

// Input box; the callback's true result closes the box.
HOST_API void oapiOpenInputBox(char *title, bool (*Clbk)(void *id, char *str, void *usrdata), char *buf = nullptr,
                               int vislen = 20, void *usrdata = nullptr);

// Vessel class configuration items. A string item fills at most 255 characters and a terminator.
HOST_API bool oapiReadItem_string(FILEHANDLE f, char *item, char *string);
HOST_API bool oapiReadItem_float(FILEHANDLE f, char *item, double &d);
HOST_API bool oapiReadItem_int(FILEHANDLE f, char *item, int &i);
HOST_API bool oapiReadItem_vec(FILEHANDLE f, char *item, VECTOR3 &vec);
