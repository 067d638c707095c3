// Great-circle geometry on the racer's current reference body, read from the host at every call.
#include "plugin/geo/geodesy.h"

#include <cmath>

#include "host/orbiter_sdk.h"

namespace {

// The pointer leads into the race's own list, so use it at once and don't keep it past a change to
// that list. Null stands for an index outside it.
const Checkpoint *CheckpointAt(const RaceState &race, int index) {
  return IsCheckpointIndex(race, index) ? &race.checkpoints[static_cast<unsigned>(index)] : nullptr;
}

const Checkpoint *Current(const RaceState &race) { return CheckpointAt(race, race.nextCheckpoint); }

// The vessel's position [rad] and its body's radius [km].
void VesselPosition(const VESSEL &v, double &lon, double &lat, double &radiusKm) {
  double r = 0.0;
  v.GetEquPos(lon, lat, r);
  // The radius comes from the body this vessel is referred to now, so distances follow a change of
  // reference body on the next call.
  radiusKm = oapiGetSize(v.GetSurfaceRef()) / kMetresPerKm;
}

// The racer's position [rad] and its body's radius [km]; false when the racer is gone.
bool RacerPosition(const RaceState &race, double &lon, double &lat, double &radiusKm) {
  // Cleared before the lookup, so a caller that ignores the result still works with defined zeros.
  lon = lat = radiusKm = 0.0;
  const VESSEL *v = oapiGetVesselInterface(race.vessel);
  if (!v) return false;
  VesselPosition(*v, lon, lat, radiusKm);
  return true;
}

}  // namespace

bool IsCheckpointIndex(const RaceState &race, int index) {
  // The cast lets one comparison cover both ends: -1 becomes 4294967295, which is beyond the list.
  // In an empty list no index passes.
  return static_cast<unsigned>(index) < race.checkpoints.size();
}

void GetCheckpointPosRad(const RaceState &race, int index, double &longitude, double &latitude) {
  // Beyond the list the position is (0, 0): callers only show or draw it.
  const Checkpoint *c = CheckpointAt(race, index);
  longitude = c ? c->longitude * kRadPerDeg : 0.0;
  latitude = c ? c->latitude * kRadPerDeg : 0.0;
}

double GetDistanceToCheckpoint(const RaceState &race, int index) {
  // Tested first because GetCheckpointPosRad answers (0, 0) for a bad index, and the distance to
  // that point would look like a real one.
  if (!IsCheckpointIndex(race, index)) return 0.0;
  double lonC = 0.0, latC = 0.0, lonV = 0.0, latV = 0.0, radius = 0.0;
  GetCheckpointPosRad(race, index, lonC, latC);
  if (!RacerPosition(race, lonV, latV, radius)) return 0.0;
  return GreatCircleDistance(lonV, latV, lonC, latC, radius);
}

// Needs neither an index check nor a vessel lookup, as the caller supplies both objects.
double GetDistanceFromVessel(const VESSEL &vessel, const Checkpoint &c) {
  double lonV = 0.0, latV = 0.0, radius = 0.0;
  VesselPosition(vessel, lonV, latV, radius);
  return GreatCircleDistance(lonV, latV, c.longitude * kRadPerDeg, c.latitude * kRadPerDeg, radius);
}

double GetDistanceToCurrent(const RaceState &race) { return GetDistanceToCheckpoint(race, race.nextCheckpoint); }

double GetTrackLength(const RaceState &race) {
  const std::size_t n = race.checkpoints.size();
  if (n == 0) return 0.0;
  double lonV = 0.0, latV = 0.0, radius = 0.0;
  // The result can be ignored: with the racer gone the radius stays 0, which makes every distance
  // below 0 as well.
  RacerPosition(race, lonV, latV, radius);
  // A single checkpoint has no leg to measure, so the length is the racer's distance to it at this
  // moment and changes as the vessel moves.
  if (n == 1) {
    double lon0 = 0.0, lat0 = 0.0;
    GetCheckpointPosRad(race, 0, lon0, lat0);
    return GreatCircleDistance(lonV, latV, lon0, lat0, radius);
  }
  double length = 0.0;
  // Sums the legs between neighbours, so n checkpoints give n - 1 legs, with none from the last
  // back to the first. Writing i + 1 < n keeps the second index inside the list.
  for (std::size_t i = 0; i + 1 < n; ++i) {
    const Checkpoint &a = race.checkpoints[i];
    const Checkpoint &b = race.checkpoints[i + 1];
    length += std::fabs(GreatCircleDistance(a.longitude * kRadPerDeg, a.latitude * kRadPerDeg, b.longitude * kRadPerDeg,
                                            b.latitude * kRadPerDeg, radius));
  }
  return length;
}

double AverageSpeed(double lengthKm, double raceTime) {
  constexpr double kSecondsPerHour = 3600.0;
  // For example, 100 km in 1800 s gives 100 / 1800 * 3600 = 200 km/h. A negative or NaN time also
  // fails the test and gives 0.
  return raceTime > 0.0 ? lengthKm / raceTime * kSecondsPerHour : 0.0;
}

double GetBearingToCheckpoint(const RaceState &race, int index) {
  if (!IsCheckpointIndex(race, index)) return 0.0;
  double lonC = 0.0, latC = 0.0, lonV = 0.0, latV = 0.0, radius = 0.0;
  GetCheckpointPosRad(race, index, lonC, latC);
  RacerPosition(race, lonV, latV, radius);
  return WholeBearing(lonV, latV, lonC, latC);
}

double GetBearingToCurrent(const RaceState &race) { return GetBearingToCheckpoint(race, race.nextCheckpoint); }

double GetRelativeBearing(const RaceState &race) {
  if (!Current(race)) return 0.0;
  const double bearing = GetBearingToCurrent(race);
  double heading = 0.0;
  oapiGetHeading(race.vessel, &heading);
  // The heading arrives in radians, while the bearing is already in whole degrees. The difference
  // is not wrapped: heading 10 and bearing 350 give -340, not 20.
  return heading * kDegPerRad - bearing;
}

const char *GetCurrentName(const RaceState &race) { return GetCheckpointName(race, race.nextCheckpoint); }

double GetCurrentAlt(const RaceState &race) { return GetCheckpointAlt(race, race.nextCheckpoint); }

double GetCurrentRadius(const RaceState &race) { return GetCheckpointRadius(race, race.nextCheckpoint); }

double GetCurrentAltThreshold(const RaceState &race) { return GetCheckpointAltThreshold(race, race.nextCheckpoint); }

double GetCurrentMaxSpeed(const RaceState &race) {
  const Checkpoint *c = Current(race);
  // A 0.0 here can mean no current checkpoint or a stored value of 0; the caller cannot tell them
  // apart.
  return c ? c->maxSpeed : 0.0;
}

double GetCurrentSpeedWarnDistance(const RaceState &race) {
  const Checkpoint *c = Current(race);
  return c ? c->speedWarnDistance : 0.0;
}

const char *GetCheckpointName(const RaceState &race, int index) {
  const Checkpoint *c = CheckpointAt(race, index);
  // Unlike the numeric accessors this one can return null, so test the result before printing it
  // as text.
  return c ? c->name : nullptr;
}

double GetCheckpointAlt(const RaceState &race, int index) {
  const Checkpoint *c = CheckpointAt(race, index);
  return c ? c->altitude : 0.0;
}

double GetCheckpointRadius(const RaceState &race, int index) {
  const Checkpoint *c = CheckpointAt(race, index);
  return c ? c->radius : 0.0;
}

double GetCheckpointAltThreshold(const RaceState &race, int index) {
  const Checkpoint *c = CheckpointAt(race, index);
  return c ? c->altitudeThreshold : 0.0;
}
