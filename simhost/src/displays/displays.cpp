// MFD modes and the displays that show them: opening a mode, keys and buttons, redraws and the
// input box.
#include "simhost/displays.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "simhost/modules.h"
#include "simhost/text.h"
#include "simhost/world.h"

namespace simhost {
namespace {

// Draws nothing but the mode's name, where the simulator would draw the mode.
class NamedModeMfd : public MFD {
 public:
  // The instance keeps its own name, because Update reads it at each redraw, long after the
  // constructor's argument has gone.
  NamedModeMfd(DWORD w, DWORD h, VESSEL *v, std::string name) : MFD(w, h, v), name_(std::move(name)) {}
  void Update(HDC hdc) override { Title(hdc, name_.c_str()); }

 private:
  std::string name_;
};

}  // namespace

void Displays::Reset() {
  // Ids start at 1 because 0 marks a display that is closed or shows a named mode.
  nextModeId_ = 1;
  anyDirty_ = false;
  // A due time of 0 makes the first RedrawDue at time 0 or later look at the displays instead of
  // returning early.
  nextDue_ = 0.0;
  penStats_ = {};
}

void Displays::Clear() {
  inputBox_.reset();
  modes_.clear();
  displayOf_.clear();
  displays_.clear();
  open_.clear();
  pens_.clear();
}

int Displays::RegisterMode(const MFDMODESPEC &spec) {
  MfdMode m;
  // Ids only count up until Reset, so the id of an unregistered mode is not given to a later one.
  m.id = nextModeId_++;
  m.name = spec.name ? spec.name : "";
  m.key = spec.key;
  m.msgproc = spec.msgproc;
  modes_.push_back(m);
  return m.id;
}

bool Displays::UnregisterMode(int id) {
  for (auto it = modes_.begin(); it != modes_.end(); ++it)
    if (it->id == id) {
      modes_.erase(it);
      return true;
    }
  return false;
}

// Ignores case, and the mode registered first wins among equal names. The pointer leads into
// modes_, so registering or removing a mode may invalidate it.
const MfdMode *Displays::FindMode(std::string_view name) const {
  for (const MfdMode &m : modes_)
    if (EqualsNoCase(m.name, name)) return &m;
  return nullptr;
}

bool Displays::OpenDisplay(OBJHANDLE vessel, int side, std::string_view modeName) {
  const Vessel *v = world_.Find(vessel);
  const MfdMode *mode = FindMode(modeName);
  // All tests come before Close, so a refused request leaves whatever the display shows in place.
  if (!v || v->pendingDelete || !mode || !mode->msgproc || (side != MFD_LEFT && side != MFD_RIGHT)) return false;
  Display &d = *GetDisplay(vessel, side);
  World::ModuleCallScope scope(world_);
  // The old instance goes before the module is asked for a new one. If the module then returns 0,
  // the display stays closed.
  Close(d);
  const DWORD w = world_.Settings().displayWidth, h = world_.Settings().displayHeight;
  // Packs the size as the message expects, height in the high 16 bits and width in the low 16: 256
  // by 200 gives 200 * 65536 + 256 = 13107456.
  const WPARAM wparam = static_cast<WPARAM>((h & 0xFFFFu) << 16 | (w & 0xFFFFu));
  const OAPI_MSGTYPE result = mode->msgproc(OAPI_MSG_MFD_OPENED, static_cast<UINT>(side), wparam,
                                            reinterpret_cast<LPARAM>(modules_.Interface(vessel)));
  if (!result) return false;
  // Only now does the host know the instance (a constructor cannot reach it).
  d.mfd = reinterpret_cast<MFD *>(result);
  d.modeId = mode->id;
  d.modeName = mode->name;
  d.width = w;
  d.height = h;
  Invalidate(d);
  d.buttonsDirty = true;
  // Due at once; RedrawDue moves the time on at the first redraw.
  d.nextRedraw = world_.SimTime();
  d.redraws = 0;
  // From here on the instance's own invalidate calls find this display.
  displayOf_[d.mfd] = &d;
  // Handles grow with the list: the sorted handles are in list order.
  const auto at = std::lower_bound(open_.begin(), open_.end(), vessel, std::less<>());
  // Opening the vessel's second side finds the handle already there, so each vessel is listed
  // once.
  if (at == open_.end() || *at != vessel) open_.insert(at, vessel);
  ++openings_;
  return true;
}

bool Displays::OpenNamed(OBJHANDLE vessel, int side, const std::string &type, const std::string &name,
                         std::vector<std::string> lines) {
  const Vessel *v = world_.Find(vessel);
  if (!v || v->pendingDelete || (side != MFD_LEFT && side != MFD_RIGHT)) return false;
  Display &d = *GetDisplay(vessel, side);
  World::ModuleCallScope scope(world_);
  Close(d);
  const DWORD w = world_.Settings().displayWidth, h = world_.Settings().displayHeight;
  // The host makes this instance itself, yet it is owned like a module's: Close deletes it.
  d.mfd = new NamedModeMfd(w, h, modules_.Interface(vessel), name);
  d.modeId = 0;
  d.modeName = name;
  d.width = w;
  d.height = h;
  d.dirty = true;
  d.buttonsDirty = true;
  d.nextRedraw = world_.SimTime();
  d.redraws = 0;
  d.named = true;
  d.type = type;
  // Kept with the display until Close clears them.
  d.keptLines = std::move(lines);
  displayOf_[d.mfd] = &d;
  ++openings_;
  return true;
}

void Displays::CloseDisplay(OBJHANDLE vessel, int side) {
  if (Display *d = GetDisplay(vessel, side)) {
    World::ModuleCallScope scope(world_);
    Close(*d);
  }
}

void Displays::CloseDisplays(OBJHANDLE vessel) {
  // Looks in the table directly, since GetDisplay would refuse a vessel the world no longer finds
  // and would make a pair for one that had none. The handle may stay in open_ until DropClosed
  // removes it.
  const auto it = displays_.find(vessel);
  if (it == displays_.end()) return;
  for (Display &d : it->second) Close(d);
  displays_.erase(it);
}

void Displays::Close(Display &d) {
  if (!d.mfd) return;
  // The instance is unhooked first and deleted last. Its destructor may call back into the host,
  // and then finds no display to invalidate and no pen still counted as selected here.
  MFD *mfd = d.mfd;
  displayOf_.erase(mfd);
  d.mfd = nullptr;
  d.modeId = 0;
  d.modeName.clear();
  d.named = false;
  d.type.clear();
  d.keptLines.clear();
  // Empties the recording as well, so a closed display shows no calls from its last mode.
  d.dc.Begin();
  delete mfd;
}

Display *Displays::GetDisplay(OBJHANDLE vessel, int side) {
  if ((side != MFD_LEFT && side != MFD_RIGHT) || !world_.Find(vessel)) return nullptr;
  // Both sides are made together at the first request, so a vessel has either no entry or a full
  // pair.
  auto [it, made] = displays_.try_emplace(vessel);
  if (made)
    for (int s = 0; s < 2; ++s) {
      it->second[s].vessel = vessel;
      it->second[s].side = s;
    }
  return &it->second[static_cast<std::size_t>(side)];
}

const std::array<Display, 2> *Displays::DisplaysOf(OBJHANDLE vessel) const {
  const auto it = displays_.find(vessel);
  return it == displays_.end() ? nullptr : &it->second;
}

Display *Displays::DisplayOf(const MFD *mfd) {
  auto it = displayOf_.find(mfd);
  return it == displayOf_.end() ? nullptr : it->second;
}

bool Displays::SendKey(OBJHANDLE vessel, int side, DWORD key) {
  Display *d = GetDisplay(vessel, side);
  if (!d || !d->mfd) return false;
  World::ModuleCallScope scope(world_);
  return d->mfd->ConsumeKeyBuffered(key);
}

bool Displays::SendButton(OBJHANDLE vessel, int side, int button, int event) {
  Display *d = GetDisplay(vessel, side);
  if (!d || !d->mfd) return false;
  World::ModuleCallScope scope(world_);
  return d->mfd->ConsumeButton(button, event);
}

const char *Displays::ButtonLabel(OBJHANDLE vessel, int side, int button) {
  Display *d = GetDisplay(vessel, side);
  if (!d || !d->mfd) return nullptr;
  World::ModuleCallScope scope(world_);
  // Cleared before the call, so a mode that invalidates its buttons while giving a label leaves
  // the flag set.
  d->buttonsDirty = false;
  return d->mfd->ButtonLabel(button);
}

int Displays::ButtonMenu(OBJHANDLE vessel, int side, const MFDBUTTONMENU **menu) {
  Display *d = GetDisplay(vessel, side);
  // The caller's menu pointer is not written when no mode is open.
  if (!d || !d->mfd) return 0;
  World::ModuleCallScope scope(world_);
  return d->mfd->ButtonMenu(menu);
}

void Displays::Redraw(Display &d) {
  if (!d.mfd) return;
  World::ModuleCallScope scope(world_);
  d.dc.Begin();
  // Cleared before Update, so a mode that invalidates itself while drawing is drawn again at the
  // next check.
  d.dirty = false;
  ++d.redraws;
  d.mfd->Update(d.dc.Handle());
}

void Displays::DropClosed() {
  std::erase_if(open_, [this](OBJHANDLE h) {
    const std::array<Display, 2> *both = world_.Find(h) ? DisplaysOf(h) : nullptr;
    // A vessel stays listed while either side is open and goes once both are closed or the world
    // no longer finds it.
    return !both || (!(*both)[0].mfd && !(*both)[1].mfd);
  });
}

void Displays::RedrawAll() {
  DropClosed();
  // A copy, because a mode's Update may open or close displays and so change open_ during the
  // walk.
  const std::vector<OBJHANDLE> handles = open_;
  for (OBJHANDLE h : handles)
    for (int side = 0; side < 2; ++side)
      if (Display *d = GetDisplay(h, side); d && d->mfd) Redraw(*d);
}

void Displays::Invalidate(Display &d) {
  d.dirty = true;
  // Lets RedrawDue learn of the change without walking the displays, even before the next due
  // time.
  anyDirty_ = true;
}

void Displays::RedrawDue(double t) {
  // Most frames have nothing to redraw, which is known without a look at any display.
  if (!anyDirty_ && t + 1e-9 < nextDue_) return;
  // Lowered before the walk, so an Invalidate made during a redraw raises it again for the next
  // frame.
  anyDirty_ = false;
  // Starts above any real time for the minimum below. With nothing open it stays infinite, and
  // later frames return early until something is invalidated.
  nextDue_ = std::numeric_limits<double>::infinity();
  DropClosed();
  // A redraw may open or close displays: the walk goes over a copy, kept between frames.
  std::vector<OBJHANDLE> &handles = redrawHandles_;
  handles.assign(open_.begin(), open_.end());
  for (OBJHANDLE h : handles)
    for (int side = 0; side < 2; ++side) {
      Display *d = GetDisplay(h, side);
      if (!d || !d->mfd) continue;
      if (d->dirty || t + 1e-9 >= d->nextRedraw) {
        // Counted from now and not from the missed due time, so late frames do not pile up
        // redraws: at t = 10.2 with an interval of 0.5, the next is due at 10.7.
        d->nextRedraw = t + world_.Settings().refreshInterval;
        Redraw(*d);
        d = GetDisplay(h, side);  // again: the redraw may have closed it, or deleted its vessel
      }
      // Keeps the earliest due time: displays due at 10.7 and 10.4 leave 10.4.
      if (d && d->mfd) nextDue_ = std::min(nextDue_, d->nextRedraw);
    }
}

bool Displays::EnterInput(std::string_view text) {
  if (!inputBox_) return false;
  // A copy, since the member is emptied before the callback runs.
  const InputBox box = *inputBox_;
  // One byte is held back for the terminator, and longer text is cut to fit.
  const std::size_t n = std::min(text.size(), sizeof(inputText_) - 1);
  // An empty view may have no data at all, which memcpy must not be handed.
  if (n > 0) std::memcpy(inputText_, text.data(), n);
  inputText_[n] = '\0';
  // Emptied first, so that a box found here after the callback must be one the callback opened.
  inputBox_.reset();
  bool close = true;
  if (box.callback) {
    World::ModuleCallScope scope(world_);
    // The text is passed in the host's own buffer, which the next entry overwrites; a callback
    // that needs it later must copy it.
    close = box.callback(this, inputText_, box.usrdata);
  }
  // A box the callback keeps open stays, unless the callback opened another one.
  if (!close && !inputBox_) inputBox_ = box;
  return true;
}

// Any value other than MFD_RIGHT reads as "Left", so callers check the side themselves.
const char *SideName(int side) { return side == MFD_RIGHT ? "Right" : "Left"; }

// Ignores case but takes whole words only: "right" gives MFD_RIGHT, while "R" gives no side.
std::optional<int> ParseSide(std::string_view text) {
  if (EqualsNoCase(text, "Left")) return MFD_LEFT;
  if (EqualsNoCase(text, "Right")) return MFD_RIGHT;
  return std::nullopt;
}

}  // namespace simhost
