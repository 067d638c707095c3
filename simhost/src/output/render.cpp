// Renders of a display's recorded redraw (.trace for tests and scripts, .svg for people) and the
// JSON dump of the world.
#include "simhost/render.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <utility>

#include "simhost/escape.h"
#include "writing.h"

namespace simhost {
namespace {

using output::AppendJsonString;
using output::AppendUtf8;
using output::CodePoint;
using output::WriteFile;

struct Hex {
  char text[8];
};

// COLORREF is 0x00BBGGRR.
Hex ColorHex(COLORREF color) {
  Hex h;
  std::snprintf(h.text, sizeof h.text, "#%02x%02x%02x", static_cast<unsigned>(color & 0xFF),
                static_cast<unsigned>((color >> 8) & 0xFF), static_cast<unsigned>((color >> 16) & 0xFF));
  return h;
}

// The trace knows two pen styles; every style but solid is drawn broken.
bool Dashed(const Pen &pen) { return pen.style != 0; }
const char *StyleName(const Pen &pen) { return Dashed(pen) ? "dash" : "solid"; }

// SVG coordinates: up to three decimals, no trailing zeros.
void AppendSvgNumber(std::string &out, double value) {
  if (!std::isfinite(value)) value = 0.0;
  char buf[48];
  int n = std::snprintf(buf, sizeof buf, "%.3f", value);
  if (n <= 0 || n >= static_cast<int>(sizeof buf)) {
    out += '0';
    return;
  }
  while (n > 0 && buf[n - 1] == '0') --n;
  if (n > 0 && buf[n - 1] == '.') --n;
  if (n == 2 && buf[0] == '-' && buf[1] == '0') {
    n = 1;
    buf[0] = '0';
  }
  out.append(buf, static_cast<std::size_t>(n));
}

void AppendAttr(std::string &out, const char *name, double value) {
  out += ' ';
  out += name;
  out += "=\"";
  AppendSvgNumber(out, value);
  out += '"';
}

void AppendAttr(std::string &out, const char *name, const char *value) {
  out += ' ';
  out += name;
  out += "=\"";
  out += value;
  out += '"';
}

// The instrument lays text out on a grid of W/35 columns and H/20 rows (whole pixels, as its own
// integer division gives them); the font is sized so that one character fills one column.
struct SvgLayout {
  static constexpr DWORD kDefaultSize = 256;    // a display that was never opened has no size
  static constexpr double kAdvancePerEm = 0.6;  // glyph advance of the usual monospace fonts
  static constexpr double kBaselinePerEm = 0.8;

  explicit SvgLayout(const Display &d)
      : width(d.width ? d.width : kDefaultSize),
        height(d.height ? d.height : kDefaultSize),
        // Whole pixels, as the instrument divides.
        column(width >= 35 ? static_cast<double>(width / 35) : width / 35.0),  // NOLINT(bugprone-integer-division)
        row(height >= 20 ? static_cast<double>(height / 20) : height / 20.0),  // NOLINT(bugprone-integer-division)
        fontSize(std::min(column / kAdvancePerEm, row)),
        baseline(fontSize * kBaselinePerEm) {}

  DWORD width, height;
  double column, row, fontSize, baseline;
};

constexpr const char *kBlack = "#000000";
constexpr const char *kTitleColor = "#ffffff";
constexpr double kDashOn = 6.0, kDashOff = 4.0;  // [px] per pixel of pen width

void AppendText(std::string &out, const SvgLayout &layout, double x, double y, const char *fill,
                std::string_view text) {
  if (text.empty()) return;
  // Preserved blanks keep the instrument's padded columns; browsers honour this only per element.
  out += "<text xml:space=\"preserve\"";
  AppendAttr(out, "x", x);
  AppendAttr(out, "y", y + layout.baseline);
  AppendAttr(out, "fill", fill);
  // Renderers that honour it keep the columns exact even with a font of another width.
  AppendAttr(out, "textLength", layout.column * static_cast<double>(text.size()));
  AppendAttr(out, "lengthAdjust", "spacing");
  out += '>';
  AppendMarkup(out, text, kSvgText);
  out += "</text>\n";
}

void AppendStroke(std::string &out, const Pen &pen) {
  const int width = std::max(pen.width, 1);
  AppendAttr(out, "stroke", ColorHex(pen.color).text);
  if (width != 1) AppendAttr(out, "stroke-width", width);
  if (Dashed(pen)) {
    out += " stroke-dasharray=\"";
    AppendSvgNumber(out, kDashOn * width);
    out += ' ';
    AppendSvgNumber(out, kDashOff * width);
    out += '"';
  }
}

// A box as the drawing calls give it (right and bottom just outside the outline), outlined through
// the centres of its edge pixels.
struct Box {
  Box(int l, int t, int r, int b)
      : left(std::min(l, r)), top(std::min(t, b)), right(std::max(l, r)), bottom(std::max(t, b)) {}
  double InnerWidth() const { return std::max(0.0, static_cast<double>(right) - left - 1.0); }
  double InnerHeight() const { return std::max(0.0, static_cast<double>(bottom) - top - 1.0); }
  int left, top, right, bottom;
};

void AppendEllipse(std::string &out, const DrawCall &c) {
  const Box box(c.x, c.y, c.x2, c.y2);
  out += "<ellipse";
  AppendAttr(out, "cx", box.left + 0.5 + box.InnerWidth() / 2);
  AppendAttr(out, "cy", box.top + 0.5 + box.InnerHeight() / 2);
  AppendAttr(out, "rx", box.InnerWidth() / 2);
  AppendAttr(out, "ry", box.InnerHeight() / 2);
  AppendAttr(out, "fill", kBlack);  // the display's brush
  AppendStroke(out, c.pen);
  out += "/>\n";
}

void AppendRoundRect(std::string &out, const DrawCall &c) {
  const Box box(c.x, c.y, c.x2, c.y2);
  out += "<rect";
  AppendAttr(out, "x", box.left + 0.5);
  AppendAttr(out, "y", box.top + 0.5);
  AppendAttr(out, "width", box.InnerWidth());
  AppendAttr(out, "height", box.InnerHeight());
  // The call gives the corner ellipse's width and height; SVG wants its radii.
  AppendAttr(out, "rx", std::max(0, c.w) / 2.0);
  AppendAttr(out, "ry", std::max(0, c.h) / 2.0);
  AppendAttr(out, "fill", kBlack);
  AppendStroke(out, c.pen);
  out += "/>\n";
}

void AppendLine(std::string &out, const DrawCall &c) {
  out += "<line";
  AppendAttr(out, "x1", c.x + 0.5);
  AppendAttr(out, "y1", c.y + 0.5);
  AppendAttr(out, "x2", c.x2 + 0.5);
  AppendAttr(out, "y2", c.y2 + 0.5);
  AppendStroke(out, c.pen);
  out += "/>\n";
}

}  // namespace

std::string Cp1252ToUtf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char ch : text) AppendUtf8(out, CodePoint(static_cast<unsigned char>(ch)));
  return out;
}

std::string TraceText(const Display &display) {
  std::string out;
  char buf[160];
  for (const DrawCall &c : display.dc.Calls()) {
    switch (c.op) {
      case DrawOp::Title:
        out += "TITLE ";
        AppendJsonString(out, c.text);
        break;
      case DrawOp::Text:
        std::snprintf(buf, sizeof buf, "TEXT %d %d %s ", c.x, c.y, ColorHex(c.textColor).text);
        out += buf;
        AppendJsonString(out, c.text);
        break;
      case DrawOp::LineTo:
        std::snprintf(buf, sizeof buf, "LINE %d %d %d %d %s %s", c.x, c.y, c.x2, c.y2, ColorHex(c.pen.color).text,
                      StyleName(c.pen));
        out += buf;
        break;
      case DrawOp::Ellipse:
        std::snprintf(buf, sizeof buf, "ELLIPSE %d %d %d %d %s %s", c.x, c.y, c.x2, c.y2, ColorHex(c.pen.color).text,
                      StyleName(c.pen));
        out += buf;
        break;
      case DrawOp::RoundRect:
        std::snprintf(buf, sizeof buf, "ROUNDRECT %d %d %d %d %d %d %s %s", c.x, c.y, c.x2, c.y2, c.w, c.h,
                      ColorHex(c.pen.color).text, StyleName(c.pen));
        out += buf;
        break;
      case DrawOp::SetTextColor:
      case DrawOp::SelectObject:
      case DrawOp::MoveTo:
        continue;  // state for the calls that follow, not drawing
    }
    out += '\n';
  }
  return out;
}

std::string SvgText(const Display &display) {
  const SvgLayout layout(display);
  std::string out;
  out += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\"";
  AppendAttr(out, "width", layout.width);
  AppendAttr(out, "height", layout.height);
  out += " viewBox=\"0 0 ";
  AppendSvgNumber(out, layout.width);
  out += ' ';
  AppendSvgNumber(out, layout.height);
  out += '"';
  out += " font-family=\"'DejaVu Sans Mono', 'Liberation Mono', 'Courier New', monospace\"";
  AppendAttr(out, "font-size", layout.fontSize);
  out += ">\n<rect";
  AppendAttr(out, "width", layout.width);
  AppendAttr(out, "height", layout.height);
  AppendAttr(out, "fill", kBlack);
  out += "/>\n";
  for (const DrawCall &c : display.dc.Calls()) {
    switch (c.op) {
      case DrawOp::Title:
        AppendText(out, layout, layout.column, 0.0, kTitleColor, c.text);
        break;
      case DrawOp::Text:
        AppendText(out, layout, c.x, c.y, ColorHex(c.textColor).text, c.text);
        break;
      case DrawOp::LineTo:
        AppendLine(out, c);
        break;
      case DrawOp::Ellipse:
        AppendEllipse(out, c);
        break;
      case DrawOp::RoundRect:
        AppendRoundRect(out, c);
        break;
      case DrawOp::SetTextColor:
      case DrawOp::SelectObject:
      case DrawOp::MoveTo:
        break;
    }
  }
  out += "</svg>\n";
  return out;
}

Result<> WriteTrace(const Display &display, const std::string &path) {
  return output::Written(path, TraceText(display));
}

Result<> WriteSvg(const Display &display, const std::string &path) { return output::Written(path, SvgText(display)); }

}  // namespace simhost
