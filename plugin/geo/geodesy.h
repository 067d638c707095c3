// Distances, bearings and the course length on the racer's reference body (a sphere), and the
// accessors through which pages and the race engine read one checkpoint. Nothing is cached:
// every call asks the host afresh.
#pragma once

#include "plugin/geo/sphere.h"
#include "plugin/race/race_state.h"

// True when index names a checkpoint; a negative index is beyond the list.
bool IsCheckpointIndex(const RaceState &race, int index);

constexpr double kMetresPerKm = 1000.0;

// Measurements.
void GetCheckpointPosRad(const RaceState &race, int index, double &longitude, double &latitude);
double GetDistanceToCheckpoint(const RaceState &race, int index);  // [km]
double GetDistanceToCurrent(const RaceState &race);                // [km]
// The same distance from a vessel interface the caller already holds (the frame step's).
double GetDistanceFromVessel(const VESSEL &vessel, const Checkpoint &c);  // [km]
double GetTrackLength(const RaceState &race);                             // [km]
// A course of lengthKm flown in raceTime [s], in km/h; 0 when no race time passed (a
// one-checkpoint course finishes at its first pass), where the quotient would be no number.
double AverageSpeed(double lengthKm, double raceTime);
double GetBearingToCheckpoint(const RaceState &race, int index);  // whole [deg], 0 to 359
double GetBearingToCurrent(const RaceState &race);                // whole [deg]
double GetRelativeBearing(const RaceState &race);                 // heading minus bearing [deg]

// Accessors; beyond the list they give 0.0 or no name (null).
const char *GetCurrentName(const RaceState &race);
double GetCurrentAlt(const RaceState &race);
double GetCurrentRadius(const RaceState &race);
double GetCurrentAltThreshold(const RaceState &race);
double GetCurrentMaxSpeed(const RaceState &race);
double GetCurrentSpeedWarnDistance(const RaceState &race);
const char *GetCheckpointName(const RaceState &race, int index);
double GetCheckpointAlt(const RaceState &race, int index);
double GetCheckpointRadius(const RaceState &race, int index);
double GetCheckpointAltThreshold(const RaceState &race, int index);
