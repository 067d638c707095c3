// Page 1: the own vessel compared with a target vessel.
#include <cmath>
#include <cstdint>

#include "plugin/geo/geodesy.h"
#include "plugin/mfd/page_colours.h"
#include "plugin/mfd/vantrel_mfd.h"

namespace {

constexpr double kStandardGravity = 9.81;  // [m/s^2], one G

// What the page shows of one vessel.
struct Flight {
  const char *name;
  double altitude;       // [m]
  double airspeed;       // [m/s]
  double heading;        // [deg]
  double forwardAccel;   // [m/s^2]
  double verticalAccel;  // [m/s^2], from every force but gravity
};

Flight ReadFlight(const VESSEL &v) {
  Flight f;
  const char *name = v.GetName();
  f.name = name ? name : "";
  f.altitude = v.GetAltitude();
  f.airspeed = v.GetAirspeed();
  double heading = 0.0;  // stays 0 when the host gives none
  oapiGetHeading(v.GetHandle(), &heading);
  f.heading = heading * kDegPerRad;
  VECTOR3 force{}, weight{};
  v.GetForceVector(force);
  v.GetWeightVector(weight);
  // A vessel without mass has no acceleration to show: it reads as 0 rather than inf or nan.
  const double mass = v.GetMass();
  f.forwardAccel = mass == 0.0 ? 0.0 : (force.z - weight.z) / mass;
  f.verticalAccel = mass == 0.0 ? 0.0 : (force.y - weight.y) / mass;
  return f;
}

// The name row in white under its label, then the vessel's values in green; the gap follows them.
void PrintFlight(const VantrelMFD &mfd, HDC hDC, int &y, int x, int lh, int gap, const char *nameFormat,
                 const Flight &f) {
  SetTextColor(hDC, kWhite);
  mfd.PrintLine(hDC, y, x, lh, nameFormat, f.name);
  SetTextColor(hDC, kGreen);
  mfd.PrintLine(hDC, y, x, lh, "Altitude  : %.2f km", f.altitude / kMetresPerKm);
  mfd.PrintLine(hDC, y, x, lh, "Airspeed  : %.2f m/s", f.airspeed);
  mfd.PrintLine(hDC, y, x, lh, "Heading   : %.2f \xB0", f.heading);
  mfd.PrintLine(hDC, y, x, lh, "Accel.    : %.2f m/s (%.2f Gs)", f.forwardAccel, f.verticalAccel / kStandardGravity);
  mfd.PrintLine(hDC, y, x, gap, "v.Accel.  : %.2f m/s", f.verticalAccel);
}

}  // namespace

void VantrelMFD::DrawContestantsPage(HDC hDC) {
  Title(hDC, "Contestants Information Page");

  OBJHANDLE targetHandle = oapiGetVesselByIndex(view->targetIndex);
  if (!oapiIsVessel(targetHandle)) {
    // The list shrank under the index: move on like TG+, the next redraw shows that vessel.
    const std::uint32_t next = static_cast<std::uint32_t>(view->targetIndex) + 1u;
    view->targetIndex = next < oapiGetVesselCount() ? static_cast<int>(next) : 0;
    return;
  }
  const VESSEL *target = oapiGetVesselInterface(targetHandle);
  const VESSEL *own = oapiGetVesselInterface(view->race->vessel);
  // A vessel without an interface yet is still a vessel: keep the index and show the title only.
  if (!target || !own) return;

  const Flight t = ReadFlight(*target);
  const Flight o = ReadFlight(*own);
  VECTOR3 rel{};  // own position relative to the target [m]
  own->GetRelativePos(targetHandle, rel);
  const double distance = std::sqrt(rel.x * rel.x + rel.y * rel.y + rel.z * rel.z) / kMetresPerKm;

  const int x = static_cast<int>(columnWidth);
  const int lh = static_cast<int>(lineHeight);
  const int gap = static_cast<int>(1.5 * lh);
  int y = 2 * lh;

  PrintFlight(*this, hDC, y, x, lh, gap, "Target    : %s", t);
  PrintFlight(*this, hDC, y, x, lh, gap, "Focus     : %s", o);

  PrintLine(hDC, y, x, lh, "Rel. Alt. : %.2f km", (o.altitude - t.altitude) / kMetresPerKm);
  PrintLine(hDC, y, x, lh, "Rel. Vel. : %.2f m/s", o.airspeed - t.airspeed);
  PrintLine(hDC, y, x, lh, "Rel. Head.: %.2f \xB0", o.heading - t.heading);
  PrintLine(hDC, y, x, lh, "Rel. Pos. : %.2f %.2f %.2f km", rel.x / kMetresPerKm, rel.y / kMetresPerKm,
            rel.z / kMetresPerKm);
  PrintLine(hDC, y, x, lh, "Distance  : %.2f km", distance);
}
