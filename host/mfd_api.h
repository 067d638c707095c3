// The simulator's MFD base class, from which an instrument mode derives.
#pragma once

#include "orbiter_api.h"

class VESSEL;

class HOST_API MFD {
 public:
  MFD(DWORD w, DWORD h, VESSEL *vessel);
  virtual ~MFD();
  virtual void Update(HDC hDC) = 0;
  virtual bool ConsumeKeyBuffered(DWORD key);
  virtual bool ConsumeKeyImmediate(char *kstate);
  virtual bool ConsumeButton(int bt, int event);
  virtual char *ButtonLabel(int bt);
  virtual int ButtonMenu(const MFDBUTTONMENU **menu) const;
  virtual void WriteStatus(FILEHANDLE scn) const;
  virtual void ReadStatus(FILEHANDLE scn);
  virtual void StoreStatus() const;
  virtual void RecallStatus();

  // The host knows the instance only once the message procedure has returned it.
  void Title(HDC hDC, const char *title) const;
  void InvalidateDisplay();
  void InvalidateButtons();

 protected:
  DWORD W;
  DWORD H;
  VESSEL *pV;
};
