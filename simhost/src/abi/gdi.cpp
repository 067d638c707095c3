// host/gdi.h: the drawing calls, each recorded by the display's device context.
#include "host/gdi.h"

#include "simhost/sim.h"

using simhost::RecordingDC;
using simhost::Sim;

// Forwards each drawing call to the RecordingDC behind the context handle, where it is kept as a
// value instead of being painted. Pens belong to no context: they are made, looked up and deleted
// in the one table reached through Sim::Get().displays, and a context only selects them. A null
// context fails with FALSE, 0 or null and records nothing.
BOOL TextOutA(HDC hdc, int x, int y, const char *text, int count) {
  if (!hdc) return FALSE;
  RecordingDC::FromHandle(hdc)->Text(x, y, text, count);
  return TRUE;
}

COLORREF SetTextColor(HDC hdc, COLORREF color) { return hdc ? RecordingDC::FromHandle(hdc)->SetTextColor(color) : 0; }

HPEN CreatePen(int style, int width, COLORREF color) { return Sim::Get().displays.NewPen(style, width, color); }

HGDIOBJ SelectObject(HDC hdc, HGDIOBJ object) {
  if (!hdc) return nullptr;
  // The lookup gives null for a handle that is not in the pen table, and Select then falls back to
  // the stock pen.
  return RecordingDC::FromHandle(hdc)->Select(object, Sim::Get().displays.FindPen(object));
}

// A pen that an open display still has selected is refused with FALSE and stays in the table.
BOOL DeleteObject(HGDIOBJ object) { return Sim::Get().displays.DeletePen(object) ? TRUE : FALSE; }

BOOL MoveToEx(HDC hdc, int x, int y, LPPOINT oldPoint) {
  if (!hdc) return FALSE;
  RecordingDC::FromHandle(hdc)->MoveTo(x, y, oldPoint);
  return TRUE;
}

BOOL LineTo(HDC hdc, int x, int y) {
  if (!hdc) return FALSE;
  RecordingDC::FromHandle(hdc)->LineTo(x, y);
  return TRUE;
}

BOOL Ellipse(HDC hdc, int left, int top, int right, int bottom) {
  if (!hdc) return FALSE;
  RecordingDC::FromHandle(hdc)->Ellipse(left, top, right, bottom);
  return TRUE;
}

BOOL RoundRect(HDC hdc, int left, int top, int right, int bottom, int width, int height) {
  if (!hdc) return FALSE;
  RecordingDC::FromHandle(hdc)->RoundRect(left, top, right, bottom, width, height);
  return TRUE;
}
