// A device context that records every drawing call as a value, with the colour and pen in force.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <vector>

#include "host/windows_types.h"

namespace simhost {

struct Pen {
  int style = 0;  // 0 solid, 1 dashed
  int width = 1;
  COLORREF color = 0;
};

enum class DrawOp {
  Title,         // text
  Text,          // x, y, text
  SetTextColor,  // color
  SelectObject,  // object
  MoveTo,        // x, y
  LineTo,        // from x, y (the position before the call) to x2, y2
  Ellipse,       // x, y, x2, y2
  RoundRect,     // x, y, x2, y2, w, h
};

struct DrawCall {
  DrawOp op = DrawOp::Text;
  int x = 0, y = 0, x2 = 0, y2 = 0, w = 0, h = 0;
  COLORREF textColor = 0;  // in force after the call
  Pen pen;                 // in force at the call
  HGDIOBJ object = nullptr;
  std::string text;  // 8-bit text as drawn (Windows-1252)
};

class RecordingDC {
 public:
  static constexpr COLORREF kDisplayGreen = 0x0000FF00;
  static constexpr COLORREF kDefaultTextColor = kDisplayGreen;
  static constexpr COLORREF kDefaultPenColor = kDisplayGreen;

  RecordingDC();

  // Starts a redraw: no calls, the display's default colour and pen, position (0, 0).
  void Begin();
  HDC Handle() { return reinterpret_cast<HDC>(this); }
  static RecordingDC *FromHandle(HDC hdc) { return reinterpret_cast<RecordingDC *>(hdc); }

  std::span<const DrawCall> Calls() const { return {calls_.data(), used_}; }
  // The text of every Text call, in order.
  std::vector<std::string> Texts() const;

  COLORREF textColor = kDefaultTextColor;
  HGDIOBJ selected = nullptr;  // null: the display's stock pen
  int posX = 0, posY = 0;

  // The drawing calls. Select takes the pen the handle names (null: the stock pen).
  void Title(const char *text);
  void Text(int x, int y, const char *text, int count);
  COLORREF SetTextColor(COLORREF color);
  HGDIOBJ Select(HGDIOBJ object, const Pen *pen);
  void MoveTo(int x, int y, LPPOINT oldPoint);
  void LineTo(int x, int y);
  void Ellipse(int left, int top, int right, int bottom);
  void RoundRect(int left, int top, int right, int bottom, int width, int height);

 private:
  DrawCall &Record(DrawOp op);

  Pen selectedPen_;              // what `selected` names, taken when it was selected
  std::vector<DrawCall> calls_;  // reused between redraws so a steady redraw allocates nothing
  std::size_t used_ = 0;
};

}  // namespace simhost
