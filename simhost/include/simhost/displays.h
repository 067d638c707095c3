// MFD modes and the displays that show them: opening a mode, keys and buttons, redraws, the
// input box and the pens the pages draw with.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "host/orbiter_sdk.h"
#include "simhost/recording_dc.h"

namespace simhost {

class Modules;
class World;

struct MfdMode {
  int id = 0;
  std::string name;
  DWORD key = 0;
  OAPI_MSGTYPE (*msgproc)(UINT, UINT, WPARAM, LPARAM) = nullptr;
};

struct Display {
  OBJHANDLE vessel = nullptr;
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
  // A mode the host cannot run (the simulator's own, or one of a plug-in that is not loaded)
  // shows its name only; its scenario lines are written back as they came.
  bool named = false;
  std::string type;  // TYPE of the block: User, Orbit, Surface, ...
  std::vector<std::string> keptLines;
};

struct InputBox {
  std::string title;
  bool (*callback)(void *id, char *text, void *usrdata) = nullptr;
  void *usrdata = nullptr;
  std::string initial;
  int visibleLength = 20;
};

struct PenStats {
  long long created = 0;
  long long deleted = 0;
  long long deleteWhileSelected = 0;  // refused deletions of a pen still selected in a display
  long long Live() const { return created - deleted; }
};

class Displays {
 public:
  Displays(World &world, const Modules &modules) : world_(world), modules_(modules) {}
  Displays(const Displays &) = delete;
  Displays &operator=(const Displays &) = delete;

  // Counters back to their start (a fresh world).
  void Reset();
  // The end of a run: no input box, modes, instances or pens (the displays must be closed).
  void Clear();

  // MFD modes.
  int RegisterMode(const MFDMODESPEC &spec);
  bool UnregisterMode(int id);
  const MfdMode *FindMode(std::string_view name) const;
  const std::vector<MfdMode> &Modes() const { return modes_; }

  // Displays.
  bool OpenDisplay(OBJHANDLE vessel, int side, std::string_view modeName);
  // A display showing only the name of a mode the host cannot run; `lines` are written back.
  bool OpenNamed(OBJHANDLE vessel, int side, const std::string &type, const std::string &name,
                 std::vector<std::string> lines);
  void CloseDisplay(OBJHANDLE vessel, int side);
  // Both displays of a vessel, without a module-call scope (the caller holds one or needs none),
  // and the vessel's entry gone: at the end of a run, or once the vessel is.
  void CloseDisplays(OBJHANDLE vessel);
  // The display of a vessel in the world (made on first use), open or not; null otherwise.
  Display *GetDisplay(OBJHANDLE vessel, int side);
  // The vessel's Left and Right displays, if it ever had one; null otherwise.
  const std::array<Display, 2> *DisplaysOf(OBJHANDLE vessel) const;
  // Displays opened so far: who watches for new ones looks at the vessels only when it grows.
  std::uint64_t Openings() const { return openings_; }
  Display *DisplayOf(const MFD *mfd);
  bool SendKey(OBJHANDLE vessel, int side, DWORD key);
  bool SendButton(OBJHANDLE vessel, int side, int button, int event);
  const char *ButtonLabel(OBJHANDLE vessel, int side, int button);
  int ButtonMenu(OBJHANDLE vessel, int side, const MFDBUTTONMENU **menu);
  void Redraw(Display &display);
  void RedrawAll();  // every open display, now
  // Frame stage 4: displays whose refresh is due, or that asked for a redraw.
  void RedrawDue(double t);
  // The display asks for a redraw at the next redraw stage (InvalidateDisplay).
  void Invalidate(Display &d);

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

 private:
  void Close(Display &d);
  // open_ without the vessels that are gone or have no display open.
  void DropClosed();

  World &world_;
  const Modules &modules_;
  // Each vessel's displays, made when one is first asked for: a crowd of markers has none. The
  // map's nodes keep their places, so displayOf_ may point into them.
  std::unordered_map<OBJHANDLE, std::array<Display, 2>> displays_;
  std::vector<MfdMode> modes_;
  int nextModeId_ = 1;
  std::unordered_map<const MFD *, Display *> displayOf_;
  // Vessels with an open display (and some that closed theirs since), in list order: the frame
  // and the pen checks look at these alone.
  std::vector<OBJHANDLE> open_;
  std::vector<OBJHANDLE> redrawHandles_;  // scratch list of the frame loop
  bool anyDirty_ = false;                 // some display asked for a redraw
  std::uint64_t openings_ = 0;
  double nextDue_ = 0.0;  // [s] the earliest refresh due among the open displays
  std::optional<InputBox> inputBox_;
  char inputText_[1024] = {};

  std::unordered_map<HGDIOBJ, Pen> pens_;
  std::vector<std::unordered_map<HGDIOBJ, Pen>::node_type> spentPens_;  // nodes of deleted pens, for reuse
  std::uintptr_t nextPen_ = 0;
  PenStats penStats_;
};

// Side names as scenarios and file names write them.
const char *SideName(int side);
std::optional<int> ParseSide(std::string_view text);

}  // namespace simhost
