// The course keys of a track file and how the loader reads them, apart from the host: a tool that
// checks a track links this and the key/value reader to read it exactly as the plug-in does.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "plugin/race/race_state.h"
#include "plugin/track/key_value_file.h"
#include "plugin/track/track_lines.h"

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

// What a key (spaces removed) names: the count, one of checkpoint n's fields (n from 1 to
// kMaxCheckpointCount, written without leading zeros), or nothing the loader reads.
struct CourseKey {
  enum Kind : std::uint8_t { kOther, kCount, kField };
  Kind kind = kOther;
  std::uint8_t field = 0;    // index into kCheckpointKeySuffixes
  std::uint32_t number = 0;  // the checkpoint's number
};
CourseKey ClassifyCourseKey(std::string_view key);

// The course of a track file built line by line as the reader hands the lines over, reading each
// key's first line as ReadCheckpointCount and ReadCheckpoint read it through a KeyValueFile.
class CourseBuilder {
 public:
  // A checkpoint numbered beyond the file's size when it was opened could only count in a file
  // that grew meanwhile, and is not kept.
  void Begin(std::size_t expectedBytes) { bound_ = expectedBytes; }
  void Line(const TrackLine &line) { Take(line, ClassifyCourseKey(line.key)); }
  // The same for a line whose key has been classified.
  void Take(const TrackLine &line, const CourseKey &key);

  // The count's value as GetInt reads it (0 without a count line).
  int CountValue() const { return countValue_; }
  // The number of checkpoints of a file of `bytes` bytes, as ReadCheckpointCount gives it.
  int Count(std::size_t bytes) const;
  // The course of a file of `bytes` bytes: Count(bytes) checkpoints, empty when that is 0.
  std::vector<Checkpoint> TakeCourse(std::size_t bytes);
  // Checkpoint n as read so far (n from 1; a neutral one beyond what was read).
  const Checkpoint &At(std::size_t n) const;

 private:
  std::size_t bound_ = 0;
  bool counted_ = false;  // a count line has been read
  int countValue_ = 0;
  std::size_t keep_ = kMaxCheckpointCount;  // checkpoints beyond this are never read
  std::vector<Checkpoint> records_;
  std::vector<std::uint16_t> read_;  // the fields of each record whose first line has been read
};

// A track file's course in one pass over it, as ParseTrack reads it; none for a file that
// IsReadableTrackFile refuses or that defines no checkpoints.
std::vector<Checkpoint> ReadCourseFile(const char *path);
// The same for text already read.
std::vector<Checkpoint> ReadCourseText(std::string text);
