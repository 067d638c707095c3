// The marker vessels that show a course in the world: one landed vessel per checkpoint, found
// again only by class name.
#pragma once

#include "plugin/race/race_state.h"

// The classes of marker vessels (compared without regard to ASCII case).
inline constexpr const char *kStartClass = "MERX_Start";
inline constexpr const char *kFinishClass = "MERX_Finish";
inline constexpr const char *kCheckpointClass = "MERX_CHKPT";

// Deletes every marker vessel in the simulation, then creates those of the race's course.
void ReplaceMarkerVessels(RaceState &race);
// Deletes every vessel of a marker class, whoever made it.
void DeleteMarkerVessels();
// One landed marker per checkpoint on the racer's reference body, turned to its heading.
void CreateMarkerVessels(RaceState &race);
