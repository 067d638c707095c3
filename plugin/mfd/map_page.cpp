// Page 2: a heading-up map of the course around the vessel.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "host/orbiter_sdk.h"
#include "plugin/geo/geodesy.h"
#include "plugin/mfd/vantrel_mfd.h"

namespace {

constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kGreen = RGB(0, 255, 0);
constexpr COLORREF kLightYellow = RGB(255, 255, 224);
constexpr COLORREF kBlue = RGB(0, 0, 255);
constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kGrey = RGB(180, 180, 180);

constexpr int kTextX = 10;        // [px]
constexpr int kTextY = 10;        // [px]
constexpr int kCircleRadius = 5;  // [px]
constexpr int kFrameCorner = 15;  // [px]
constexpr double kMetresPerKm = 1000.0;
// A course whose checkpoints all lie at one spot has no extent; it is drawn as if it spanned
// this much, about 64 km on Earth across the smaller side at zoom 1 [rad].
constexpr double kPointCourseExtent = 0.01;
// An unbounded zoom reaches infinity; capped here, every distance stays finite and keeps its
// direction, and nothing on the display changes [px/rad].
constexpr double kMaxScale = 1e300;
// Turned distances beyond this are pulled back along their direction from the centre: far points
// stay far off the display, their legs keep their direction, and every coordinate (with the
// circle's 5 pixels) stays well inside what the drawing interface takes [px].
constexpr double kFarLimit = 16777216.0;

struct Pens {
  HPEN red, green, lightYellow, blue, whiteDashed, greyDashed;
};

struct Focus {
  double lon = 0.0, lat = 0.0;  // [rad]
  double heading = 0.0;         // [rad]
  double altitude = 0.0;        // [m]
  double airspeed = 0.0;        // [m/s]
};

// Heading-up projection about the display's centre.
class Projection {
 public:
  Projection(const Focus &f, double scale, int cx, int cy)
      : lon_(f.lon), lat_(f.lat), k_(scale), cos_(std::cos(-f.heading)), sin_(std::sin(-f.heading)), cx_(cx), cy_(cy) {}

  void operator()(double lon, double lat, int &x, int &y) const {
    double dx = (lon - lon_) * k_;
    double dy = (lat - lat_) * k_;
    NanToZero(dx);
    NanToZero(dy);
    double tx = dx * cos_ + dy * sin_;
    double ty = dy * cos_ - dx * sin_;
    Limit(tx, ty);
    x = cx_ + static_cast<int>(tx);  // cut toward zero
    y = cy_ - static_cast<int>(ty);
  }

 private:
  // A position or scale that is not a number counts as no distance.
  static void NanToZero(double &d) {
    if (std::isnan(d)) d = 0.0;
  }

  // Infinities (from infinite positions) and far points are pulled back to kFarLimit.
  static void Limit(double &tx, double &ty) {
    NanToZero(tx);
    NanToZero(ty);
    if (std::isinf(tx) || std::isinf(ty)) {
      tx = std::isinf(tx) ? std::copysign(kFarLimit, tx) : 0.0;
      ty = std::isinf(ty) ? std::copysign(kFarLimit, ty) : 0.0;
    }
    const double reach = std::max(std::fabs(tx), std::fabs(ty));
    if (reach > kFarLimit) {
      tx = tx / reach * kFarLimit;
      ty = ty / reach * kFarLimit;
    }
  }

  double lon_, lat_, k_, cos_, sin_;
  int cx_, cy_;
};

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
  const double t = GetCurrentAltThreshold(race);
  const double c = GetCurrentAlt(race);
  const double m = GetCurrentMaxSpeed(race);
  const double z = view->mapZoom;
  const int cx = static_cast<int>(width / 2);
  const int cy = static_cast<int>(height / 2);
  const double k = MapScale(race, f, static_cast<double>(std::min(width, height)), z);

  int y = kTextY;
  SetTextColor(hDC, kGreen);
  PrintLine(hDC, y, kTextX, lineAdvance, "Zoom      : %.2fx", z);
  SetTextColor(hDC, std::fabs(f.altitude - c) > t ? kRed : kGreen);
  PrintLine(hDC, y, kTextX, lineAdvance, "Altitude  : %.2f/%.2f (~%.2f) Km", f.altitude / kMetresPerKm,
            c / kMetresPerKm, t / kMetresPerKm);
  SetTextColor(hDC, f.airspeed > m ? kRed : kGreen);
  PrintLine(hDC, y, kTextX, lineAdvance, "Speed     : %.1f/%.1f m/s", f.airspeed, m);

  if (focus) {
    const Projection project(f, k, cx, cy);
    // The circle boundaries are strict, unlike the text's: on the limit the circle is red.
    const HPEN nextPen = std::fabs(f.altitude - c) < t && f.airspeed < m ? pens.green : pens.red;
    // An empty course starts from what index 0 yields; with no checkpoint nothing is drawn.
    int x = 0, py = 0;
    double lon = 0.0, lat = 0.0;
    GetCheckpointPosRad(race, 0, lon, lat);
    project(lon, lat, x, py);
    MoveToEx(hDC, x, py, nullptr);
    const int n = static_cast<int>(race.checkpoints.size());
    for (int i = 0; i < n; ++i) {
      GetCheckpointPosRad(race, i, lon, lat);
      project(lon, lat, x, py);
      SelectObject(hDC, i == race.nextCheckpoint ? nextPen : pens.blue);
      Ellipse(hDC, x - kCircleRadius, py - kCircleRadius, x + kCircleRadius, py + kCircleRadius);
      SelectObject(hDC, pens.greyDashed);
      LineTo(hDC, x, py);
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
