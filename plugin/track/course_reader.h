// The course keys of a track file and how the loader reads them, apart from the host: a tool that
// checks a track links this and the key/value reader to read it exactly as the plug-in does.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "plugin/race/race_state.h"
#include "plugin/track/key_value_file.h"

// The most checkpoints a track may ask for, well above the largest courses we load (100,000). A
// larger "CheckpointCount" (or a negative one, or one above the file's size in bytes) reads like a
// file that defines none: without limits a tiny file could ask for billions.
constexpr int kMaxCheckpointCount = 1 << 18;

// The key of the number of checkpoints.
inline constexpr std::string_view kCheckpointCountKey = "CheckpointCount";
// Checkpoint n's keys are kCheckpointKeyPrefix, n in decimal without leading zeros, "_" and one
// of the suffixes, which the loader reads in this order.
inline constexpr std::string_view kCheckpointKeyPrefix = "Checkpoint_";
inline constexpr std::array<std::string_view, 10> kCheckpointKeySuffixes = {
    "Lon", "Lat", "Alt", "AltThresh", "Radius", "MaxSpeed", "AltWarnDist", "VelWarnDist", "Name", "Heading"};

// The key of checkpoint n (from 1) with one of the suffixes.
std::string CheckpointKey(int n, std::string_view suffix);
// The number of checkpoints the file defines: its "CheckpointCount", or 0 when that is negative,
// above kMaxCheckpointCount or above the file's size in bytes.
int ReadCheckpointCount(const KeyValueFile &file);
// Checkpoint n (from 1) from its ten keys; a missing key leaves 0 or the empty name.
Checkpoint ReadCheckpoint(const KeyValueFile &file, int n);
