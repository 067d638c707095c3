// MFD modes and the displays that show them: opening a mode, keys and buttons, redraws, the
// MFD base class and the input box.
#include <algorithm>
#include <cstring>

#include "simhost/host_files.h"
#include "simhost/sim.h"

namespace simhost {

// Registers display modes, opens them on a vessel's left or right display, and forwards keys,
// buttons and redraws to the open instance. OpenDisplay obtains the instance from the mode's
// message procedure and enters it in displayOf_, which is how the MFD invalidate calls find the
// Display whose flags they set. RedrawDue later draws displays that are dirty or whose time has
// come. A Dispatch object is alive while these methods call into a mode. The input box is
// separate: EnterInput passes the text to its callback.
int Sim::RegisterMode(const MFDMODESPEC &spec) {
  MfdMode m;
  m.id = nextModeId_++;
  m.name = spec.name ? spec.name : "";
  m.key = spec.key;
  m.msgproc = spec.msgproc;
  modes_.push_back(m);
  return m.id;
}

// Only the registration goes. A display already showing the mode keeps its instance, with its own
// copies of id and name.
bool Sim::UnregisterMode(int id) {
  for (auto it = modes_.begin(); it != modes_.end(); ++it)
    if (it->id == id) {
      modes_.erase(it);
      return true;
    }
  return false;
}

// The first mode registered under a name wins. The pointer leads into modes_ and dangles once that
// mode is unregistered.
const MfdMode *Sim::FindMode(std::string_view name) const {
  for (const MfdMode &m : modes_)
    if (EqualsNoCase(m.name, name)) return &m;
  return nullptr;
}

bool Sim::OpenDisplay(OBJHANDLE vessel, int side, std::string_view modeName) {
  Vessel *v = Find(vessel);
  const MfdMode *mode = FindMode(modeName);
  // These checks come before the old mode is closed, so a refused request leaves the display as it
  // was.
  if (!v || v->pendingDelete || !mode || !mode->msgproc || (side != MFD_LEFT && side != MFD_RIGHT)) return false;
  Display &d = v->displays[static_cast<std::size_t>(side)];
  Dispatch dispatch(*this);
  CloseDisplay(d);
  const DWORD w = options_.displayWidth, h = options_.displayHeight;
  // Width goes in the low 16 bits and height in the next 16: 256 by 200 gives 200 * 65536 + 256 =
  // 13107456.
  const WPARAM wparam = static_cast<WPARAM>((h & 0xFFFFu) << 16 | (w & 0xFFFFu));
  const OAPI_MSGTYPE result =
      mode->msgproc(OAPI_MSG_MFD_OPENED, static_cast<UINT>(side), wparam, reinterpret_cast<LPARAM>(v->iface));
  // The previous mode is already closed by now, so a zero result leaves the display empty.
  if (!result) return false;
  // Only now does the host know the instance (a constructor cannot reach it).
  d.mfd = reinterpret_cast<MFD *>(result);
  d.modeId = mode->id;
  d.modeName = mode->name;
  d.width = w;
  d.height = h;
  d.dirty = true;
  d.buttonsDirty = true;
  d.nextRedraw = simTime_;
  d.redraws = 0;
  displayOf_[d.mfd] = &d;
  return true;
}

void Sim::CloseDisplay(OBJHANDLE vessel, int side) {
  if (Display *d = GetDisplay(vessel, side)) {
    Dispatch dispatch(*this);
    CloseDisplay(*d);
  }
}

// Callers hold the Dispatch. The display is detached before the delete, so an invalidate call from
// the destructor finds no display to mark.
void Sim::CloseDisplay(Display &d) {
  if (!d.mfd) return;
  MFD *mfd = d.mfd;
  displayOf_.erase(mfd);
  d.mfd = nullptr;
  d.modeId = 0;
  d.modeName.clear();
  d.dc.Begin();
  delete mfd;
}

Display *Sim::GetDisplay(OBJHANDLE vessel, int side) {
  Vessel *v = Find(vessel);
  if (!v || (side != MFD_LEFT && side != MFD_RIGHT)) return nullptr;
  return &v->displays[static_cast<std::size_t>(side)];
}

Display *Sim::DisplayOf(const MFD *mfd) {
  auto it = displayOf_.find(mfd);
  return it == displayOf_.end() ? nullptr : it->second;
}

bool Sim::SendKey(OBJHANDLE vessel, int side, DWORD key) {
  Display *d = GetDisplay(vessel, side);
  if (!d || !d->mfd) return false;
  Dispatch dispatch(*this);
  return d->mfd->ConsumeKeyBuffered(key);
}

bool Sim::SendButton(OBJHANDLE vessel, int side, int button, int event) {
  Display *d = GetDisplay(vessel, side);
  if (!d || !d->mfd) return false;
  Dispatch dispatch(*this);
  return d->mfd->ConsumeButton(button, event);
}

const char *Sim::ButtonLabel(OBJHANDLE vessel, int side, int button) {
  Display *d = GetDisplay(vessel, side);
  if (!d || !d->mfd) return nullptr;
  Dispatch dispatch(*this);
  // Cleared before the call, so an InvalidateButtons made inside ButtonLabel is not lost.
  d->buttonsDirty = false;
  return d->mfd->ButtonLabel(button);
}

int Sim::ButtonMenu(OBJHANDLE vessel, int side, const MFDBUTTONMENU **menu) {
  Display *d = GetDisplay(vessel, side);
  if (!d || !d->mfd) return 0;
  Dispatch dispatch(*this);
  return d->mfd->ButtonMenu(menu);
}

void Sim::Redraw(Display &d) {
  if (!d.mfd) return;
  Dispatch dispatch(*this);
  d.dc.Begin();
  // Cleared before Update, so a mode that invalidates itself while drawing is drawn again at the
  // next RedrawDue.
  d.dirty = false;
  ++d.redraws;
  d.mfd->Update(d.dc.Handle());
}

void Sim::RedrawAll() {
  // Handles are collected first and looked up again before each draw, because Update runs mode
  // code that might change the vessels.
  std::vector<OBJHANDLE> handles;
  for (const Vessel *v : list_) handles.push_back(v->handle);
  for (OBJHANDLE h : handles)
    for (int side = 0; side < 2; ++side)
      if (Display *d = GetDisplay(h, side); d && d->mfd) Redraw(*d);
}

void Sim::RedrawDue(double t) {
  std::vector<OBJHANDLE> &handles = redrawHandles_;  // kept between frames: no allocation
  handles.clear();
  for (const Vessel *v : list_)
    if (v->displays[0].mfd || v->displays[1].mfd) handles.push_back(v->handle);
  for (OBJHANDLE h : handles)
    for (int side = 0; side < 2; ++side) {
      Display *d = GetDisplay(h, side);
      if (!d || !d->mfd) continue;
      // The small tolerance absorbs rounding: with a redraw due at 1.0, a time of 0.9999999999
      // already counts.
      if (d->dirty || t + 1e-9 >= d->nextRedraw) {
        // The next time counts from now, not from the missed one, so a long frame causes one
        // redraw and no catching up.
        d->nextRedraw = t + options_.refreshInterval;
        Redraw(*d);
      }
    }
}

bool Sim::EnterInput(std::string_view text) {
  if (!inputBox_) return false;
  const InputBox box = *inputBox_;
  // Longer text is cut to leave room for the terminator.
  const std::size_t n = std::min(text.size(), sizeof(inputText_) - 1);
  // An empty view may have no data at all, which memcpy must not be handed.
  if (n > 0) std::memcpy(inputText_, text.data(), n);
  inputText_[n] = '\0';
  // The box is emptied before the callback runs, so a box found afterwards must be one the
  // callback opened.
  inputBox_.reset();
  bool close = true;
  if (box.callback) {
    Dispatch dispatch(*this);
    close = box.callback(this, inputText_, box.usrdata);
  }
  // A box the callback keeps open stays, unless the callback opened another one.
  if (!close && !inputBox_) inputBox_ = box;
  return true;
}

}  // namespace simhost

using simhost::Sim;

// The base class declines keys and buttons and offers no labels or menu, so a mode overrides just
// what it supports.
MFD::MFD(DWORD w, DWORD h, VESSEL *vessel) : W(w), H(h), pV(vessel) {}
MFD::~MFD() = default;
bool MFD::ConsumeKeyBuffered(DWORD) { return false; }
bool MFD::ConsumeKeyImmediate(char *) { return false; }
bool MFD::ConsumeButton(int, int) { return false; }
char *MFD::ButtonLabel(int) { return nullptr; }
int MFD::ButtonMenu(const MFDBUTTONMENU **) const { return 0; }
void MFD::WriteStatus(FILEHANDLE) const {}
void MFD::ReadStatus(FILEHANDLE) {}
void MFD::StoreStatus() const {}
void MFD::RecallStatus() {}

void MFD::Title(HDC hDC, const char *title) const {
  if (!hDC) return;
  simhost::DrawCall &c = simhost::RecordingDC::FromHandle(hDC)->Record(simhost::DrawOp::Title);
  c.text.assign(title ? title : "");
}

// An instance not in displayOf_, such as one still in its constructor, is ignored; OpenDisplay
// sets both flags itself.
void MFD::InvalidateDisplay() {
  if (simhost::Display *d = Sim::Get().DisplayOf(this)) d->dirty = true;
}

void MFD::InvalidateButtons() {
  if (simhost::Display *d = Sim::Get().DisplayOf(this)) d->buttonsDirty = true;
}

int oapiRegisterMFDMode(MFDMODESPEC &spec) { return Sim::Get().RegisterMode(spec); }

bool oapiUnregisterMFDMode(int mode) { return Sim::Get().UnregisterMode(mode); }

// usrdata is kept as a bare pointer and handed to the callback, so it must stay valid until the
// box is done.
void oapiOpenInputBox(char *title, bool (*Clbk)(void *id, char *str, void *usrdata), char *buf, int vislen,
                      void *usrdata) {
  simhost::InputBox box;
  box.title = title ? title : "";
  box.callback = Clbk;
  box.usrdata = usrdata;
  box.initial = buf ? buf : "";
  box.visibleLength = vislen;
  Sim::Get().OpenInputBox(box);
}
