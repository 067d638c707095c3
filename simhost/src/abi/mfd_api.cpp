// host/mfd_api.h: the MFD base class that mode instances derive from.
#include "host/mfd_api.h"

#include "simhost/sim.h"

using simhost::Sim;

// Gives mode instances neutral defaults, so that a derived mode overrides just what it needs:
// input is not consumed, and there are no labels, menu or saved status. The invalidate calls reach
// the display through the host's map from instance to display.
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
  if (hDC) simhost::RecordingDC::FromHandle(hDC)->Title(title);
}

void MFD::InvalidateDisplay() {
  // An instance is mapped only after its opening message has returned, so a call from its
  // constructor changes nothing.
  if (simhost::Display *d = Sim::Get().displays.DisplayOf(this)) Sim::Get().displays.Invalidate(*d);
}

void MFD::InvalidateButtons() {
  if (simhost::Display *d = Sim::Get().displays.DisplayOf(this)) d->buttonsDirty = true;
}
