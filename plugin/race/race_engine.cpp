// One frame of a race and the commands that start, stop and clear it.
#include "plugin/race/race_engine.h"

#include "host/orbiter_sdk.h"
#include "plugin/geo/geodesy.h"
#include "plugin/log/race_log.h"

namespace {

bool IsLastCheckpoint(const RaceState &race, int index) {
  return static_cast<unsigned>(index) + 1u >= race.checkpoints.size();
}

TelemetrySample Sample(const RaceState &race, double t) {
  TelemetrySample s{t, 0.0, 0.0, 0.0, 0.0, 0.0, race.raceTime};
  // A vessel that has gone reads as zeros.
  if (const VESSEL *v = oapiGetVesselInterface(race.vessel)) {
    double lon = 0.0, lat = 0.0, radius = 0.0;
    v->GetEquPos(lon, lat, radius);
    s.mass = v->GetMass();
    s.altitude = v->GetAltitude() / kMetresPerKm;
    s.airspeed = v->GetAirspeed();
    s.longitude = lon * kDegPerRad;
    s.latitude = lat * kDegPerRad;
  }
  return s;
}

void StepIdle(RaceState &race, double t) {
  if (race.finished == 1 || race.checkpoints.empty()) return;
  if (!CheckpointPassed(race, 0)) return;
  // Automatic start. The gate itself counts as passed only at a later frame inside it.
  ToggleRace(race);
  LogAutomaticStart(race, t);
  race.timerRunning = 1;
  race.timerStart = t - kAutomaticStartPenalty;
}

void StepRacing(RaceState &race, double t) {
  if (race.timerRunning == 1) race.raceTime = t - race.timerStart;
  if (t > race.nextSampleTime) {
    LogTelemetry(race, Sample(race, t));
    race.nextSampleTime = t + kSampleInterval;
  }
  if (!CheckpointPassed(race, race.nextCheckpoint)) return;

  if (IsLastCheckpoint(race, race.nextCheckpoint)) {
    // The finish: the race time, the timer flag and the log stay as they are.
    race.status = kRaceIdle;
    race.finished = 1;
    LogRaceComplete(race, GetTrackLength(race), race.raceTime);
    return;
  }
  if (race.timerRunning == 0) {
    race.timerStart = t;
    race.timerRunning = 1;
    LogTimerStarted(race, t);
  }
  LogCheckpointPassed(race, GetCurrentName(race), t);
  race.nextCheckpoint += 1;
}

}  // namespace

bool CheckpointPassed(RaceState &race, int index) {
  if (!IsCheckpointIndex(race, index)) return false;
  const VESSEL *v = oapiGetVesselInterface(race.vessel);
  if (!v) return false;
  const Checkpoint &c = race.checkpoints[static_cast<unsigned>(index)];
  // The interface just asked for is the one GetDistanceToCheckpoint would ask for again.
  const double d = GetDistanceFromVessel(*v, c) * kMetresPerKm;
  const double a = v->GetAltitude();
  const double speed = v->GetAirspeed();
  // Written so that every comparison with NaN fails the test.
  if (!(d <= c.radius)) return false;
  if (!(a > c.altitude - c.altitudeThreshold) || !(a < c.altitude + c.altitudeThreshold)) return false;
  if (c.maxSpeed == 0.0) return true;
  return speed <= c.maxSpeed;
}

void StepRace(RaceState &race) {
  const double t = oapiGetSimTime();
  if (race.status == kRaceIdle) {
    StepIdle(race, t);
  } else if (race.status == kRaceRacing) {
    StepRacing(race, t);
  }
}

void ToggleRace(RaceState &race) {
  if (race.status == kRaceRacing) {
    ResetRace(race);
  } else if (race.status == kRaceIdle && !race.checkpoints.empty()) {
    race.status = kRaceRacing;
    OpenRaceLog(race);
  }
}

void ResetRace(RaceState &race) {
  race.raceTime = 0.0;
  race.timerStart = 0.0;
  race.nextSampleTime = 0.0;
  race.status = kRaceIdle;
  race.nextCheckpoint = 0;
  race.timerRunning = 0;
  race.finished = 0;
  CloseRaceLog(race);
}
