// Loading a course from a track file into a race, and the input-box callback that resolves a
// typed track name below checkpoints/.
#pragma once

#include "plugin/race/race_state.h"
#include "plugin/track/course_reader.h"
#include "plugin/track/track_paths.h"

static_assert(sizeof RaceState::trackPath == kTrackPathSize, "a course's path fits trackPath");

// Stores the path and parses the file into the race (resetting it). An empty path only empties
// the course; a path longer than trackPath holds is refused and changes nothing.
void LoadTrack(const char *path, RaceState &race);
// Resets the race and reads trackPath; a file that defines checkpoints replaces the course and
// the marker vessels, one that defines none leaves both as they were.
void ParseTrack(RaceState &race);
// The input box's callback; usrdata is the RacerView that opened the box. Resolves the name with
// TypedTrackPath and loads it. False, with nothing changed, for a name TypedTrackPath refuses, a
// file that IsReadableTrackFile refuses (no regular file, or too large), or a view whose vessel
// is gone.
bool TrackNameEntered(void *id, char *text, void *usrdata);
