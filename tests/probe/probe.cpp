// A tiny plug-in for the stand-in's tests: one MFD mode whose instance takes keys and buttons,
// draws its state as text, opens an input box and keeps a status block in scenarios.
#define ORBITER_MODULE
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "host/module_glue.h"
#include "host/orbiter_sdk.h"

namespace {

// Holds the id from registration in opcDLLInit, because opcDLLExit needs the same one to
// unregister.
int g_mode = 0;
DWORD g_seen = 0;  // vessels at the last pre-step

char g_modeName[] = "Probe MFD";
char g_boxTitle[] = "Probe text:";
char g_count[] = "COUNT";
char g_text[] = "TEXT";
char g_seenKey[] = "SEEN";

// Only the line is upper-cased, so key must already be in capitals: "Count 3" matches "COUNT". A
// line shorter than the key fails at its terminator, before anything past it is read.
bool StartsWith(const char *line, const char *key) {
  for (; *key; ++line, ++key) {
    const char a = (*line >= 'a' && *line <= 'z') ? static_cast<char>(*line - 'a' + 'A') : *line;
    if (a != *key) return false;
  }
  return true;
}

void Line(HDC hdc, int row, const char *format, ...) {
  char buf[256];
  va_list args;
  va_start(args, format);
  const int n = std::vsnprintf(buf, sizeof buf, format, args);
  va_end(args);
  // vsnprintf returns the length the full text needed, not what fitted, so a 300-character result
  // is drawn as the 255 characters in buf. A negative result, a format error, draws nothing.
  TextOutA(hdc, 4, 20 + row * 12, buf, n < 0 ? 0 : (n < 255 ? n : 255));
}

// The order must match keys in ConsumeButton and the columns of labels in ButtonLabel, as all
// three are indexed by button number.
const MFDBUTTONMENU kMenu[] = {
    {"count", nullptr, 'P'}, {"enter text", nullptr, 'L'}, {"write log", nullptr, 'S'}, {"relabel", nullptr, 'Z'}};

class ProbeMFD : public MFD {
 public:
  ProbeMFD(DWORD w, DWORD h, VESSEL *v) : MFD(w, h, v) {}

  void Update(HDC hdc) override {
    Title(hdc, "Probe");
    SetTextColor(hdc, 0x00FFFFFF);
    Line(hdc, 0, "VESSEL %s", pV->GetName());
    Line(hdc, 1, "COUNT %d", count_);
    Line(hdc, 2, "TEXT %s", text_);
    Line(hdc, 3, "KEY 0x%02X", static_cast<unsigned>(lastKey_));
    Line(hdc, 4, "RELEASES %d", releases_);
    Line(hdc, 5, "READ %d %s", linesRead_, firstRead_);
    Line(hdc, 6, "T %.2f", oapiGetSimTime());
    MoveToEx(hdc, 0, static_cast<int>(H) - 1, nullptr);
    LineTo(hdc, static_cast<int>(W) - 1, static_cast<int>(H) - 1);
  }

  bool ConsumeKeyBuffered(DWORD key) override {
    // Stored before the switch, so keys this mode does not handle also show up on the KEY row.
    lastKey_ = key;
    switch (key) {
      case OAPI_KEY_P:
        ++count_;
        InvalidateDisplay();
        return true;
      case OAPI_KEY_L:
        oapiOpenInputBox(g_boxTitle, TextEntered, nullptr, 20, this);
        return true;
      case OAPI_KEY_S:
        WriteLog();
        return true;
      case OAPI_KEY_Z:
        relabelled_ = !relabelled_;
        InvalidateButtons();
        return true;
      default:
        return false;
    }
  }

  bool ConsumeButton(int bt, int event) override {
    static const DWORD keys[] = {OAPI_KEY_P, OAPI_KEY_L, OAPI_KEY_S, OAPI_KEY_Z};
    // Tested before the range check, so an event without the left-down bit counts as a release
    // whatever its button number.
    if (!(event & PANEL_MOUSE_LBDOWN)) {
      ++releases_;
      return false;
    }
    if (bt < 0 || bt >= 4) return false;
    // Buttons share the key path: button 1 acts as OAPI_KEY_L, opens the input box and changes
    // lastKey_ too.
    return ConsumeKeyBuffered(keys[bt]);
  }

  char *ButtonLabel(int bt) override {
    // Static because the caller gets a pointer into it; each label is three letters plus the
    // terminator.
    static char labels[2][4][4] = {{"CNT", "TXT", "LOG", "REL"}, {"cnt", "txt", "log", "rel"}};
    return bt >= 0 && bt < 4 ? labels[relabelled_ ? 1 : 0][bt] : nullptr;
  }

  int ButtonMenu(const MFDBUTTONMENU **menu) const override {
    if (menu) *menu = kMenu;
    return 4;
  }

  void WriteStatus(FILEHANDLE scn) const override {
    oapiWriteScenario_int(scn, g_count, count_);
    oapiWriteScenario_string(scn, g_text, const_cast<char *>(text_));
    // g_seen belongs to the module, so instances saved together write the same number.
    oapiWriteScenario_int(scn, g_seenKey, static_cast<int>(g_seen));
  }

  void ReadStatus(FILEHANDLE scn) override {
    char *line = nullptr;
    while (oapiReadScenario_nextline(scn, line)) {
      // Counted before the END_MFD test, so the closing line is included: COUNT, TEXT and END_MFD
      // give 3, and firstRead_ keeps the COUNT line.
      if (linesRead_++ == 0) std::snprintf(firstRead_, sizeof firstRead_, "%s", line);
      if (StartsWith(line, "END_MFD")) break;
      if (StartsWith(line, "COUNT")) std::sscanf(line + 5, "%d", &count_);
      // At most 63 characters, leaving room in text_ for the terminator.
      if (StartsWith(line, "TEXT")) std::sscanf(line + 4, "%63s", text_);
    }
  }

 private:
  // Static so it can serve as a plain callback; the instance comes back through usrdata, which
  // ConsumeKeyBuffered set to this.
  static bool TextEntered(void *, char *text, void *usrdata) {
    if (!text || !*text) return false;  // the box stays open
    auto *self = static_cast<ProbeMFD *>(usrdata);
    std::snprintf(self->text_, sizeof self->text_, "%s", text);
    self->InvalidateDisplay();
    return true;
  }

  void WriteLog() const {
    char path[300];
    std::snprintf(path, sizeof path, "checkpoints/logs/probe-%s.html", pV->GetName());
    // Mode "w" replaces an earlier log of the same vessel; if the file can't be opened, nothing is
    // written.
    if (std::FILE *f = std::fopen(path, "w")) {
      std::fprintf(f, "<html><body>COUNT %d</body></html>\n", count_);
      std::fclose(f);
    }
  }

  int count_ = 0;
  char text_[64] = "none";
  DWORD lastKey_ = 0;
  int releases_ = 0;
  bool relabelled_ = false;
  int linesRead_ = 0;
  char firstRead_[64] = "";
};

OAPI_MSGTYPE MsgProc(UINT msg, UINT, WPARAM wparam, LPARAM lparam) {
  if (msg != OAPI_MSG_MFD_OPENED) return 0;
  // Width is in the low 16 bits and height in the next 16: 0x012C0100 gives w 256 and h 300.
  const DWORD w = static_cast<DWORD>(wparam & 0xFFFF), h = static_cast<DWORD>((wparam >> 16) & 0xFFFF);
  return reinterpret_cast<OAPI_MSGTYPE>(new ProbeMFD(w, h, reinterpret_cast<VESSEL *>(lparam)));
}

}  // namespace

DLLCLBK void opcDLLInit(HINSTANCE) {
  MFDMODESPEC mode;
  mode.name = g_modeName;
  mode.key = OAPI_KEY_X;
  mode.msgproc = MsgProc;
  g_mode = oapiRegisterMFDMode(mode);
}

DLLCLBK void opcDLLExit(HINSTANCE) { oapiUnregisterMFDMode(g_mode); }

DLLCLBK void opcPreStep(double, double, double) { g_seen = oapiGetVesselCount(); }
