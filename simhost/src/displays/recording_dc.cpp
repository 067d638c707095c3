// The recording device context: every drawing call kept as a value with the colour and pen in force.
#include "simhost/recording_dc.h"

#include <cstdint>

namespace simhost {
namespace {

// The display's stock pen, and the handle SelectObject hands back for it.
constexpr Pen kStockPen{0, 1, RecordingDC::kDefaultPenColor};
const HGDIOBJ kStockPenHandle = reinterpret_cast<HGDIOBJ>(std::uintptr_t{0x7000000});

}  // namespace

RecordingDC::RecordingDC() { Begin(); }

void RecordingDC::Begin() {
  used_ = 0;
  textColor = kDefaultTextColor;
  selected = nullptr;
  selectedPen_ = kStockPen;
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
  c.pen = selectedPen_;
  c.object = nullptr;
  if (!c.text.empty()) c.text.clear();  // leaves the spare room of shape slots untouched
  return c;
}

std::vector<std::string> RecordingDC::Texts() const {
  std::vector<std::string> out;
  for (const DrawCall &c : Calls())
    if (c.op == DrawOp::Text) out.push_back(c.text);
  return out;
}

void RecordingDC::Title(const char *text) { Record(DrawOp::Title).text.assign(text ? text : ""); }

void RecordingDC::Text(int x, int y, const char *text, int count) {
  DrawCall &c = Record(DrawOp::Text);
  c.x = x;
  c.y = y;
  if (text && count > 0) c.text.assign(text, static_cast<std::size_t>(count));
}

COLORREF RecordingDC::SetTextColor(COLORREF color) {
  const COLORREF old = textColor;
  textColor = color;
  Record(DrawOp::SetTextColor);
  return old;
}

HGDIOBJ RecordingDC::Select(HGDIOBJ object, const Pen *pen) {
  // Only pens exist here; anything else (or the null stock pen) selects the stock pen.
  const HGDIOBJ old = selected;
  selected = pen ? object : nullptr;
  selectedPen_ = pen ? *pen : kStockPen;
  Record(DrawOp::SelectObject).object = object;
  return old ? old : kStockPenHandle;
}

void RecordingDC::MoveTo(int x, int y, LPPOINT oldPoint) {
  if (oldPoint) {
    oldPoint->x = posX;
    oldPoint->y = posY;
  }
  posX = x;
  posY = y;
  DrawCall &c = Record(DrawOp::MoveTo);
  c.x = x;
  c.y = y;
}

void RecordingDC::LineTo(int x, int y) {
  DrawCall &c = Record(DrawOp::LineTo);
  c.x = posX;
  c.y = posY;
  c.x2 = x;
  c.y2 = y;
  posX = x;
  posY = y;
}

void RecordingDC::Ellipse(int left, int top, int right, int bottom) {
  DrawCall &c = Record(DrawOp::Ellipse);
  c.x = left;
  c.y = top;
  c.x2 = right;
  c.y2 = bottom;
}

void RecordingDC::RoundRect(int left, int top, int right, int bottom, int width, int height) {
  DrawCall &c = Record(DrawOp::RoundRect);
  c.x = left;
  c.y = top;
  c.x2 = right;
  c.y2 = bottom;
  c.w = width;
  c.h = height;
}

}  // namespace simhost
