// Reading a course from a key/value file: the count and the ten keys of every checkpoint.
#include "plugin/track/course_reader.h"

#include <cstring>

namespace {

// The keys of checkpoint n, "Checkpoint_<n>_<suffix>", formed in place without a format call.
class CheckpointKeys {
 public:
  // n is a checkpoint number, from 1 up.
  explicit CheckpointKeys(int n) {
    std::memcpy(key_, kCheckpointKeyPrefix.data(), kCheckpointKeyPrefix.size());
    prefix_ = kCheckpointKeyPrefix.size();
    char digits[10];
    std::size_t count = 0;
    for (auto v = static_cast<unsigned>(n); count == 0 || v != 0; v /= 10)
      digits[count++] = static_cast<char>('0' + v % 10);
    while (count > 0) key_[prefix_++] = digits[--count];
    key_[prefix_++] = '_';
  }
  // Suffix i of kCheckpointKeySuffixes.
  std::string_view operator()(std::size_t i) {
    const std::string_view suffix = kCheckpointKeySuffixes[i];
    std::memcpy(key_ + prefix_, suffix.data(), suffix.size());
    return {key_, prefix_ + suffix.size()};
  }

 private:
  char key_[40];  // the prefix takes at most 22 characters, the longest suffix 11
  std::size_t prefix_;
};

}  // namespace

std::string CheckpointKey(int n, std::string_view suffix) {
  std::string key(kCheckpointKeyPrefix);
  key += std::to_string(n);
  key += '_';
  key += suffix;
  return key;
}

int ReadCheckpointCount(const KeyValueFile &file) {
  const int count = file.GetInt(kCheckpointCountKey);
  // A file holds no more checkpoints than it has bytes: a count beyond them could only stand
  // empty ones, a file of a few bytes asking the world for thousands of marker vessels.
  if (count <= 0 || count > kMaxCheckpointCount || static_cast<std::size_t>(count) > file.Bytes()) return 0;
  return count;
}

Checkpoint ReadCheckpoint(const KeyValueFile &file, int n) {
  CheckpointKeys key(n);
  Checkpoint c;
  c.longitude = file.GetDouble(key(0));
  c.latitude = file.GetDouble(key(1));
  c.altitude = file.GetDouble(key(2));
  c.altitudeThreshold = file.GetDouble(key(3));
  c.radius = file.GetDouble(key(4));
  c.maxSpeed = file.GetInt(key(5));
  c.altitudeWarnDistance = file.GetInt(key(6));
  c.speedWarnDistance = file.GetInt(key(7));
  file.GetText(key(8), c.name, sizeof c.name);
  c.heading = file.GetDouble(key(9));
  return c;
}
