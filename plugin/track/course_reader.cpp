// Reading a course from a track file: the count and the ten keys of every checkpoint, looked up
// in a KeyValueFile or taken line by line in one pass.
#include "plugin/track/course_reader.h"

#include <cstring>

#include "plugin/track/ascii.h"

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

namespace {

// Up to eight characters as a little-endian word (what a load of them gives).
constexpr std::uint64_t Packed(std::string_view s) {
  std::uint64_t w = 0;
  for (std::size_t i = 0; i < s.size() && i < 8; ++i) w |= std::uint64_t{static_cast<unsigned char>(s[i])} << (8 * i);
  return w;
}

// Eight characters from p as a word.
std::uint64_t Word(const char *p) {
  std::uint64_t w;
  std::memcpy(&w, p, 8);
  return w;
}

// The bit that makes each letter of s a small one: a word or'ed with it equals s's word exactly
// when it spells s with its letters in any case (no other byte or's into a small letter).
constexpr std::uint64_t CaseBits(std::string_view s) {
  std::uint64_t w = 0;
  for (std::size_t i = 0; i < s.size() && i < 8; ++i)
    if ((s[i] >= 'a' && s[i] <= 'z') || (s[i] >= 'A' && s[i] <= 'Z')) w |= std::uint64_t{0x20} << (8 * i);
  return w;
}

// A suffix in small letters as the two words a key ending in it gives: its first eight characters
// (for one longer than eight) and the key's last eight characters, with the bits that ignore
// case in each and, for a short suffix, the key's characters before it masked out.
struct Suffix {
  std::uint8_t field;
  std::uint64_t head, headCase;
  std::uint64_t last, lastMask, lastCase;
};

// The suffixes of each length from 0 to kLongest, at most three of one length.
constexpr std::size_t kLongest = 16;
struct SuffixesOfLength {
  Suffix of[3];
  std::uint8_t count;
};

constexpr std::array<SuffixesOfLength, kLongest + 1> MakeSuffixes() {
  std::array<SuffixesOfLength, kLongest + 1> out{};
  for (std::size_t f = 0; f < kCheckpointKeySuffixes.size(); ++f) {
    const std::string_view s = kCheckpointKeySuffixes[f];
    char lower[kLongest] = {};
    for (std::size_t j = 0; j < s.size(); ++j) lower[j] = AsciiLower(s[j]);
    const std::string_view l(lower, s.size());
    Suffix x{static_cast<std::uint8_t>(f), 0, 0, 0, ~std::uint64_t{0}, 0};
    if (s.size() >= 8) {
      x.last = Packed(l.substr(s.size() - 8));
      x.lastCase = CaseBits(l.substr(s.size() - 8));
    } else {
      const unsigned shift = static_cast<unsigned>(8 * (8 - s.size()));
      x.last = Packed(l) << shift;
      x.lastCase = CaseBits(l) << shift;
      x.lastMask = ~std::uint64_t{0} << shift;
    }
    if (s.size() > 8) {
      x.head = Packed(l.substr(0, 8));
      x.headCase = CaseBits(l.substr(0, 8));
    }
    SuffixesOfLength &n = out[s.size()];
    n.of[n.count++] = x;
  }
  return out;
}
constexpr auto kSuffixes = MakeSuffixes();

// "checkpoi" begins both the prefix and the count's key; "nt_" ends the prefix, and the count's
// key ends in "intcount".
constexpr std::uint64_t kPrefixHead = Packed("checkpoi"), kPrefixHeadCase = CaseBits("checkpoi");
constexpr std::uint64_t kPrefixTail = Packed("nt_"), kPrefixTailCase = CaseBits("nt_");
constexpr std::uint64_t kCountLast = Packed("intcount"), kCountLastCase = CaseBits("intcount");
static_assert(kCheckpointKeyPrefix.size() == 11 && kCheckpointCountKey.size() == 15);

// A checkpoint number has at most this many digits.
constexpr std::size_t kMaxDigits = 6;
static_assert(kMaxCheckpointCount < 1000000);

}  // namespace

CourseKey ClassifyCourseKey(std::string_view key) {
  const std::size_t n = key.size();
  const char *p = key.data();
  // Every key we know has at least 15 characters: whole words of eight can be loaded.
  if (n < 15 || (Word(p) | kPrefixHeadCase) != kPrefixHead) return {};
  const std::uint64_t last = Word(p + n - 8);
  if (n == 15 && (last | kCountLastCase) == kCountLast) return {CourseKey::kCount, 0, 0};
  if (((Word(p + 7) >> 8 & 0xFFFFFF) | kPrefixTailCase) != kPrefixTail) return {};
  // The number, without leading zeros, then "_" and a suffix.
  if (p[11] < '1' || p[11] > '9') return {};
  std::size_t i = 11;
  std::uint32_t number = 0;
  for (; i < n && p[i] >= '0' && p[i] <= '9'; ++i) number = number * 10 + static_cast<std::uint32_t>(p[i] - '0');
  if (i - 11 > kMaxDigits || i >= n || p[i] != '_' || number > static_cast<std::uint32_t>(kMaxCheckpointCount))
    return {};
  const std::size_t length = n - i - 1;
  if (length > kLongest) return {};
  const SuffixesOfLength &candidates = kSuffixes[length];
  for (std::uint8_t c = 0; c < candidates.count; ++c) {
    const Suffix &x = candidates.of[c];
    if (((last | x.lastCase) & x.lastMask) == x.last && (length <= 8 || (Word(p + i + 1) | x.headCase) == x.head))
      return {CourseKey::kField, x.field, number};
  }
  return {};
}

void CourseBuilder::Take(const TrackLine &line, const CourseKey &key) {
  if (key.kind == CourseKey::kCount) {
    // The first count line is the count; a valid one known early bounds what is kept.
    if (counted_) return;
    counted_ = true;
    countValue_ = IntOf(line.value);
    if (countValue_ <= 0 || countValue_ > kMaxCheckpointCount || static_cast<std::size_t>(countValue_) > bound_) {
      keep_ = 0;
      records_.clear();
      read_.clear();
      return;
    }
    keep_ = static_cast<std::size_t>(countValue_);
    if (records_.size() < keep_) {
      records_.resize(keep_);
      read_.resize(keep_);
    }
    return;
  }
  if (key.kind != CourseKey::kField || key.number > keep_ || key.number > bound_) return;
  const std::size_t n = key.number;
  if (records_.size() < n) {
    records_.resize(n);
    read_.resize(n);
  }
  const auto bit = static_cast<std::uint16_t>(1u << key.field);
  if (read_[n - 1] & bit) return;  // a later line of a key read already
  read_[n - 1] = static_cast<std::uint16_t>(read_[n - 1] | bit);
  Checkpoint &c = records_[n - 1];
  // In the order of kCheckpointKeySuffixes.
  switch (key.field) {
    case 0:
      c.longitude = DoubleOf(line.value);
      break;
    case 1:
      c.latitude = DoubleOf(line.value);
      break;
    case 2:
      c.altitude = DoubleOf(line.value);
      break;
    case 3:
      c.altitudeThreshold = DoubleOf(line.value);
      break;
    case 4:
      c.radius = DoubleOf(line.value);
      break;
    case 5:
      c.maxSpeed = IntOf(line.value);
      break;
    case 6:
      c.altitudeWarnDistance = IntOf(line.value);
      break;
    case 7:
      c.speedWarnDistance = IntOf(line.value);
      break;
    case 8:
      CopyTextOf(line.value, c.name, sizeof c.name);
      break;
    default:
      c.heading = DoubleOf(line.value);
      break;
  }
}

int CourseBuilder::Count(std::size_t bytes) const {
  if (countValue_ <= 0 || countValue_ > kMaxCheckpointCount || static_cast<std::size_t>(countValue_) > bytes) return 0;
  return countValue_;
}

std::vector<Checkpoint> CourseBuilder::TakeCourse(std::size_t bytes) {
  const int count = Count(bytes);
  if (count == 0) return {};
  records_.resize(static_cast<std::size_t>(count));
  read_.clear();
  return std::move(records_);
}

const Checkpoint &CourseBuilder::At(std::size_t n) const {
  static const Checkpoint kNone;
  return n >= 1 && n <= records_.size() ? records_[n - 1] : kNone;
}

std::vector<Checkpoint> ReadCourseFile(const char *path) {
  CourseBuilder course;
  std::size_t bytes = 0;
  if (!ReadTrackLines(path, course, bytes)) return {};
  return course.TakeCourse(bytes);
}

std::vector<Checkpoint> ReadCourseText(std::string text) {
  CourseBuilder course;
  const std::size_t bytes = text.size();
  if (!ReadTrackText(text, course)) return {};
  return course.TakeCourse(bytes);
}
