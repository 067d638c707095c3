// The mode's registration, its instances and the display frame every page draws in.
#include "plugin/mfd/vantrel_mfd.h"

#include <cstdarg>
#include <cstdio>
#include <new>

#include "plugin/race/registry.h"

namespace {

char g_modeName[] = "Vantrel MFD";
int g_modeId = 0;

constexpr int kPrintBuffer = 256;

}  // namespace

void InitPlugin(HINSTANCE) {
  MFDMODESPEC spec;
  spec.name = g_modeName;
  spec.key = OAPI_KEY_R;
  spec.msgproc = MsgProc;
  g_modeId = oapiRegisterMFDMode(spec);
}

// Clearing destroys the records, which closes their logs; an instance still open then gets null
// from LiveView.
void ExitPlugin(HINSTANCE) {
  ClearRegistry();
  oapiUnregisterMFDMode(g_modeId);
}

OAPI_MSGTYPE MsgProc(UINT msg, UINT, WPARAM wparam, LPARAM lparam) {
  if (msg != OAPI_MSG_MFD_OPENED) return 0;
  // The low 16 bits hold the width and the next 16 the height: 0x012C0190 gives 400 by 300.
  const auto w = static_cast<DWORD>(wparam & 0xFFFFu);
  const auto h = static_cast<DWORD>((wparam >> 16) & 0xFFFFu);
  auto *vessel = reinterpret_cast<VESSEL *>(lparam);
  if (!vessel) return 0;
  try {
    return reinterpret_cast<OAPI_MSGTYPE>(new VantrelMFD(w, h, vessel));
  } catch (...) {
    return 0;  // nothing may escape into the host
  }
}

// Members initialise in declaration order, and view is declared before racer, so its lookup takes
// the handle from vessel instead of the still unset racer.
VantrelMFD::VantrelMFD(DWORD w, DWORD h, VESSEL *vessel)
    : MFD(w, h, vessel),
      view(FindOrCreateRacerView(vessel->GetHandle())),
      lineHeight(h / 20),
      columnWidth(w / 35),
      width(w),
      height(h),
      racer(vessel->GetHandle()) {}

// The view and the race stay in the registry.
VantrelMFD::~VantrelMFD() = default;

RacerView *VantrelMFD::LiveView() const { return FindRacerView(racer) == view ? view : nullptr; }

void VantrelMFD::Update(HDC hDC) {
  // The page methods dereference view without a check of their own, so this test must come first.
  if (!LiveView()) return;
  switch (view->page) {
    case 0:
      DrawRacePage(hDC);
      break;
    case 1:
      DrawContestantsPage(hDC);
      break;
    case 2:
      DrawMapPage(hDC);
      break;
    default:
      break;
  }
}

void VantrelMFD::PrintLine(HDC hDC, int &y, int x, int advance, const char *format, ...) const {
  char text[kPrintBuffer];
  va_list args;
  va_start(args, format);
  const int n = std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  // vsnprintf returns the length the whole text needs: at 300, the 255 characters that fit are
  // drawn. On a negative result nothing is drawn, yet y still advances.
  if (n >= 0) TextOutA(hDC, x, y, text, n < kPrintBuffer ? n : kPrintBuffer - 1);
  y += advance;
}
