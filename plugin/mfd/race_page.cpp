// Page 0: the race, the next checkpoint with its limits and warnings, the course, the browser.
#include <cmath>
#include <cstring>

#include "plugin/geo/geodesy.h"
#include "plugin/mfd/page_colours.h"
#include "plugin/mfd/vantrel_mfd.h"

namespace {

// Keeps a null name away from "%s", for which printf-style formatting has no defined result.
const char *TextOrEmpty(const char *text) { return text ? text : ""; }

// A warned line inside its warning distance is drawn only in the first half of every simulated
// second, so it blinks; while it is off it takes no row either.
bool BlinkOn() { return std::fmod(oapiGetSimTime(), 1.0) < 0.5; }

}  // namespace

// PrintLine advances y by reference, so a row's place depends on the rows drawn before it. The
// finished summary and the no-course notice return early; otherwise the next checkpoint's block
// comes first and the browsed one below it.
void VantrelMFD::DrawRacePage(HDC hDC) {
  const RaceState &race = *view->race;
  const int cw = static_cast<int>(columnWidth);
  const int lh = static_cast<int>(lineHeight);

  // StepRacing sets finished and the idle status together and leaves raceTime as it was, so the
  // final time stays on show until the flag is cleared, as ResetRace does.
  if (race.finished == 1) {
    const double trackLength = GetTrackLength(race);  // [km]
    int y = 8 * lh;
    const int x = 8 * cw;
    SetTextColor(hDC, kLightYellow);
    PrintLine(hDC, y, x, lh, "Race Time:   %.2fs", race.raceTime);
    PrintLine(hDC, y, x, lh, "%s", race.trackPath);
    PrintLine(hDC, y, x, lh, "Total dis:   %.2f km", trackLength);
    PrintLine(hDC, y, x, 0, "Avg. Vel :   %.2f km/h", AverageSpeed(trackLength, race.raceTime));
    return;
  }

  if (std::strcmp(race.trackPath, "none") == 0) {
    int y = lh;
    PrintLine(hDC, y, 8 * cw, lh, "Load a checkpoint");
    return;
  }

  const VESSEL *racer = oapiGetVesselInterface(race.vessel);
  const double altitude = racer ? racer->GetAltitude() : 0.0;     // [m]
  const double airspeed = racer ? racer->GetAirspeed() : 0.0;     // [m/s]
  const double distance = std::fabs(GetDistanceToCurrent(race));  // [km]
  // ReadBlock stores the scenario's CHKP number as it stands, so the index is tested before the
  // vector is touched. Null leaves the altitude warning distance at zero.
  const Checkpoint *current = IsCheckpointIndex(race, race.nextCheckpoint)
                                  ? &race.checkpoints[static_cast<unsigned>(race.nextCheckpoint)]
                                  : nullptr;
  const int x = cw;
  int y = lh;

  SetTextColor(hDC, kGreen);
  PrintLine(hDC, y, x, lh, race.status == kRaceRacing ? "status           :  Racing" : "status           :  Idle");
  // The taller step sets the times apart from the checkpoint: with 20-pixel rows it is 32 pixels.
  PrintLine(hDC, y, x, static_cast<int>(lh * 1.6), "Elapsed Time     :  %.2fs", race.raceTime);
  SetTextColor(hDC, kWhite);
  PrintLine(hDC, y, x, lh, "%s", TextOrEmpty(GetCurrentName(race)));
  SetTextColor(hDC, kGreen);
  PrintLine(hDC, y, x, lh, "Radius           :  %.2fm", GetCurrentRadius(race));

  const double alt = GetCurrentAlt(race);
  const double altBand = GetCurrentAltThreshold(race);
  // The limits count as inside here, while CheckpointPassed wants the altitude strictly between
  // them: for 1000 m with a 100 m threshold, 1100 m shows green but does not pass.
  if (alt - altBand <= altitude && altitude <= alt + altBand) {
    PrintLine(hDC, y, x, lh, "Altitude         :  %.2fkm", alt / kMetresPerKm);
  } else {
    SetTextColor(hDC, kRed);
    const double warnDistance = current ? current->altitudeWarnDistance / kMetresPerKm : 0.0;  // [km]
    // Distance is never negative, so a warning distance of zero gives a steady red line. The
    // negated test also keeps the line steady when distance is NaN.
    if (!(distance < warnDistance) || BlinkOn())
      PrintLine(hDC, y, x, lh, "Altitude         :  %.2fkm", alt / kMetresPerKm);
  }
  SetTextColor(hDC, kGreen);
  y += lh;

  PrintLine(hDC, y, x, lh, "Alt. Threshold   :  %.2fm", altBand);
  const double maxSpeed = GetCurrentMaxSpeed(race);
  // Zero means no limit, as in CheckpointPassed, and is tested first because the comparison below
  // would show a moving vessel as too fast.
  if (maxSpeed == 0.0) {
    PrintLine(hDC, y, x, lh, "Max Pass Vel.    :  None");
  } else if (airspeed <= maxSpeed) {
    PrintLine(hDC, y, x, lh, "Max Pass Vel.    :  %.2fm/s", maxSpeed);
  } else {
    SetTextColor(hDC, kRed);
    const double warnDistance = GetCurrentSpeedWarnDistance(race) / kMetresPerKm;  // [km]
    if (!(distance < warnDistance) || BlinkOn()) PrintLine(hDC, y, x, lh, "Max Pass Vel.    :  %.2fm/s", maxSpeed);
    SetTextColor(hDC, kGreen);
  }
  PrintLine(hDC, y, x, lh, "Distance         :  %.2fkm", distance);
  SetTextColor(hDC, kWhite);
  PrintLine(hDC, y, x, lh, "Bearing          :  %.2f (%.2f)", GetRelativeBearing(race), GetBearingToCurrent(race));
  y += lh;

  // This block reads the view's own index, not race.nextCheckpoint, so it can show a checkpoint
  // other than the one being flown to.
  const int shown = view->shownCheckpoint;
  double lon = 0.0, lat = 0.0;  // [rad]
  GetCheckpointPosRad(race, shown, lon, lat);
  PrintLine(hDC, y, x, lh, "%s", race.trackPath);
  SetTextColor(hDC, kGreen);
  PrintLine(hDC, y, x, lh, "Checkpoint Count :  %d", static_cast<int>(race.checkpoints.size()));
  PrintLine(hDC, y, x, lh, "Total Distance   :  %.2f km", GetTrackLength(race));
  PrintLine(hDC, y, x, lh, "%s %.5f %.5f", TextOrEmpty(GetCheckpointName(race, shown)), lon * kDegPerRad,
            lat * kDegPerRad);
  PrintLine(hDC, y, x, lh, "Radius           :  %.2fm", GetCheckpointRadius(race, shown));
  PrintLine(hDC, y, x, lh, "Altitude         :  %.2fkm", GetCheckpointAlt(race, shown) / kMetresPerKm);
  PrintLine(hDC, y, x, lh, "Alt. Threshold   :  %.2fm", GetCheckpointAltThreshold(race, shown));
  PrintLine(hDC, y, x, lh, "Distance         :  %.2fkm", GetDistanceToCheckpoint(race, shown));
}
