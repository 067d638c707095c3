// The renders index: a page that shows a run's renders as the pilot saw them, each display in the
// frame the simulator draws around an MFD, buttons down both sides and the bottom row below.
#include <cstdio>
#include <string_view>

#include "simhost/escape.h"
#include "simhost/render.h"
#include "writing.h"

namespace simhost {
namespace {

// A file name as a relative URL: everything but the unreserved characters percent-encoded.
void AppendUrl(std::string &out, std::string_view name) {
  static const char hex[] = "0123456789ABCDEF";
  // The loop variable is unsigned so that c >> 4 stays within 0 to 15 as an index into hex; a
  // negative char would index before the table. A space (0x20) becomes %20, and a slash is encoded
  // too, so the name stays a single path segment.
  for (unsigned char c : name) {
    const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                       c == '_' || c == '.' || c == '~';
    if (plain) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
}

// The class names must match those written by AppendButton, AppendDisplay and AppendClosedDisplay.
// Two frames of 48% and the 2% gap fill 98% of a row, so a pair fits side by side. Inside a frame
// the two 14% columns and two 2% gaps leave 68% for the screen. The markup puts the key before its
// label; row-reverse on the right side keeps the key at the outer edge there as well.
constexpr const char *kStyle = R"(
body { background: #1c1c1c; color: #ddd; font-family: sans-serif; margin: 1em 2%; }
h1 { font-size: 1.4em; }
h2 { font-size: 1.1em; margin: 1.6em 0 0.3em; border-bottom: 1px solid #555; }
h3 { font-size: 1em; margin: 0.8em 0 0.3em; color: #aaa; }
.pair { display: flex; flex-wrap: wrap; gap: 2%; align-items: flex-start; }
.mfd { flex: 0 1 48%; min-width: 0; max-width: 48%; box-sizing: border-box; margin: 0 0 1em;
       background: #4a4a48; border: 2px solid #2b2b2a; border-radius: 1.2em; padding: 2.5%; }
.frame { display: grid; grid-template-columns: 14% minmax(0, 1fr) 14%; column-gap: 2%; }
.screen img { display: block; width: 100%; height: auto; border: 2px solid #111; box-sizing: border-box; }
.off { width: 100%; aspect-ratio: 1; background: #050505; border: 2px solid #111; box-sizing: border-box; }
.side { display: flex; flex-direction: column; justify-content: space-around; min-width: 0; }
.left { align-items: flex-end; }
.right { align-items: flex-start; }
.btn { display: flex; align-items: center; gap: 0.3em; max-width: 100%; }
.right .btn { flex-direction: row-reverse; }
.key { flex: none; width: 1.3em; height: 0.9em; border-radius: 0.25em; background: #8a8a86;
       border: 1px solid #222; }
.label { font-family: monospace; font-size: clamp(7px, 1.1vw, 15px); color: #e8e8e0; overflow: hidden;
         white-space: nowrap; text-overflow: clip; min-width: 0; }
.bottom { display: flex; justify-content: center; gap: 10%; margin-top: 3%; }
.bottom .btn { flex-direction: column; }
.bottom .key { width: 2.2em; }
figcaption { margin-top: 0.6em; font-size: 0.85em; color: #bbb; overflow-wrap: anywhere; }
a { color: #9cf; }
@media (max-width: 640px) { .mfd { flex-basis: 100%; max-width: 100%; } }
)";

// An empty label still yields a key and an empty span, so each side keeps its six evenly spaced
// buttons. WriteRenders has already turned the labels into UTF-8, hence a different policy from
// the one used for vessel names and tags.
void AppendButton(std::string &out, const std::string &label) {
  out += "<div class=\"btn\"><span class=\"key\"></span><span class=\"label\">";
  AppendMarkup(out, label, kIndexText);
  out += "</span></div>";
}

// Buttons 0 to 5 go down the left side and 6 to 11 down the right. The links add the extensions to
// the stem, so they must agree with the names WriteRenders gives its files. The png link depends
// on the flag alone; the disk is not looked at.
void AppendDisplay(std::string &out, const RenderShot &s, bool png) {
  out += "<figure class=\"mfd\"><div class=\"frame\"><div class=\"side left\">";
  for (int bt = 0; bt < 6; ++bt) AppendButton(out, s.labels[bt]);
  out += "</div><div class=\"screen\"><img src=\"";
  AppendUrl(out, s.stem + ".svg");
  out += "\" width=\"256\" height=\"256\" alt=\"";
  AppendMarkup(out, s.vessel, kIndexText1252);
  out += std::string(" ") + SideName(s.side) + " display\"></div><div class=\"side right\">";
  for (int bt = 6; bt < 12; ++bt) AppendButton(out, s.labels[bt]);
  out += "</div></div><div class=\"bottom\">";
  for (const char *b : {"PWR", "SEL", "MNU"}) AppendButton(out, b);
  out += "</div><figcaption>";
  out += SideName(s.side);
  out += ": <a href=\"";
  AppendUrl(out, s.stem + ".svg");
  out += "\">svg</a> <a href=\"";
  AppendUrl(out, s.stem + ".trace");
  out += "\">trace</a>";
  if (png) {
    out += " <a href=\"";
    AppendUrl(out, s.stem + ".png");
    out += "\">png</a>";
  }
  out += "</figcaption></figure>\n";
}

// A display with nothing open: the frame with a dark screen and no labels.
void AppendClosedDisplay(std::string &out, int side) {
  // Same nesting as in AppendDisplay, so a closed display takes up the same place in its pair as
  // an open one.
  out += "<figure class=\"mfd\"><div class=\"frame\"><div class=\"side left\">";
  for (int bt = 0; bt < 6; ++bt) AppendButton(out, "");
  out += "</div><div class=\"screen\"><div class=\"off\"></div></div><div class=\"side right\">";
  for (int bt = 6; bt < 12; ++bt) AppendButton(out, "");
  out += "</div></div><div class=\"bottom\">";
  for (const char *b : {"PWR", "SEL", "MNU"}) AppendButton(out, b);
  out += std::string("</div><figcaption>") + SideName(side) + ": nothing open</figcaption></figure>\n";
}

}  // namespace

// Groups the shots in nested passes: runs of equal time and tag become sections, runs of one
// vessel within them become pairs, and each pair has a left and a right place. Only neighbours are
// compared and nothing is sorted, so shots of one render, and of one vessel within it, must be
// adjacent.
std::string RenderIndexHtml(const std::vector<RenderShot> &shots, bool png) {
  std::string out;
  out += "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">\n";
  out += "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>Renders</title>\n<style>";
  out += kStyle;
  out += "</style></head>\n<body>\n<h1>Renders</h1>\n";
  if (shots.empty()) out += "<p>No display was open at any render.</p>\n";
  // Renders come in the order they were taken, which is time order; one section per render.
  for (std::size_t i = 0; i < shots.size();) {
    // end finishes one past the last shot of this render. Times are compared as stored, not as
    // printed: 1.001 and 1.004 both show as "1.00 s" yet get separate sections.
    std::size_t end = i;
    while (end < shots.size() && shots[end].time == shots[i].time && shots[end].tag == shots[i].tag) ++end;
    char when[64];
    std::snprintf(when, sizeof when, "%.2f s", shots[i].time);
    out += "<section><h2>";
    AppendMarkup(out, shots[i].tag, kIndexText1252);
    out += std::string(" &middot; ") + when + "</h2>\n";
    // Each vessel's displays side by side, in the order the world lists the vessels.
    for (std::size_t j = i; j < end; ++j) {
      // Only the first shot of a vessel's run writes the heading and the pair. With A left, A
      // right, B left, the second is skipped and the third starts B. The j > i test keeps the
      // comparison inside this section, so a vessel that also ended the previous render gets its
      // heading again.
      if (j > i && shots[j].vessel == shots[j - 1].vessel) continue;
      out += "<h3>";
      AppendMarkup(out, shots[j].vessel, kIndexText1252);
      out += "</h3>\n<div class=\"pair\">\n";
      // Both sides are always written, left first, whatever order the shots have; a side without a
      // shot gets the closed frame.
      for (int side : {MFD_LEFT, MFD_RIGHT}) {
        const RenderShot *shot = nullptr;
        for (std::size_t k = j; k < end && shots[k].vessel == shots[j].vessel; ++k)
          if (shots[k].side == side) shot = &shots[k];
        if (shot) {
          AppendDisplay(out, *shot, png);
        } else {
          AppendClosedDisplay(out, side);
        }
      }
      out += "</div>\n";
    }
    out += "</section>\n";
    i = end;
  }
  out += "</body></html>\n";
  return out;
}

// dir must be the folder that holds the renders, because the links in the page are bare file
// names.
Result<> WriteRenderIndex(const std::vector<RenderShot> &shots, const std::string &dir, bool png) {
  return output::Written(dir + "/index.html", RenderIndexHtml(shots, png));
}

}  // namespace simhost
