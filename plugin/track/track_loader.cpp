// Track files into races: name resolution, and the reset and marker change that every load makes.
#include "plugin/track/track_loader.h"

#include <cstdio>
#include <cstring>
#include <string_view>

#include "plugin/race/race_engine.h"
#include "plugin/race/registry.h"
#include "plugin/track/course_reader.h"
#include "plugin/track/markers.h"

void LoadTrack(const char *path, RaceState &race) {
  if (!path) return;
  if (path[0] == '\0') {
    race.checkpoints.clear();
    return;
  }
  // Cut short, the path could name another file; a stored path must be exactly what was opened.
  if (std::strlen(path) >= sizeof race.trackPath) return;
  std::snprintf(race.trackPath, sizeof race.trackPath, "%s", path);
  ParseTrack(race);
}

void ParseTrack(RaceState &race) {
  ResetRace(race);
  std::vector<Checkpoint> course = ReadCourseFile(race.trackPath);
  if (course.empty()) return;
  race.checkpoints = std::move(course);
  ReplaceMarkerVessels(race);
}

bool TrackNameEntered(void *, char *text, void *usrdata) {
  // The box may outlive the vessel that opened it: its record is gone with it then, and a newer
  // record may live at the freed one's address.
  auto *view = static_cast<RacerView *>(usrdata);
  if (!text || text[0] == '\0' || !AcceptsTypedName(view)) return false;
  // A vessel deleted since the box opened keeps its record until the next frame; loading into
  // it would take the world's markers away and stand no new ones.
  if (!oapiIsVessel(view->race->vessel)) return false;
  char path[kTrackPathSize];
  if (!TypedTrackPath(text, path) || !IsReadableTrackFile(path)) return false;
  InputBoxAnswered(view);
  try {
    LoadTrack(path, *view->race);
  } catch (...) {
    // Out of memory for a huge course: the host callback must not throw; the race was reset.
  }
  return true;
}
