// The race progress engine: one frame of a vessel's race (timer, telemetry, passes, automatic
// start, completion) and the start/stop and reset commands.
#pragma once

#include "plugin/race/race_state.h"

// The penalty of an automatic start at the start gate: the timer starts this much earlier [s].
constexpr double kAutomaticStartPenalty = 10.0;
// Simulation time between telemetry samples in the log [s].
constexpr double kSampleInterval = 1.0;

void StepRace(RaceState &race);
// True when the vessel, in this frame, satisfies every pass condition of checkpoint index.
bool CheckpointPassed(RaceState &race, int index);
void ToggleRace(RaceState &race);
void ResetRace(RaceState &race);
