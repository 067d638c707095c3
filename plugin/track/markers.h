// The marker vessels that show a course in the world: one landed vessel per checkpoint, found
// again only by class name.
#pragma once

#include <cstddef>

#include "plugin/race/race_state.h"

// The classes of marker vessels (compared without regard to ASCII case).
inline constexpr const char *kStartClass = "MERX_Start";
inline constexpr const char *kFinishClass = "MERX_Finish";
inline constexpr const char *kCheckpointClass = "MERX_CHKPT";

// Deletes every marker vessel in the simulation, then creates those of the race's course.
// Returns what the deletion returns.
std::size_t ReplaceMarkerVessels(RaceState &race);
// Deletes every vessel of a marker class, whoever made it. Several loads in one frame walk each
// vessel once: a walk goes on after the vessels the one before it walked, as long as the world
// shows they are unchanged. Returns how many vessel entries it looked at.
std::size_t DeleteMarkerVessels();
// Drops what the last walk remembered: at every frame (the host may have removed the vessels
// deleted in the last one) and whenever the plug-in starts or stops.
void ForgetMarkerWalk();
// One landed marker per checkpoint on the racer's reference body, turned to its heading.
void CreateMarkerVessels(RaceState &race);
