// What the stand-in writes for people and tests: display renders (.trace and .svg) and the JSON
// world dump.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "simhost/displays.h"
#include "simhost/result.h"

namespace simhost {

class Sim;

// Windows-1252 text (as the modules draw it) as UTF-8; the degree sign 0xB0 becomes U+00B0. The
// five bytes the code page leaves undefined (0x81 0x8D 0x8F 0x90 0x9D) become the C1 control
// characters of the same value, as web browsers decode them, so distinct bytes stay distinct.
std::string Cp1252ToUtf8(std::string_view text);

// The display's last redraw, one line per drawing call (TITLE, TEXT, LINE, ELLIPSE, ROUNDRECT).
std::string TraceText(const Display &display);
// The same picture as SVG: black background, monospace text placed by its top-left corner.
std::string SvgText(const Display &display);
Result<> WriteTrace(const Display &display, const std::string &path);
Result<> WriteSvg(const Display &display, const std::string &path);

// {"time": t, "vessels": [...]}: every vessel with what class set-up gave it.
std::string WorldJson(const Sim &sim);
Result<> WriteWorldJson(const Sim &sim, const std::string &path);

// One display as a render took it, for the renders index.
struct RenderShot {
  double time = 0.0;  // simulation time [s]
  std::string tag, vessel;
  int side = MFD_LEFT;
  std::string stem;                    // the file name without .svg or .trace
  std::array<std::string, 12> labels;  // buttons 0-5 left, 6-11 right, as UTF-8; empty: none
};

// Redraws every open display now, so the pictures show this moment, then writes each as
// DIR/<tag>-<vessel>-<Left|Right>.svg and .trace; the paths written are appended to `written`,
// and each display with its button labels to `shots`. Vessel names become safe file names. A
// file that cannot be written does not stop the others; the first such is the problem.
Result<> WriteRenders(Sim &sim, const std::string &dir, const std::string &tag, std::vector<std::string> *written,
                      std::vector<RenderShot> *shots = nullptr);

// DIR/index.html: every render in time order, each vessel's two displays side by side, framed as
// the simulator frames an MFD, with the button labels beside their buttons. The pictures scale
// with the window. With `png`, each picture also links its .png.
std::string RenderIndexHtml(const std::vector<RenderShot> &shots, bool png);
Result<> WriteRenderIndex(const std::vector<RenderShot> &shots, const std::string &dir, bool png);
std::string RenderStem(const std::string &tag, const std::string &vessel, int side);

}  // namespace simhost
