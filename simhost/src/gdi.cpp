// The recording device context and the drawing calls on it; pens live in the host's table.
#include "host/gdi.h"

#include "simhost/recording_dc.h"
#include "simhost/sim.h"

namespace simhost {

RecordingDC::RecordingDC() { Begin(); }

void RecordingDC::Begin() {
  used_ = 0;
  textColor = kDefaultTextColor;
  selected = nullptr;
  posX = posY = 0;
}

DrawCall &RecordingDC::Record(DrawOp op) {
  if (used_ == calls_.size()) {
    // Every slot keeps room for a whole 255-character line, whatever call lands in it later, so
    // redraws reuse the storage even when their calls shift from one slot to another.
    calls_.emplace_back();
    calls_.back().text.reserve(255);
  }
  DrawCall &c = calls_[used_++];
  c.op = op;
  c.x = c.y = c.x2 = c.y2 = c.w = c.h = 0;
  c.textColor = textColor;
  c.pen = CurrentPen();
  c.object = nullptr;
  if (!c.text.empty()) c.text.clear();  // leaves the spare room of shape slots untouched
  return c;
}

Pen RecordingDC::CurrentPen() const {
  if (const Pen *p = Sim::Get().FindPen(selected)) return *p;
  return Pen{0, 1, kDefaultPenColor};
}

std::vector<std::string> RecordingDC::Texts() const {
  std::vector<std::string> out;
  for (const DrawCall &c : Calls())
    if (c.op == DrawOp::Text) out.push_back(c.text);
  return out;
}

HPEN Sim::NewPen(int style, int width, COLORREF color) {
  nextPen_ += 1;
  auto h = reinterpret_cast<HGDIOBJ>(std::uintptr_t{0x7000000} + nextPen_ * 16);
  // A page makes and frees its pens at every redraw: the table's nodes are recycled, so a steady
  // redraw allocates nothing.
  if (spentPens_.empty()) {
    pens_[h] = Pen{style, width, color};
  } else {
    auto node = std::move(spentPens_.back());
    spentPens_.pop_back();
    node.key() = h;
    node.mapped() = Pen{style, width, color};
    pens_.insert(std::move(node));
  }
  ++penStats_.created;
  return h;
}

const Pen *Sim::FindPen(HGDIOBJ handle) const {
  if (!handle) return nullptr;
  auto it = pens_.find(handle);
  return it == pens_.end() ? nullptr : &it->second;
}

bool Sim::IsSelectedAnywhere(HGDIOBJ pen) const {
  for (const Vessel *v : list_)
    for (const Display &d : v->displays)
      if (d.mfd && d.dc.selected == pen) return true;
  return false;
}

bool Sim::DeletePen(HGDIOBJ handle) {
  auto it = pens_.find(handle);
  if (it == pens_.end()) return false;
  if (IsSelectedAnywhere(handle)) {
    ++penStats_.deleteWhileSelected;
    return false;
  }
  spentPens_.push_back(pens_.extract(it));
  ++penStats_.deleted;
  return true;
}

}  // namespace simhost

using simhost::DrawOp;
using simhost::RecordingDC;
using simhost::Sim;

BOOL TextOutA(HDC hdc, int x, int y, const char *text, int count) {
  if (!hdc) return FALSE;
  simhost::DrawCall &c = RecordingDC::FromHandle(hdc)->Record(DrawOp::Text);
  c.x = x;
  c.y = y;
  if (text && count > 0) c.text.assign(text, static_cast<std::size_t>(count));
  return TRUE;
}

COLORREF SetTextColor(HDC hdc, COLORREF color) {
  if (!hdc) return 0;
  RecordingDC *dc = RecordingDC::FromHandle(hdc);
  const COLORREF old = dc->textColor;
  dc->textColor = color;
  dc->Record(DrawOp::SetTextColor);
  return old;
}

HPEN CreatePen(int style, int width, COLORREF color) { return Sim::Get().NewPen(style, width, color); }

HGDIOBJ SelectObject(HDC hdc, HGDIOBJ object) {
  if (!hdc) return nullptr;
  RecordingDC *dc = RecordingDC::FromHandle(hdc);
  // Only pens exist here; anything else (or the null stock pen) selects the stock pen.
  const HGDIOBJ old = dc->selected;
  dc->selected = Sim::Get().FindPen(object) ? object : nullptr;
  dc->Record(DrawOp::SelectObject).object = object;
  return old ? old : reinterpret_cast<HGDIOBJ>(std::uintptr_t{0x7000000});
}

BOOL DeleteObject(HGDIOBJ object) { return Sim::Get().DeletePen(object) ? TRUE : FALSE; }

BOOL MoveToEx(HDC hdc, int x, int y, LPPOINT oldPoint) {
  if (!hdc) return FALSE;
  RecordingDC *dc = RecordingDC::FromHandle(hdc);
  if (oldPoint) {
    oldPoint->x = dc->posX;
    oldPoint->y = dc->posY;
  }
  dc->posX = x;
  dc->posY = y;
  simhost::DrawCall &c = dc->Record(DrawOp::MoveTo);
  c.x = x;
  c.y = y;
  return TRUE;
}

BOOL LineTo(HDC hdc, int x, int y) {
  if (!hdc) return FALSE;
  RecordingDC *dc = RecordingDC::FromHandle(hdc);
  simhost::DrawCall &c = dc->Record(DrawOp::LineTo);
  c.x = dc->posX;
  c.y = dc->posY;
  c.x2 = x;
  c.y2 = y;
  dc->posX = x;
  dc->posY = y;
  return TRUE;
}

BOOL Ellipse(HDC hdc, int left, int top, int right, int bottom) {
  if (!hdc) return FALSE;
  simhost::DrawCall &c = RecordingDC::FromHandle(hdc)->Record(DrawOp::Ellipse);
  c.x = left;
  c.y = top;
  c.x2 = right;
  c.y2 = bottom;
  return TRUE;
}

BOOL RoundRect(HDC hdc, int left, int top, int right, int bottom, int width, int height) {
  if (!hdc) return FALSE;
  simhost::DrawCall &c = RecordingDC::FromHandle(hdc)->Record(DrawOp::RoundRect);
  c.x = left;
  c.y = top;
  c.x2 = right;
  c.y2 = bottom;
  c.w = width;
  c.h = height;
  return TRUE;
}
