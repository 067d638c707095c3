// The race instrument: one instance per display that shows the mode, all instances of a vessel
// working through that vessel's shared RacerView.
#pragma once

#include <cstdint>

#include "host/orbiter_sdk.h"
#include "plugin/printf_format.h"
#include "plugin/race/race_state.h"

class VantrelMFD : public MFD {
 public:
  VantrelMFD(DWORD w, DWORD h, VESSEL *vessel);
  ~VantrelMFD() override;

  void Update(HDC hDC) override;
  bool ConsumeKeyBuffered(DWORD key) override;
  bool ConsumeButton(int bt, int event) override;
  char *ButtonLabel(int bt) override;
  int ButtonMenu(const MFDBUTTONMENU **menu) const override;
  void WriteStatus(FILEHANDLE scn) const override;
  void ReadStatus(FILEHANDLE scn) override;

  // Formats one line into a 256-byte buffer (a longer line is cut), draws it at (x, y) and
  // moves y on by advance.
  void PrintLine(HDC hDC, int &y, int x, int advance, const char *format, ...) const VANTREL_PRINTF(6, 7);

  void DrawRacePage(HDC hDC);
  void DrawContestantsPage(HDC hDC);
  void DrawMapPage(HDC hDC);

  // The commands of the page tables.
  bool NextPage();
  bool ToggleRaceCommand();
  bool LoadTrackCommand();
  bool ResetRaceCommand();
  bool PreviousCheckpoint();
  bool NextCheckpoint();
  bool PreviousTarget();
  bool NextTarget();
  bool ZoomIn();
  bool ZoomOut();

  RacerView *view;  // owned by the registry
  std::uint32_t lineHeight;
  std::uint32_t columnWidth;
  std::uint32_t width;
  std::uint32_t height;

 private:
  // The view while its record is still registered for this vessel, else null: a record goes
  // with its vessel, and the instance must never reach a freed one.
  RacerView *LiveView() const;

  OBJHANDLE racer;
};

// Registration of the mode with the host, and its message procedure.
void InitPlugin(HINSTANCE module);
void ExitPlugin(HINSTANCE module);
OAPI_MSGTYPE MsgProc(UINT msg, UINT mfd, WPARAM wparam, LPARAM lparam);
