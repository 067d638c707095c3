// The instrument's block in a scenario: the race written on save and restored on load.
#include <climits>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "plugin/mfd/vantrel_mfd.h"
#include "plugin/race/race_engine.h"
#include "plugin/track/ascii.h"
#include "plugin/track/key_value_file.h"
#include "plugin/track/track_loader.h"

namespace {

// The host's writers take mutable item names.
char g_keyTrack[] = "TRACK";
char g_keyStatus[] = "STATUS";
char g_keyMet[] = "MET";
char g_keyChkp[] = "CHKP";
char g_keyTimer[] = "TIMER";

// The line starts with key, letter case ignored; the value follows the key's characters.
bool StartsWithKey(const char *line, std::string_view key) {
  for (std::size_t i = 0; i < key.size(); ++i)
    if (line[i] == '\0' || AsciiLower(line[i]) != AsciiLower(key[i])) return false;
  return true;
}

// "%d" without its undefined overflow: a value beyond int is clamped; no number leaves 0.
int ParseInt(const char *text) {
  char *end = nullptr;
  const long value = std::strtol(text, &end, 10);
  if (end == text) return 0;
  if (value > INT_MAX) return INT_MAX;
  if (value < INT_MIN) return INT_MIN;
  return static_cast<int>(value);
}

// "%f" into a single-precision value; no number leaves 0.0.
float ParseFloat(const char *text) {
  char *end = nullptr;
  const float value = std::strtof(text, &end);
  return end == text ? 0.0f : value;
}

void RestoreTrack(const char *value, RaceState &race) {
  const SavedTrack track = ResolveSavedTrack(value, IsReadableTrackFile);
  if (track.verdict != SavedTrackVerdict::Loads) return;
  char path[kTrackPathSize];
  std::memcpy(path, track.path.data(), track.path.size());
  path[track.path.size()] = '\0';
  LoadTrack(path, race);
}

void RestoreStatus(const char *value, RaceState &race) {
  if (ParseInt(value) == 0) return;
  ToggleRace(race);
  race.timerStart = oapiGetSimTime();
}

void ReadBlock(FILEHANDLE scn, RaceState &race) {
  char *line = nullptr;
  while (oapiReadScenario_nextline(scn, line)) {
    if (!line) continue;
    if (StartsWithKey(line, "END_MFD")) return;
    if (StartsWithKey(line, "TRACK")) {
      RestoreTrack(line + 5, race);
    } else if (StartsWithKey(line, "STATUS")) {
      RestoreStatus(line + 6, race);
    } else if (StartsWithKey(line, "MET")) {
      race.timerStart = -static_cast<double>(ParseFloat(line + 3));
    } else if (StartsWithKey(line, "CHKP")) {
      race.nextCheckpoint = ParseInt(line + 4);
    } else if (StartsWithKey(line, "TIMER")) {
      race.timerRunning = ParseInt(line + 5);
    }
  }
}

}  // namespace

void VantrelMFD::WriteStatus(FILEHANDLE scn) const {
  const RacerView *live = LiveView();
  if (!live) return;
  RaceState &race = *live->race;
  oapiWriteScenario_string(scn, g_keyTrack, race.trackPath);
  oapiWriteScenario_int(scn, g_keyStatus, race.status);
  oapiWriteScenario_float(scn, g_keyMet, race.raceTime);
  oapiWriteScenario_int(scn, g_keyChkp, race.nextCheckpoint);
  oapiWriteScenario_int(scn, g_keyTimer, race.timerRunning);
}

void VantrelMFD::ReadStatus(FILEHANDLE scn) {
  if (!LiveView()) return;
  try {
    ReadBlock(scn, *view->race);
  } catch (...) {
    // Out of memory while loading a huge course: the host callback must not throw.
  }
}
