// Any bytes as a session at the instruments: keys and button events on every page of several
// displays, typed track names, frames, flights through the gates, vessels created, deleted and
// focused, displays opened and closed. After every step: keys and buttons are consumed exactly
// as the page's commands say, labels and menus follow the page, nothing is drawn outside a
// redraw, two displays of a vessel draw alike, and a typed name loads only into the race of the
// vessel whose box it was, while that vessel exists.
#include <cmath>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "fuzz_support.h"
#include "plugin/geo/geodesy.h"
#include "plugin/race/registry.h"

namespace {

using simhost::Sim;

// Key() picks one of these with b % 8, so a byte of 10 gives index 2, the L key that opens the
// name box.
constexpr DWORD kKeys[] = {OAPI_KEY_P, OAPI_KEY_S, OAPI_KEY_L,        OAPI_KEY_R,
                           OAPI_KEY_Z, OAPI_KEY_X, OAPI_KEY_LBRACKET, OAPI_KEY_RBRACKET};
// The keys of each page's buttons, in button order.
const std::vector<DWORD> kButtonKeys[3] = {
    {OAPI_KEY_P, OAPI_KEY_S, OAPI_KEY_L, OAPI_KEY_R, OAPI_KEY_LBRACKET, OAPI_KEY_RBRACKET},
    {OAPI_KEY_P, OAPI_KEY_LBRACKET, OAPI_KEY_RBRACKET},
    {OAPI_KEY_P, OAPI_KEY_Z, OAPI_KEY_X},
};
// Input() picks from these with b % 7. They cover courses of 3, 1, 0 and 12 gates, an empty name,
// a path that climbs out of the folder and a name that LayOut() writes no file for.
const char *const kNames[] = {"habana", "one", "empty", "long", "", "../outside", "nope"};
constexpr int kMaxSteps = 512;

// Gates stand in a row on latitude 23.0, each 0.02 degrees east of the one before: gate 1 at
// -82.38, gate 3 at -82.34. The names carry <, > and & so that markup characters reach whatever
// shows them.
std::string Track(int count) {
  std::string text = "CheckpointCount = " + std::to_string(count) + "\n";
  for (int n = 1; n <= count; ++n) {
    const std::string k = "Checkpoint_" + std::to_string(n) + "_";
    text += k + "Lon = " + std::to_string(-82.4 + 0.02 * n) + "\n" + k + "Lat = 23.0\n" + k + "Alt = 1500\n" + k +
            "AltThresh = 100\n" + k + "Radius = 500\n" + k + "MaxSpeed = 200\n" + k + "AltWarnDist = 2000\n" + k +
            "VelWarnDist = 2000\n" + k + "Name = <Gate " + std::to_string(n) + " & co>\n";
  }
  return text;
}

// Paths are relative to the scratch folder. ClearLogs() takes only the logs away, so these files
// serve every later input and need writing once.
void LayOut() {
  vfuzz::WriteFile("checkpoints/habana.chkpt", Track(3));
  vfuzz::WriteFile("checkpoints/one.chkpt", Track(1));
  vfuzz::WriteFile("checkpoints/empty.chkpt", "; nothing\n");
  vfuzz::WriteFile("checkpoints/long.chkpt", Track(12));
}

// The expected answer, worked out apart from the plug-in. On page 0 the left bracket counts only
// with a course loaded: with 0 checkpoints it must be refused, with 3 consumed, while the right
// bracket is consumed either way.
bool Consumes(int page, std::size_t checkpoints, DWORD key) {
  if (key == OAPI_KEY_P) return true;
  switch (page) {
    case 0:
      return key == OAPI_KEY_S || key == OAPI_KEY_L || key == OAPI_KEY_R || key == OAPI_KEY_RBRACKET ||
             (key == OAPI_KEY_LBRACKET && checkpoints > 0);
    case 1:
      return key == OAPI_KEY_LBRACKET || key == OAPI_KEY_RBRACKET;
    case 2:
      return key == OAPI_KEY_Z || key == OAPI_KEY_X;
    default:
      return false;
  }
}

struct Screen {
  OBJHANDLE vessel;
  int side;
};

// One input's world, from start to shutdown. Run() turns bytes into steps and CheckAll() follows
// each of them; the box fields carry what Command() saw over to a later Input().
class Session {
 public:
  // The deletion mode must be read before the world is made, as it is one of its options. GL-01
  // gets both displays because Redraw() compares the two sides of one vessel; Tower starts with
  // none.
  explicit Session(vfuzz::Bytes &in) : in_(in) {
    simhost::Options options;
    options.deletion = in_.Byte() % 2 ? simhost::Deletion::Immediate : simhost::Deletion::Deferred;
    vfuzz::FreshWorld(options);
    const OBJHANDLE a = vfuzz::AddFlying("GL-01", -82.4, 23.0, 1500.0, 120.0);
    const OBJHANDLE b = vfuzz::AddFlying("GL-02", -82.3, 23.0, 1500.0, 150.0, 90.0);
    vfuzz::AddLanded("Tower", -82.35, 23.05);
    vfuzz::OpenInstrument(a, MFD_LEFT);
    vfuzz::OpenInstrument(a, MFD_RIGHT);
    vfuzz::OpenInstrument(b, MFD_LEFT);
  }
  // The world ends first, since that closes the logs which ClearLogs() then removes.
  ~Session() {
    vfuzz::EndWorld();
    vfuzz::ClearLogs();
  }

  // A step may run past the end of the input: its missing bytes read as 0. A last byte of 3, for
  // example, steps 1 + 0 % 16 = 1 frame, and then the loop stops.
  void Run() {
    for (int step = 0; step < kMaxSteps && !in_.Empty(); ++step) {
      switch (in_.Byte() % 12) {
        case 0:
          Key();
          break;
        case 1:
          Button();
          break;
        case 2:
          Input();
          break;
        case 3:
          sim().StepFrames(1 + in_.Byte() % 16);
          break;
        case 4:
          Redraw();
          break;
        case 5:
          Fly();
          break;
        case 6:
          if (const OBJHANDLE h = AnyVessel()) sim().world.DeleteVessel(h);
          break;
        case 7:
          Create();
          break;
        case 8:
          OpenOrClose();
          break;
        case 9:
          if (const OBJHANDLE h = AnyVessel()) sim().world.SetFocus(h);
          break;
        case 10:
          sim().displays.CancelInput();
          break;
        default:
          sim().world.SetDeletion(in_.Byte() % 2 ? simhost::Deletion::Immediate : simhost::Deletion::Deferred);
          break;
      }
      CheckAll();
    }
  }

 private:
  static Sim &sim() { return Sim::Get(); }

  // Returns null, without using up a byte, when no vessel is left; callers must test for it.
  OBJHANDLE AnyVessel() {
    const auto &list = sim().world.Vessels();
    return list.empty() ? nullptr : list[in_.Byte() % list.size()]->handle;
  }

  std::vector<Screen> Screens() const {
    std::vector<Screen> out;
    for (const simhost::Vessel *v : sim().world.Vessels())
      if (const std::array<simhost::Display, 2> *displays = sim().displays.DisplaysOf(v->handle))
        for (const simhost::Display &d : *displays)
          if (d.mfd) out.push_back({v->handle, d.side});
    return out;
  }

  // On false, s is left unset and no byte is read, so the caller has to return at once.
  bool PickScreen(Screen &s) {
    const std::vector<Screen> screens = Screens();
    if (screens.empty()) return false;
    s = screens[in_.Byte() % screens.size()];
    return true;
  }

  using Drawing = std::map<std::pair<OBJHANDLE, int>, std::pair<long long, std::size_t>>;

  // Redraw counts and recorded calls of every display.
  static Drawing Drawn() {
    // The redraw count is kept beside the number of calls because a redraw that makes as many
    // calls as the last one would not show in the number alone.
    Drawing out;
    for (const simhost::Vessel *v : sim().world.Vessels()) {
      const std::array<simhost::Display, 2> *displays = sim().displays.DisplaysOf(v->handle);
      for (int side = 0; side < 2; ++side)
        out[{v->handle, side}] = displays ? std::pair{(*displays)[side].redraws, (*displays)[side].dc.Calls().size()}
                                          : std::pair<long long, std::size_t>{0, 0};  // never opened
    }
    return out;
  }

  // Nothing drew since `before`: displays that were there show what they showed, and those of
  // vessels made since (markers of a course) were never drawn.
  static bool NothingDrawnSince(const Drawing &before) {
    // Only displays of vessels that exist now are looked at, so one that went away with its vessel
    // is no difference. A display at {4, 120} before must still be at {4, 120}; a new vessel's
    // must be at {0, 0}.
    for (const auto &[display, drawn] : Drawn()) {
      const auto it = before.find(display);
      if (it == before.end() ? drawn.first != 0 || drawn.second != 0 : it->second != drawn) return false;
    }
    return true;
  }

  // A key's or a button's outcome, compared with the page's commands.
  void Command(const Screen &s, bool button, int bt, int event, DWORD key) {
    RacerView *view = FindRacerView(s.vessel);
    FUZZ_CHECK(view != nullptr, "a display without its vessel's record");
    // Page and checkpoint count are taken before the command is sent, because the command may
    // change them and must be judged by the page it was given to.
    const int page = view->page;
    const std::size_t n = view->race->checkpoints.size();
    const auto drawn = Drawn();
    bool expected = false;
    bool consumed = false;
    if (button) {
      const std::vector<DWORD> &keys = kButtonKeys[page];
      const bool inTable = bt >= 0 && static_cast<std::size_t>(bt) < keys.size();
      // Without a left press, or with a button past the page's table, key stays 0 and the event
      // must be refused. A left press on button 2 of page 0 becomes the L key and follows the
      // key's rule.
      if ((event & PANEL_MOUSE_LBDOWN) && inTable) {
        key = keys[static_cast<std::size_t>(bt)];
        expected = Consumes(page, n, key);
      }
      consumed = sim().displays.SendButton(s.vessel, s.side, bt, event);
    } else {
      expected = Consumes(page, n, key);
      consumed = sim().displays.SendKey(s.vessel, s.side, key);
    }
    FUZZ_CHECK(consumed == expected, "page " + std::to_string(page) + (button ? " button " : " key ") +
                                         std::to_string(button ? bt : static_cast<int>(key)));
    FUZZ_CHECK(NothingDrawnSince(drawn), "a command drew on a display");
    if (consumed && key == OAPI_KEY_L) {
      // Both the handle and the record are kept, so that Input() can tell whether the vessel still
      // has the same record. The pointer is only compared, never followed, as the record may be
      // gone by then.
      boxOwner_ = s.vessel;
      boxView_ = view;
    }
  }

  void Key() {
    Screen s;
    if (!PickScreen(s)) return;
    const std::uint8_t b = in_.Byte();
    // Byte values below 224 give a known key; the other 32 take four more bytes as an arbitrary
    // key code.
    Command(s, false, 0, 0, b < 224 ? kKeys[b % 8] : in_.Word());
  }

  void Button() {
    Screen s;
    if (!PickScreen(s)) return;
    // Runs from -2 to 9, past both ends of the longest table, which has six buttons.
    const int bt = static_cast<int>(in_.Byte() % 12) - 2;
    const int event = in_.Byte() & 0x1F;
    Command(s, true, bt, event, 0);
  }

  void Input() {
    const std::uint8_t b = in_.Byte();
    // The text is read before the check for an open box, so the bytes used do not depend on one
    // being open. From 200 up, b % 48 sets the length: 239 allows 47 bytes, 240 gives an empty
    // name.
    const std::string text = b < 200 ? std::string(kNames[b % 7]) : in_.Text(b % 48);
    if (!sim().displays.PendingInput()) return;
    // Only the race of the vessel whose box it is may change, and only while that vessel exists.
    const bool ownerAlive = boxOwner_ && oapiIsVessel(boxOwner_) && FindRacerView(boxOwner_) == boxView_;
    std::vector<std::pair<OBJHANDLE, vfuzz::RaceFields>> before;
    for (const auto &view : RegistryRecords()) before.emplace_back(view->race->vessel, vfuzz::RaceFields(*view->race));
    const auto drawn = Drawn();
    sim().displays.EnterInput(text);
    FUZZ_CHECK(NothingDrawnSince(drawn), "a typed name drew on a display");
    // Records are looked up again by vessel, since the typed name may have changed the registry.
    // With the owner gone no race is skipped: none may change.
    for (const auto &[vessel, fields] : before) {
      if (ownerAlive && vessel == boxOwner_) continue;
      const RacerView *view = FindRacerView(vessel);
      FUZZ_CHECK(!view || fields == vfuzz::RaceFields(*view->race),
                 "typed \"" + text + "\" changed a race that did not open the box");
    }
  }

  void Redraw() {
    vfuzz::RedrawAndCheck();
    // Two displays of one vessel show one view; the contestants page may move its target while
    // the first of them is drawn, so it is left out.
    for (const simhost::Vessel *v : sim().world.Vessels()) {
      const std::array<simhost::Display, 2> *displays = sim().displays.DisplaysOf(v->handle);
      if (!displays) continue;
      const simhost::Display &l = (*displays)[0], &r = (*displays)[1];
      const RacerView *view = FindRacerView(v->handle);
      if (!l.mfd || !r.mfd || !view || view->page == 1) continue;
      const auto a = l.dc.Calls(), b = r.dc.Calls();
      // The sizes must match before the loop, which indexes b by the length of a.
      FUZZ_CHECK(a.size() == b.size(), "two displays of " + v->name + " drew differently");
      for (std::size_t i = 0; i < a.size(); ++i)
        FUZZ_CHECK(a[i].op == b[i].op && a[i].x == b[i].x && a[i].y == b[i].y && a[i].text == b[i].text,
                   "two displays of " + v->name + " drew differently");
    }
  }

  // A racer into one of its checkpoints, then a frame.
  void Fly() {
    const RaceRegistry &records = RegistryRecords();
    if (records.empty()) return;
    const RaceState &race = *records[in_.Byte() % records.size()]->race;
    simhost::Vessel *v = sim().world.Find(race.vessel);
    if (!v || race.checkpoints.empty()) return;
    const Checkpoint &c = race.checkpoints[in_.Byte() % race.checkpoints.size()];
    // Any gate may be chosen, not just the next one, so gates are also entered out of turn.
    // Track() writes MaxSpeed = 200, and the speeds 100 and 300 lie on either side of it.
    sim().world.Place(*v, c.longitude * kRadPerDeg, c.latitude * kRadPerDeg, c.altitude, v->heading,
                      in_.Byte() % 2 ? 100.0 : 300.0);
    sim().StepFrame();
  }

  // The counter never goes back, so a deleted vessel's name is not used again in the session. With
  // b = 3 the vessel flies at -82.397 with a right display; with b = 12 it is landed at latitude
  // 23.012 with a left one.
  void Create() {
    const std::string name = "V-" + std::to_string(created_++);
    const std::uint8_t b = in_.Byte();
    const OBJHANDLE h = b % 2 ? vfuzz::AddFlying(name, -82.4 + b * 0.001, 23.0, 1500.0, 100.0)
                              : vfuzz::AddLanded(name, -82.4, 23.0 + b * 0.001);
    if (h && b % 3 == 0) vfuzz::OpenInstrument(h, b % 4 == 0 ? MFD_LEFT : MFD_RIGHT);
  }

  void OpenOrClose() {
    const OBJHANDLE h = AnyVessel();
    if (!h) return;
    const std::uint8_t b = in_.Byte();
    const int side = b % 2 ? MFD_RIGHT : MFD_LEFT;
    // b % 4 decides both: 0 opens left, 1 opens right, 2 closes left, 3 closes right. Opening an
    // open display and closing a closed one can both come up.
    if (b % 4 < 2) {
      vfuzz::OpenInstrument(h, side);
    } else {
      sim().displays.CloseDisplay(h, side);
    }
  }

  void CheckAll() const {
    // The page range is checked first because the page indexes kButtonKeys further down.
    for (const auto &view : RegistryRecords()) {
      FUZZ_CHECK(view->page >= 0 && view->page < 3, "page " + std::to_string(view->page));
      FUZZ_CHECK(!std::isnan(view->mapZoom) && view->mapZoom >= 0.0, "zoom " + std::to_string(view->mapZoom));
      vfuzz::CheckRace(*view->race);
    }
    for (const Screen &s : Screens()) {
      const RacerView *view = FindRacerView(s.vessel);
      FUZZ_CHECK(view != nullptr, "an open instrument without its vessel's record");
      const std::size_t count = kButtonKeys[view->page].size();
      const MFDBUTTONMENU *menu = nullptr;
      FUZZ_CHECK(sim().displays.ButtonMenu(s.vessel, s.side, &menu) == static_cast<int>(count) && menu != nullptr,
                 "the menu of page " + std::to_string(view->page));
      // Goes past both ends of every table: on a page with three buttons, 0 to 2 must have a label
      // and -1 and 3 to 7 must have none.
      for (int bt = -1; bt <= 7; ++bt) {
        const bool inTable = bt >= 0 && static_cast<std::size_t>(bt) < count;
        FUZZ_CHECK((sim().displays.ButtonLabel(s.vessel, s.side, bt) != nullptr) == inTable,
                   "label of button " + std::to_string(bt) + " on page " + std::to_string(view->page));
      }
    }
    FUZZ_CHECK(sim().displays.Pens().Live() == 0, "pens left over");
  }

  // Not owned: the reader must outlive the session, which is why the entry point declares it
  // first.
  vfuzz::Bytes &in_;
  OBJHANDLE boxOwner_ = nullptr;
  const RacerView *boxView_ = nullptr;
  int created_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  static const bool laidOut = (LayOut(), true);
  (void)laidOut;
  vfuzz::Bytes in(data, size);
  Session session(in);
  session.Run();
  return 0;
}
