// Page 2: a heading-up map of the course around the vessel.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "host/orbiter_sdk.h"
#include "plugin/geo/geodesy.h"
#include "plugin/mfd/page_colours.h"
#include "plugin/mfd/vantrel_mfd.h"

namespace {

constexpr int kTextX = 10;        // [px]
constexpr int kTextY = 10;        // [px]
constexpr int kCircleRadius = 5;  // [px]
constexpr int kFrameCorner = 15;  // [px]
// A course whose checkpoints all lie at one spot has no extent; it is drawn as if it spanned
// this much, about 64 km on Earth across the smaller side at zoom 1 [rad].
constexpr double kPointCourseExtent = 0.01;
// An unbounded scale reaches infinity; capped here, every distance stays finite [px/rad].
constexpr double kMaxScale = 1e300;
// Turned distances up to this are drawn exactly where the projection puts them: with the centre
// and the circle's 5 pixels added they still fit the drawing interface's int coordinates [px].
constexpr double kDrawBound = 1073741824.0;  // 2^30
// Turned distances are held to this, so that differences between two of them stay finite [px].
constexpr double kFiniteBound = 1e300;

// A point's distance from the display's centre, east and north turned so that the heading points
// up [px].
struct Turned {
  double x = 0.0, y = 0.0;
  bool Fits() const { return std::fabs(x) <= kDrawBound && std::fabs(y) <= kDrawBound; }
};

struct Pens {
  HPEN red, green, lightYellow, blue, whiteDashed, greyDashed;
};

struct Focus {
  double lon = 0.0, lat = 0.0;  // [rad]
  double heading = 0.0;         // [rad]
  double altitude = 0.0;        // [m]
  double airspeed = 0.0;        // [m/s]
};

struct Pixel {
  int x = 0, y = 0;
  bool operator==(const Pixel &) const = default;
};

// Heading-up projection about the display's centre.
class Projection {
 public:
  Projection(const Focus &f, double scale, int cx, int cy)
      : lon_(f.lon),
        lat_(f.lat),
        scale_(scale),
        cos_(std::cos(-f.heading)),
        sin_(std::sin(-f.heading)),
        cx_(cx),
        cy_(cy) {}

  Turned Turn(double lon, double lat) const {
    double dx = (lon - lon_) * scale_;
    double dy = (lat - lat_) * scale_;
    NanToZero(dx);
    NanToZero(dy);
    Turned t{dx * cos_ + dy * sin_, dy * cos_ - dx * sin_};
    // Infinities (from infinite positions) and NaN from them count as far or as no distance.
    NanToZero(t.x);
    NanToZero(t.y);
    t.x = std::clamp(t.x, -kFiniteBound, kFiniteBound);
    t.y = std::clamp(t.y, -kFiniteBound, kFiniteBound);
    return t;
  }

  // A turned distance inside the drawing bound as a pixel, cut toward zero.
  Pixel ToPixel(const Turned &t) const { return {cx_ + static_cast<int>(t.x), cy_ - static_cast<int>(t.y)}; }

  // Where a point's circle goes: where it lies, or for a far point on the bound in its direction
  // from the centre, far off the display.
  Pixel Anchor(Turned t) const {
    const double reach = std::max(std::fabs(t.x), std::fabs(t.y));
    if (reach > kDrawBound) {
      t.x = t.x / reach * kDrawBound;
      t.y = t.y / reach * kDrawBound;
    }
    return ToPixel(t);
  }

 private:
  // A position or scale that is not a number counts as no distance.
  static void NanToZero(double &d) {
    if (std::isnan(d)) d = 0.0;
  }

  double lon_, lat_, scale_, cos_, sin_;  // scale_ [px/rad]
  int cx_, cy_;
};

// The part of the segment a-b inside the drawing bound, if any (Liang-Barsky): both ends stay on
// the segment's line, so what shows on the display is where the projection puts it.
bool ClipToBound(Turned &a, Turned &b) {
  const double dx = b.x - a.x, dy = b.y - a.y;
  double enter = 0.0, leave = 1.0;
  const double p[4] = {-dx, dx, -dy, dy};
  const double q[4] = {a.x + kDrawBound, kDrawBound - a.x, a.y + kDrawBound, kDrawBound - a.y};
  for (int i = 0; i < 4; ++i) {
    if (p[i] == 0.0) {
      if (q[i] < 0.0) return false;
      continue;
    }
    const double t = q[i] / p[i];
    if (p[i] < 0.0) {
      enter = std::max(enter, t);
    } else {
      leave = std::min(leave, t);
    }
  }
  if (enter > leave) return false;
  const Turned from = a;
  const auto at = [&](double t) {
    return Turned{std::clamp(from.x + t * dx, -kDrawBound, kDrawBound),
                  std::clamp(from.y + t * dy, -kDrawBound, kDrawBound)};
  };
  if (enter > 0.0) a = at(enter);
  if (leave < 1.0) b = at(leave);
  return true;
}

// Pixels per radian: the larger angular span of the course fills the smaller display side.
double MapScale(const RaceState &race, const Focus &f, double side, double zoom) {
  double minX = 1e100, maxX = -1e100, minY = 1e100, maxY = -1e100;
  const int n = static_cast<int>(race.checkpoints.size());
  for (int i = 0; i < n; ++i) {
    double lon = 0.0, lat = 0.0;
    GetCheckpointPosRad(race, i, lon, lat);
    const double dx = lon - f.lon, dy = lat - f.lat;
    minX = std::min(minX, dx);
    maxX = std::max(maxX, dx);
    minY = std::min(minY, dy);
    maxY = std::max(maxY, dy);
  }
  const double extent = std::max(std::fabs(maxX - minX), std::fabs(maxY - minY));
  return std::min(side / (extent != 0.0 ? extent : kPointCourseExtent) * zoom, kMaxScale);
}

}  // namespace

void VantrelMFD::DrawMapPage(HDC hDC) {
  const RaceState &race = *view->race;
  const int lineAdvance = static_cast<int>(lineHeight);
  if (std::strcmp(race.trackPath, "none") == 0) {
    int y = kTextY;
    PrintLine(hDC, y, static_cast<int>(8 * columnWidth), lineAdvance, "Load a checkpoint");
    return;
  }

  const Pens pens{CreatePen(PS_SOLID, 1, kRed),  CreatePen(PS_SOLID, 1, kGreen), CreatePen(PS_SOLID, 1, kLightYellow),
                  CreatePen(PS_SOLID, 1, kBlue), CreatePen(PS_DASH, 1, kWhite),  CreatePen(PS_DASH, 1, kGrey)};
  const HGDIOBJ previousPen = SelectObject(hDC, pens.whiteDashed);
  RoundRect(hDC, 0, 0, static_cast<int>(width) - 1, static_cast<int>(height) - 1, kFrameCorner, kFrameCorner);

  // Without a focus vessel there is nothing to centre on: text with zeros, no course, no symbol.
  Focus f;
  const VESSEL *focus = oapiGetFocusInterface();
  if (focus) {
    const OBJHANDLE handle = focus->GetHandle();
    double radius = 0.0;
    oapiGetEquPos(handle, &f.lon, &f.lat, &radius);
    oapiGetHeading(handle, &f.heading);
    f.altitude = focus->GetAltitude();
    f.airspeed = focus->GetAirspeed();
  }
  const double band = GetCurrentAltThreshold(race);    // half the altitude band [m]
  const double targetAltitude = GetCurrentAlt(race);   // [m]
  const double speedLimit = GetCurrentMaxSpeed(race);  // [m/s]
  const double zoom = view->mapZoom;
  const int cx = static_cast<int>(width / 2);
  const int cy = static_cast<int>(height / 2);
  const double scale = MapScale(race, f, static_cast<double>(std::min(width, height)), zoom);

  int y = kTextY;
  SetTextColor(hDC, kGreen);
  PrintLine(hDC, y, kTextX, lineAdvance, "Zoom      : %.2fx", zoom);
  SetTextColor(hDC, std::fabs(f.altitude - targetAltitude) > band ? kRed : kGreen);
  PrintLine(hDC, y, kTextX, lineAdvance, "Altitude  : %.2f/%.2f (~%.2f) Km", f.altitude / kMetresPerKm,
            targetAltitude / kMetresPerKm, band / kMetresPerKm);
  SetTextColor(hDC, f.airspeed > speedLimit ? kRed : kGreen);
  PrintLine(hDC, y, kTextX, lineAdvance, "Speed     : %.1f/%.1f m/s", f.airspeed, speedLimit);

  if (focus) {
    const Projection project(f, scale, cx, cy);
    // The circle boundaries are strict, unlike the text's: on the limit the circle is red.
    const HPEN nextPen =
        std::fabs(f.altitude - targetAltitude) < band && f.airspeed < speedLimit ? pens.green : pens.red;
    // An empty course starts from what index 0 yields; with no checkpoint nothing is drawn.
    double lon = 0.0, lat = 0.0;
    GetCheckpointPosRad(race, 0, lon, lat);
    Turned previous = project.Turn(lon, lat);
    Pixel pen = project.Anchor(previous);  // where the drawing interface's current position is
    MoveToEx(hDC, pen.x, pen.y, nullptr);
    const int n = static_cast<int>(race.checkpoints.size());
    for (int i = 0; i < n; ++i) {
      GetCheckpointPosRad(race, i, lon, lat);
      const Turned point = project.Turn(lon, lat);
      const Pixel centre = project.Anchor(point);
      SelectObject(hDC, i == race.nextCheckpoint ? nextPen : pens.blue);
      Ellipse(hDC, centre.x - kCircleRadius, centre.y - kCircleRadius, centre.x + kCircleRadius,
              centre.y + kCircleRadius);
      SelectObject(hDC, pens.greyDashed);
      if (i == 0 || (previous.Fits() && point.Fits())) {
        LineTo(hDC, centre.x, centre.y);
        pen = centre;
      } else {
        // A leg with a far end: only its part inside the bound, on the leg's own line.
        Turned from = previous, to = point;
        if (ClipToBound(from, to)) {
          const Pixel start = project.ToPixel(from), end = project.ToPixel(to);
          if (!(start == pen)) MoveToEx(hDC, start.x, start.y, nullptr);
          LineTo(hDC, end.x, end.y);
          pen = end;
        }
      }
      previous = point;
    }

    // The vessel: a stem pointing up with a closed arrowhead, and a crossbar through the centre.
    SelectObject(hDC, pens.lightYellow);
    MoveToEx(hDC, cx, cy, nullptr);
    LineTo(hDC, cx, cy - 20);
    LineTo(hDC, cx - 3, cy - 17);
    LineTo(hDC, cx + 3, cy - 17);
    LineTo(hDC, cx, cy - 20);
    MoveToEx(hDC, cx - 5, cy, nullptr);
    LineTo(hDC, cx + 5, cy);
  }

  SelectObject(hDC, previousPen);
  for (HPEN pen : {pens.red, pens.green, pens.lightYellow, pens.blue, pens.whiteDashed, pens.greyDashed})
    DeleteObject(pen);
}
