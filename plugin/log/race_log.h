// The HTML race log: one file per race start in checkpoints/logs below the working folder, a run
// of fragments with no line breaks. A log that cannot be created drops every fragment silently.
#pragma once

#include <cstddef>

#include "plugin/printf_format.h"
#include "plugin/race/race_state.h"

// Room for a text of 255 characters with every character escaped.
constexpr std::size_t kEscapedTextSize = 255 * 6 + 1;

// Copies text into buffer (of size bytes) with & < > " ' written as entities, so that names
// from track files and the simulator cannot put markup into a log. A text that does not fit is
// cut before the first character or entity that would not fit. Returns buffer.
const char *EscapeHtml(const char *text, char *buffer, std::size_t size);

// The local time as "month-day-year hour-minute-second", no leading zeros.
void MakeTimestamp(char *buffer, std::size_t size);

// Closes a still-open log, takes trackFileName from trackPath and opens a new log with its header.
// A name already taken (a race on the same track started in the same second) gets a counter
// before ".html", so no race ever writes into another race's file.
void OpenRaceLog(RaceState &race);
void CloseRaceLog(RaceState &race);

// Writes one fragment when the log is open. Fragments are written whole, however long.
void AppendLog(RaceState &race, const char *format, ...) VANTREL_PRINTF(2, 3);

// The fragments that the race engine writes; times in seconds of simulation time.
struct TelemetrySample {
  double simTime;    // [s]
  double mass;       // [kg]
  double altitude;   // [km]
  double airspeed;   // [m/s]
  double longitude;  // [deg]
  double latitude;   // [deg]
  double raceTime;   // [s]
};
void LogAutomaticStart(RaceState &race, double simTime);
void LogTelemetry(RaceState &race, const TelemetrySample &sample);
void LogTimerStarted(RaceState &race, double simTime);
void LogCheckpointPassed(RaceState &race, const char *name, double simTime);
void LogRaceComplete(RaceState &race, double lengthKm, double raceTime);
