// The stand-in simulator's world and its C++ API: bodies, vessels, time and the frame loop,
// plug-ins, MFD modes and displays, the input box. The oapi* functions act on Sim::Get().
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "host/orbiter_sdk.h"
#include "simhost/recording_dc.h"

namespace simhost {

enum class Deletion { Deferred, Immediate };

struct Options {
  Deletion deletion = Deletion::Deferred;
  double step = 0.02;            // frame step [s]
  double refreshInterval = 1.0;  // display refresh [s]
  DWORD displayWidth = 256;      // [px]
  DWORD displayHeight = 256;     // [px]
  std::string root;              // the simulator's folder: Config/, Modules/; empty = none
};

struct Body {
  std::string name;
  double radius;     // mean radius [m]
  double gravity;    // surface gravity at the mean radius [m/s^2]
  VECTOR3 position;  // global position [m]
  OBJHANDLE handle;
};

struct Vessel;

// Flies a vessel: puts it where it is at simulation time t.
class Pilot {
 public:
  virtual ~Pilot() = default;
  virtual void Fly(Vessel &vessel, double t) = 0;
};

struct MfdMode {
  int id = 0;
  std::string name;
  DWORD key = 0;
  OAPI_MSGTYPE (*msgproc)(UINT, UINT, WPARAM, LPARAM) = nullptr;
};

struct Display {
  Vessel *vessel = nullptr;
  int side = MFD_LEFT;
  int modeId = 0;
  std::string modeName;
  MFD *mfd = nullptr;  // the mode's instance, owned by the host
  DWORD width = 0;
  DWORD height = 0;
  RecordingDC dc;
  bool dirty = false;         // InvalidateDisplay or just opened: redraw at the next redraw step
  bool buttonsDirty = false;  // InvalidateButtons since the buttons were last read
  double nextRedraw = 0.0;
  long long redraws = 0;
};

// A vessel module loaded for a class; kept for the run.
struct VesselModule {
  std::string name;
  void *dl = nullptr;
  VESSEL *(*ovcInit)(OBJHANDLE, int) = nullptr;
  void (*ovcExit)(VESSEL *) = nullptr;
};

struct Vessel {
  OBJHANDLE handle = nullptr;
  std::string name;
  std::string className;
  bool hasClassName = true;
  const Body *body = nullptr;
  double lon = 0.0;       // [rad]
  double lat = 0.0;       // [rad]
  double alt = 0.0;       // over the body's mean radius [m]
  double heading = 0.0;   // [rad], 0 north, pi/2 east
  double airspeed = 0.0;  // [m/s]
  double mass = 1000.0;   // [kg]
  bool landed = true;
  double verticalSpeed = 0.0;  // [m/s]
  double forwardAccel = 0.0;   // kinematic acceleration along the heading [m/s^2]
  double verticalAccel = 0.0;  // kinematic acceleration upward [m/s^2]

  // What class set-up gave the vessel.
  double size = 10.0;         // [m]
  double emptyMass = 1000.0;  // [kg]
  std::array<VECTOR3, 3> touchdown{};
  bool hasTouchdown = false;
  std::vector<BEACONLIGHTSPEC *> beacons;  // owned by the vessel's module object

  VESSEL *iface = nullptr;
  bool vessel2 = false;            // iface was built as a VESSEL2
  VesselModule *module = nullptr;  // null: iface is the host's own VESSEL
  bool pendingDelete = false;
  std::array<Display, 2> displays;
  std::unique_ptr<Pilot> pilot;
};

struct VesselInit {
  std::string name;
  std::string className;
  std::string body = "Earth";
  double lon = 0.0;            // [rad]
  double lat = 0.0;            // [rad]
  double alt = 0.0;            // [m]
  double heading = 0.0;        // [rad]
  double airspeed = 0.0;       // [m/s]
  std::optional<double> mass;  // [kg]; default: what class set-up gives
  bool landed = true;
};

// Vessels as scenarios give them: position and heading in degrees.
VesselInit LandedVessel(const std::string &name, double lonDeg, double latDeg, const std::string &className = "",
                        const std::string &body = "Earth");
VesselInit FlyingVessel(const std::string &name, double lonDeg, double latDeg, double alt, double airspeed,
                        double headingDeg = 0.0, const std::string &className = "DeltaGlider",
                        const std::string &body = "Earth");

struct InputBox {
  std::string title;
  bool (*callback)(void *id, char *text, void *usrdata) = nullptr;
  void *usrdata = nullptr;
  std::string initial;
  int visibleLength = 20;
};

struct PluginExports {
  std::string name;
  void (*init)(HINSTANCE) = nullptr;
  void (*exit)(HINSTANCE) = nullptr;
  void (*preStep)(double simt, double simdt, double mjd) = nullptr;
  void *library = nullptr;  // the loaded shared library, if any
};

struct PenStats {
  long long created = 0;
  long long deleted = 0;
  long long deleteWhileSelected = 0;  // refused deletions of a pen still selected in a display
  long long Live() const { return created - deleted; }
};

class Sim {
 public:
  static Sim &Get();

  Sim();
  ~Sim();
  Sim(const Sim &) = delete;
  Sim &operator=(const Sim &) = delete;

  // A fresh world (after Shutdown of the old one) with these options.
  void Reset(const Options &options = {});
  // The end of a run: displays closed, vessels gone, plug-ins stopped and unloaded.
  void Shutdown();
  const Options &GetOptions() const { return options_; }
  void SetDeletion(Deletion d) { options_.deletion = d; }

  // Bodies.
  const std::deque<Body> &Bodies() const { return bodies_; }
  const Body *FindBody(std::string_view name) const;
  const Body *FindBody(OBJHANDLE handle) const;
  // An extra body (for instance a small test sphere); null if the name is taken.
  const Body *AddBody(const std::string &name, double radius, double gravity, VECTOR3 position = {0, 0, 0});

  // Vessels. Creation fails (null) for an empty or taken name or an unknown body.
  OBJHANDLE CreateVessel(const VesselInit &init);
  OBJHANDLE CreateVessel(const char *name, const char *className, const VESSELSTATUS &status);
  bool DeleteVessel(OBJHANDLE handle);
  Vessel *Find(OBJHANDLE handle);
  const Vessel *Find(OBJHANDLE handle) const;
  Vessel *FindByName(std::string_view name);
  const std::vector<Vessel *> &Vessels() const { return list_; }
  void SetFocus(OBJHANDLE handle);
  OBJHANDLE Focus() const { return focus_; }
  void SetPilot(OBJHANDLE handle, std::unique_ptr<Pilot> pilot);
  // Moves a vessel and keeps its motion values (vertical speed, accelerations) consistent.
  void Place(Vessel &v, double lon, double lat, double alt, double heading, double airspeed, double dt = 0.0);

  // Derived vessel values.
  VECTOR3 GlobalPosition(const Vessel &v) const;
  VECTOR3 RelativeVelocity(const Vessel &v) const;
  double Gravity(const Vessel &v) const;
  void FillStatus(const Vessel &v, VESSELSTATUS &status) const;

  // Time and the frame loop.
  double SimTime() const { return simTime_; }
  long long FrameNumber() const { return frame_; }
  double Step() const { return options_.step; }
  // One frame at the current time: events, plug-ins, deletions, redraws, then time and motion.
  void StepFrame();
  void StepFrames(long long n);
  // Frames until the time reaches t or a quit is asked for.
  void RunUntil(double t);
  void RequestQuit() { quit_ = true; }
  bool QuitRequested() const { return quit_; }
  std::function<void(double t)> onEvents;   // frame step 1
  std::function<void(double t)> onRedrawn;  // frame step 4, after the due redraws

  // Plug-ins.
  void AddPlugin(const PluginExports &exports, void *dl = nullptr);
  bool LoadPlugin(const std::string &path, std::string *error = nullptr);
  const std::vector<PluginExports> &Plugins() const { return pluginExports_; }
  // Vessel modules, loaded once per name from <root>/Modules/<name>.so.
  VesselModule *LoadVesselModule(const std::string &name, std::string *error = nullptr);

  // MFD modes and displays.
  int RegisterMode(const MFDMODESPEC &spec);
  bool UnregisterMode(int id);
  const MfdMode *FindMode(std::string_view name) const;
  const std::vector<MfdMode> &Modes() const { return modes_; }
  bool OpenDisplay(OBJHANDLE vessel, int side, std::string_view modeName);
  void CloseDisplay(OBJHANDLE vessel, int side);
  Display *GetDisplay(OBJHANDLE vessel, int side);
  Display *DisplayOf(const MFD *mfd);
  bool SendKey(OBJHANDLE vessel, int side, DWORD key);
  bool SendButton(OBJHANDLE vessel, int side, int button, int event);
  const char *ButtonLabel(OBJHANDLE vessel, int side, int button);
  int ButtonMenu(OBJHANDLE vessel, int side, const MFDBUTTONMENU **menu);
  void Redraw(Display &display);
  void RedrawAll();  // every open display, now

  // The input box.
  void OpenInputBox(const InputBox &box) { inputBox_ = box; }
  const std::optional<InputBox> &PendingInput() const { return inputBox_; }
  // Types the text and presses Enter; false when no box is open.
  bool EnterInput(std::string_view text);
  void CancelInput() { inputBox_.reset(); }

  // Drawing objects (pens are global, as in the drawing interface).
  HPEN NewPen(int style, int width, COLORREF color);
  const Pen *FindPen(HGDIOBJ handle) const;
  bool DeletePen(HGDIOBJ handle);
  const PenStats &Pens() const { return penStats_; }
  bool IsSelectedAnywhere(HGDIOBJ pen) const;

  // The local clock; fixed for reproducible log names when set.
  void SetLocalClock(std::optional<SYSTEMTIME> t) { localClock_ = t; }
  const std::optional<SYSTEMTIME> &LocalClock() const { return localClock_; }

  // Marks a stretch in which host code calls into modules; deletions become final at its end.
  class Dispatch {
   public:
    explicit Dispatch(Sim &sim) : sim_(sim) { ++sim_.dispatchDepth_; }
    ~Dispatch();
    Dispatch(const Dispatch &) = delete;
    Dispatch &operator=(const Dispatch &) = delete;

   private:
    Sim &sim_;
  };

 private:
  void Retire(Vessel *v);
  void FlushGraveyard();
  void RemovePendingDeletions();
  void DestroyVessel(Vessel *v);
  void SetUpClass(Vessel &v);
  void CloseDisplay(Display &d);
  void RedrawDue(double t);
  void MovePiloted(double t, double dt);
  void CallPreSteps(double t);
  OBJHANDLE NextHandle();

  Options options_;
  std::deque<Body> bodies_;  // stable addresses: vessels point at their body
  std::vector<Vessel *> list_;
  std::unordered_map<OBJHANDLE, Vessel *> byHandle_;
  std::vector<Vessel *> graveyard_;
  OBJHANDLE focus_ = nullptr;
  std::uintptr_t nextHandle_ = 0;
  double simTime_ = 0.0;
  long long frame_ = 0;
  bool quit_ = false;
  int dispatchDepth_ = 0;
  std::vector<OBJHANDLE> preStepHandles_;  // scratch lists of the frame loop
  std::vector<OBJHANDLE> redrawHandles_;

  std::vector<PluginExports> pluginExports_;
  std::vector<std::unique_ptr<VesselModule>> vesselModules_;

  std::vector<MfdMode> modes_;
  int nextModeId_ = 1;
  std::unordered_map<const MFD *, Display *> displayOf_;
  std::optional<InputBox> inputBox_;
  char inputText_[1024] = {};

  std::unordered_map<HGDIOBJ, Pen> pens_;
  std::vector<std::unordered_map<HGDIOBJ, Pen>::node_type> spentPens_;  // nodes of deleted pens, for reuse
  std::uintptr_t nextPen_ = 0;
  PenStats penStats_;

  std::optional<SYSTEMTIME> localClock_;
};

// Side names as scenarios and file names write them.
const char *SideName(int side);
std::optional<int> ParseSide(std::string_view text);

}  // namespace simhost
