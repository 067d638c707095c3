// Redraws of the race, contestants and map pages on courses of 10 and 1,000 checkpoints, each
// against its floor: formatting and recording the same lines and shapes with values known in
// advance, through the same recording device context (the least any page can do that shows
// them). No floor walks the course: the race page's walk for the course length, which it makes
// because every value shown is recomputed at each redraw, is what the page costs beyond its floor
// on a long course. Also counts heap allocations per redraw (goal: none).
#include <benchmark/benchmark.h>

#include <cstdarg>
#include <cstdio>
#include <memory>
#include <vector>

#include "bench/bench_report.h"
#include "bench/bench_world.h"
#include "host/gdi.h"
#include "plugin/mfd/vantrel_mfd.h"
#include "tests/support/counting_new.h"

namespace {

using simhost::Sim;

constexpr COLORREF kGreen = 0x0000FF00;
constexpr COLORREF kWhite = 0x00FFFFFF;
constexpr COLORREF kRed = 0x000000FF;

struct Page {
  OBJHANDLE vessel = nullptr;
  simhost::Display *display = nullptr;
  RacerView *view = nullptr;
};

// A display of the focus vessel showing page `page`, the vessel racing on a course of n
// checkpoints and flying near its start gate.
Page OpenPage(int page, int n) {
  ClearRegistry();
  Sim &sim = Sim::Get();
  sim.Reset();
  InitPlugin(nullptr);
  Page p;
  p.vessel = vbench::Flyer("GL-01", -82.36, 23.01, 1700.0, 190.0);
  vbench::Flyer("GL-02", -82.30, 23.05, 1200.0, 150.0, 45.0);
  sim.world.SetFocus(p.vessel);
  sim.displays.OpenDisplay(p.vessel, MFD_LEFT, "Vantrel MFD");
  p.display = sim.displays.GetDisplay(p.vessel, MFD_LEFT);
  p.view = FindRacerView(p.vessel);
  vbench::StartRace(p.vessel, n);
  p.view->page = page;
  p.view->shownCheckpoint = n / 2;
  sim.displays.Redraw(*p.display);  // the context's storage grows to the page's size once
  return p;
}

void ClosePage() {
  Sim::Get().Reset();
  ExitPlugin(nullptr);
}

// The line writer of the pages, with the same buffer and the same call.
[[gnu::noinline]] void Line(HDC dc, int &y, int x, int advance, const char *format, ...) {
  char text[256];
  va_list args;
  va_start(args, format);
  const int n = std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  if (n >= 0) TextOutA(dc, x, y, text, n < 256 ? n : 255);
  y += advance;
}

// Values the floors print, opaque to the compiler.
struct Values {
  double v[8] = {12.34, 800.0, 1.5, 400.0, 260.0, 11.25, -3.0, 87.0};
  int count = 0;
  const char *name = "Gate 2";
  const char *path = "checkpoints/bench.chkpt";
};

Values &Opaque(int count) {
  static Values values;
  values.count = count;
  benchmark::DoNotOptimize(&values);
  return values;
}

void RacePageFloor(HDC dc, const Values &k, int lh, int cw) {
  int y = lh;
  SetTextColor(dc, kGreen);
  Line(dc, y, cw, lh, "status           :  Racing");
  Line(dc, y, cw, static_cast<int>(lh * 1.6), "Elapsed Time     :  %.2fs", k.v[0]);
  SetTextColor(dc, kWhite);
  Line(dc, y, cw, lh, "%s", k.name);
  SetTextColor(dc, kGreen);
  Line(dc, y, cw, lh, "Radius           :  %.2fm", k.v[1]);
  Line(dc, y, cw, lh, "Altitude         :  %.2fkm", k.v[2]);
  SetTextColor(dc, kGreen);
  y += lh;
  Line(dc, y, cw, lh, "Alt. Threshold   :  %.2fm", k.v[3]);
  Line(dc, y, cw, lh, "Max Pass Vel.    :  %.2fm/s", k.v[4]);
  Line(dc, y, cw, lh, "Distance         :  %.2fkm", k.v[5]);
  SetTextColor(dc, kWhite);
  Line(dc, y, cw, lh, "Bearing          :  %.2f (%.2f)", k.v[6], k.v[7]);
  y += lh;
  Line(dc, y, cw, lh, "%s", k.path);
  SetTextColor(dc, kGreen);
  Line(dc, y, cw, lh, "Checkpoint Count :  %d", k.count);
  Line(dc, y, cw, lh, "Total Distance   :  %.2f km", k.v[5]);
  Line(dc, y, cw, lh, "%s %.5f %.5f", k.name, k.v[6], k.v[7]);
  Line(dc, y, cw, lh, "Radius           :  %.2fm", k.v[1]);
  Line(dc, y, cw, lh, "Altitude         :  %.2fkm", k.v[2]);
  Line(dc, y, cw, lh, "Alt. Threshold   :  %.2fm", k.v[3]);
  Line(dc, y, cw, lh, "Distance         :  %.2fkm", k.v[5]);
}

void ContestantsPageFloor(MFD &mfd, HDC dc, const Values &k, int lh, int cw) {
  mfd.Title(dc, "Contestants Information Page");
  const int gap = static_cast<int>(1.5 * lh);
  int y = 2 * lh;
  for (int vessel = 0; vessel < 2; ++vessel) {
    SetTextColor(dc, kWhite);
    Line(dc, y, cw, lh, vessel == 0 ? "Target    : %s" : "Focus     : %s", k.name);
    SetTextColor(dc, kGreen);
    Line(dc, y, cw, lh, "Altitude  : %.2f km", k.v[2]);
    Line(dc, y, cw, lh, "Airspeed  : %.2f m/s", k.v[4]);
    Line(dc, y, cw, lh, "Heading   : %.2f \xB0", k.v[7]);
    Line(dc, y, cw, lh, "Accel.    : %.2f m/s (%.2f Gs)", k.v[6], k.v[2]);
    Line(dc, y, cw, gap, "v.Accel.  : %.2f m/s", k.v[6]);
  }
  Line(dc, y, cw, lh, "Rel. Alt. : %.2f km", k.v[2]);
  Line(dc, y, cw, lh, "Rel. Vel. : %.2f m/s", k.v[4]);
  Line(dc, y, cw, lh, "Rel. Head.: %.2f \xB0", k.v[6]);
  Line(dc, y, cw, lh, "Rel. Pos. : %.2f %.2f %.2f km", k.v[5], k.v[6], k.v[7]);
  Line(dc, y, cw, lh, "Distance  : %.2f km", k.v[5]);
}

struct Point {
  int x, y;
};

// Where the map page draws the checkpoints, taken from one of its redraws.
std::vector<Point> Circles(const simhost::RecordingDC &dc) {
  std::vector<Point> out;
  for (const simhost::DrawCall &c : dc.Calls())
    if (c.op == simhost::DrawOp::Ellipse) out.push_back({c.x + 5, c.y + 5});
  return out;
}

void MapPageFloor(HDC dc, const Values &k, const std::vector<Point> &circles, int w, int h, int lh) {
  const HPEN red = CreatePen(PS_SOLID, 1, kRed), green = CreatePen(PS_SOLID, 1, kGreen),
             yellow = CreatePen(PS_SOLID, 1, 0x00E0FFFF), blue = CreatePen(PS_SOLID, 1, 0x00FF0000),
             frame = CreatePen(PS_DASH, 1, kWhite), grey = CreatePen(PS_DASH, 1, 0x00B4B4B4);
  const HGDIOBJ previous = SelectObject(dc, frame);
  RoundRect(dc, 0, 0, w - 1, h - 1, 15, 15);
  int y = 10;
  SetTextColor(dc, kGreen);
  Line(dc, y, 10, lh, "Zoom      : %.2fx", k.v[2]);
  SetTextColor(dc, kRed);
  Line(dc, y, 10, lh, "Altitude  : %.2f/%.2f (~%.2f) Km", k.v[2], k.v[2], k.v[3]);
  SetTextColor(dc, kGreen);
  Line(dc, y, 10, lh, "Speed     : %.1f/%.1f m/s", k.v[4], k.v[4]);
  if (!circles.empty()) MoveToEx(dc, circles[0].x, circles[0].y, nullptr);
  for (std::size_t i = 0; i < circles.size(); ++i) {
    const Point p = circles[i];
    SelectObject(dc, i == 1 ? red : blue);
    Ellipse(dc, p.x - 5, p.y - 5, p.x + 5, p.y + 5);
    SelectObject(dc, grey);
    LineTo(dc, p.x, p.y);
  }
  const int cx = w / 2, cy = h / 2;
  SelectObject(dc, yellow);
  MoveToEx(dc, cx, cy, nullptr);
  LineTo(dc, cx, cy - 20);
  LineTo(dc, cx - 3, cy - 17);
  LineTo(dc, cx + 3, cy - 17);
  LineTo(dc, cx, cy - 20);
  MoveToEx(dc, cx - 5, cy, nullptr);
  LineTo(dc, cx + 5, cy);
  SelectObject(dc, previous);
  for (HPEN pen : {red, green, yellow, blue, frame, grey}) DeleteObject(pen);
}

// Heap allocations per redraw of each page (goal: none).
void BM_AllocationsPerRedraw(benchmark::State &state) {
  const Page p = OpenPage(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  const long long before = vtest::Allocations();
  for (auto _ : state) Sim::Get().displays.Redraw(*p.display);
  // Counted before the counters below are made: they allocate.
  const auto allocations = static_cast<double>(vtest::Allocations() - before);
  state.counters["allocs/redraw"] = benchmark::Counter(allocations, benchmark::Counter::kAvgIterations);
  ClosePage();
}
BENCHMARK(BM_AllocationsPerRedraw)->ArgsProduct({{0, 1, 2}, {10, 1000}})->Unit(benchmark::kMicrosecond);

// A page's redraws against its floor's, on an open display of a course of n checkpoints. Redraws
// are timed in runs of many, each floor run starting the context afresh as the host does.
template <typename Draw>
void AddPage(const char *family, int page, Draw draw) {
  for (const int n : {10, 1000}) {
    struct State {
      Page page;
      std::vector<Point> circles;
    };
    auto s = std::make_shared<State>();
    vbench::Figure f;
    f.family = family;
    f.unit = "checkpoint";
    f.size = n;
    f.floorDoes = "the same lines and shapes formatted and recorded, with values known in advance";
    f.setUp = [s, page, n] {
      s->page = OpenPage(page, n);
      s->circles = Circles(s->page.display->dc);
      return true;
    };
    constexpr int kRedraws = 100;
    f.batch = kRedraws;
    f.product = [s] {
      return vbench::Seconds([&] {
        for (int i = 0; i < kRedraws; ++i) Sim::Get().displays.Redraw(*s->page.display);
      });
    };
    f.floor = [s, draw, n] {
      simhost::Display &d = *s->page.display;
      const Values &values = Opaque(n);
      const int lh = static_cast<int>(d.height / 20), cw = static_cast<int>(d.width / 35);
      return vbench::Seconds([&] {
        for (int i = 0; i < kRedraws; ++i) {
          d.dc.Begin();
          draw(d, values, s->circles, lh, cw);
        }
      });
    };
    f.tearDown = ClosePage;
    vbench::Add(f);
  }
}

void AddPages() {
  AddPage("race page", 0, [](simhost::Display &d, const Values &k, const std::vector<Point> &, int lh, int cw) {
    RacePageFloor(d.dc.Handle(), k, lh, cw);
  });
  AddPage("contestants page", 1, [](simhost::Display &d, const Values &k, const std::vector<Point> &, int lh, int cw) {
    ContestantsPageFloor(*d.mfd, d.dc.Handle(), k, lh, cw);
  });
  AddPage("map page", 2, [](simhost::Display &d, const Values &k, const std::vector<Point> &circles, int lh, int) {
    MapPageFloor(d.dc.Handle(), k, circles, static_cast<int>(d.width), static_cast<int>(d.height), lh);
  });
}

}  // namespace

int main(int argc, char **argv) {
  const vbench::ScratchFolder folder;
  AddPages();
  return vbench::Main(argc, argv);
}
