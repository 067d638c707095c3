// The key/value reader: lines split at "=", keys without spaces, an index of first occurrences
// so that a whole file is read and looked up in time linear in its size. The file stays in one
// buffer and lines are offsets into it, so reading allocates per file, not per line.
#include "plugin/track/key_value_file.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "plugin/track/ascii.h"

namespace {

constexpr const char *kNotFound = "Not Found";

// The key's characters eight at a time, folded, as little-endian words; a key of eight or more
// ends with its last eight characters (overlapping the word before), so every load has a fixed
// size. The same walk serves the hash and the comparison.
template <typename Visit>
bool ForEachWord(std::string_view key, Visit visit) {
  const char *p = key.data();
  const std::size_t n = key.size();
  std::uint64_t w = 0;
  if (n < 8) {
    for (std::size_t i = 0; i < n; ++i) w |= static_cast<std::uint64_t>(static_cast<unsigned char>(p[i])) << (8 * i);
    return visit(FoldEight(w), 0);
  }
  std::size_t i = 0;
  for (; i + 8 < n; i += 8) {
    std::memcpy(&w, p + i, 8);
    if (!visit(FoldEight(w), i)) return false;
  }
  std::memcpy(&w, p + n - 8, 8);
  return visit(FoldEight(w), n - 8);
}

// A hash of the key with ASCII letter case ignored.
std::uint32_t HashNoCase(std::string_view key) {
  std::uint64_t h = key.size() * 0x9e3779b97f4a7c15ull;
  ForEachWord(key, [&h](std::uint64_t w, std::size_t) {
    h = (h ^ w) * 0xbf58476d1ce4e5b9ull;
    return true;
  });
  h ^= h >> 31;
  h *= 0x94d049bb133111ebull;
  return static_cast<std::uint32_t>(h >> 32);
}

// Keys compared without regard to ASCII letter case, eight characters at a time. Words that are
// equal as they stand need no folding, and the last word goes first: the keys of one
// checkpoint differ only in their ends.
bool SameKey(std::string_view a, std::string_view b) {
  const std::size_t n = a.size();
  if (n != b.size()) return false;
  if (n < 8) {
    std::uint64_t u = 0, v = 0;
    for (std::size_t i = 0; i < n; ++i) {
      u |= static_cast<std::uint64_t>(static_cast<unsigned char>(a[i])) << (8 * i);
      v |= static_cast<std::uint64_t>(static_cast<unsigned char>(b[i])) << (8 * i);
    }
    return u == v || FoldEight(u) == FoldEight(v);
  }
  const auto same = [&a, &b](std::size_t at) {
    std::uint64_t u = 0, v = 0;
    std::memcpy(&u, a.data() + at, 8);
    std::memcpy(&v, b.data() + at, 8);
    return u == v || FoldEight(u) == FoldEight(v);
  };
  if (!same(n - 8)) return false;
  for (std::size_t i = 0; i + 8 < n; i += 8)
    if (!same(i)) return false;
  return true;
}

// The blanks that the C library's number conversions skip.
bool IsLeadingBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// For a decimal number too large or too small for a double: its power of ten is positive for
// one that overflows and negative for one that underflows.
bool Overflows(std::string_view number) {
  std::size_t i = 0;
  long long magnitude = 0;
  bool significant = false;
  for (; i < number.size() && IsDigit(number[i]); ++i) {
    if (number[i] != '0') significant = true;
    if (significant) ++magnitude;
  }
  if (i < number.size() && number[i] == '.') {
    for (++i; i < number.size() && IsDigit(number[i]); ++i) {
      if (significant) continue;
      if (number[i] != '0') {
        significant = true;
      } else {
        --magnitude;
      }
    }
  }
  if (i < number.size() && (number[i] == 'e' || number[i] == 'E')) {
    ++i;
    const bool negative = i < number.size() && number[i] == '-';
    if (i < number.size() && (number[i] == '-' || number[i] == '+')) ++i;
    long long exponent = 0;
    for (; i < number.size() && IsDigit(number[i]); ++i)
      if (exponent < 100000) exponent = exponent * 10 + (number[i] - '0');
    magnitude += negative ? -exponent : exponent;
  }
  return magnitude > 0;
}

}  // namespace

std::string JoinWords(const std::vector<std::string> &words, std::size_t first) {
  char buffer[kMaxValueText + 1];
  return std::string(JoinWords(words, first, buffer));
}

namespace {

// Plain decimals as track files write them ("-12.5", "36.0"), read from the front of [p, end):
// with at most 15 digits both the digits and the power of ten are exact doubles, so one division
// rounds as from_chars does. False for anything else (an exponent, more digits, no digit before
// the point), which from_chars reads.
bool PlainDecimalPrefix(const char *p, const char *end, double &out) {
  // More than 15 digits wrap the sum; such a number is refused below all the same.
  std::uint64_t digits = 0;
  const char *const start = p;
  for (; p != end && IsDigit(*p); ++p) digits = digits * 10 + static_cast<unsigned>(*p - '0');
  const std::ptrdiff_t whole = p - start;
  std::ptrdiff_t fraction = 0;
  if (whole > 0 && p != end && *p == '.') {
    const char *const first = ++p;
    for (; p != end && IsDigit(*p); ++p) digits = digits * 10 + static_cast<unsigned>(*p - '0');
    fraction = p - first;
    if (fraction == 0) return false;
  }
  if (whole == 0 || whole + fraction > 15 || (p != end && (*p == 'e' || *p == 'E'))) return false;
  static constexpr double kTen[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                    1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
  out = static_cast<double>(digits) / kTen[fraction];
  return true;
}

}  // namespace

double ParseLeadingDouble(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && IsLeadingBlank(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  // from_chars takes a minus of its own; a second sign is no number.
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) return 0.0;
  const char *begin = text.data() + i;
  const char *end = text.data() + text.size();
  double value = 0.0;
  if (PlainDecimalPrefix(begin, end, value)) return negative ? -value : value;
  // Decimal only, whatever the process's locale.
  const auto [ptr, ec] = std::from_chars(begin, end, value, std::chars_format::general);
  if (ec == std::errc::invalid_argument) return 0.0;
  if (ec == std::errc::result_out_of_range)
    value = Overflows(std::string_view(begin, static_cast<std::size_t>(ptr - begin))) ? HUGE_VAL : 0.0;
  return negative ? -value : value;
}

int ParseLeadingInt(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && IsLeadingBlank(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  long long value = 0;
  for (; i < text.size() && IsDigit(text[i]); ++i)
    if (value <= INT_MAX) value = value * 10 + (text[i] - '0');
  if (negative) value = -value;
  if (value > INT_MAX) return INT_MAX;
  if (value < INT_MIN) return INT_MIN;
  return static_cast<int>(value);
}

std::FILE *OpenTrackFile(const char *path, std::uintmax_t &size) {
  // Asked before the open: opening a FIFO waits for a writer, and a device may never end.
  if (!path || path[0] == '\0') return nullptr;
  std::error_code error;
  const std::filesystem::path name(path);
  if (!std::filesystem::is_regular_file(name, error) || error) return nullptr;
  size = std::filesystem::file_size(name, error);
  if (error || size > kMaxTrackFileBytes) return nullptr;
  return std::fopen(path, "r");
}

bool IsReadableTrackFile(const char *path) {
  std::uintmax_t size = 0;
  std::FILE *f = OpenTrackFile(path, size);
  if (!f) return false;
  std::fclose(f);
  return true;
}

void KeyValueFile::Clear() {
  text_.reset();
  size_ = 0;
  lineNumber_ = 0;
  lines_.clear();
  slots_.clear();
  lastFound_ = 0;
}

void KeyValueFile::Load(const char *path) {
  Clear();
  std::uintmax_t expected = 0;
  std::FILE *f = OpenTrackFile(path, expected);
  if (!f) return;
  const bool read = ReadLines(f, static_cast<std::size_t>(expected));
  std::fclose(f);
  if (!read) {
    Clear();
    return;
  }
  BuildIndex();
}

void KeyValueFile::LoadText(std::string_view text) {
  Clear();
  if (text.size() > kMaxTrackFileBytes) return;
  text_ = std::make_unique_for_overwrite<char[]>(text.size() + 1);
  std::memcpy(text_.get(), text.data(), text.size());
  size_ = static_cast<std::uint32_t>(text.size());
  lines_.reserve(text.size() / 24 + 16);
  std::uint32_t begin = 0, searched = 0;
  SplitLines(begin, searched, size_, true);
  BuildIndex();
}

bool KeyValueFile::ReadLines(std::FILE *f, std::size_t expected) {
  constexpr std::size_t kLimit = kMaxTrackFileBytes;
  constexpr std::size_t kChunk = std::size_t{1} << 16;
  // One byte more than measured, so that the end of the file is seen without growing.
  std::size_t capacity = std::min(expected, kLimit) + 1;
  text_ = std::make_unique_for_overwrite<char[]>(capacity);
  // Track lines are some 30 characters long; a file of shorter ones makes the list grow.
  lines_.reserve(capacity / 24 + 16);
  std::size_t size = 0;
  std::uint32_t begin = 0;     // the first line not split yet
  std::uint32_t searched = 0;  // no line feed lies in [begin, searched)
  for (;;) {
    if (size == capacity) {
      // The file grew after it was measured: beyond the limit it is refused.
      if (capacity > kLimit) return false;
      const std::size_t larger = std::min(capacity * 2, kLimit + 1);
      auto grown = std::make_unique_for_overwrite<char[]>(larger);
      std::memcpy(grown.get(), text_.get(), size);
      text_ = std::move(grown);
      capacity = larger;
    }
    const std::size_t got = std::fread(text_.get() + size, 1, std::min(kChunk, capacity - size), f);
    if (got == 0) break;
    size += got;
    if (size > kLimit) return false;
    // The whole lines of what came in, while they are still in the cache.
    SplitLines(begin, searched, static_cast<std::uint32_t>(size), false);
  }
  size_ = static_cast<std::uint32_t>(size);
  SplitLines(begin, searched, size_, true);
  return true;
}

void KeyValueFile::SplitLines(std::uint32_t &begin, std::uint32_t &searched, std::uint32_t end, bool last) {
  const char *text = text_.get();
  while (begin < end) {
    const std::uint32_t from = std::max(begin, searched);
    const void *lf = std::memchr(text + from, '\n', end - from);
    if (!lf) {
      searched = end;
      // A line without a line feed is whole only at the end of the file.
      if (last) {
        AddLine(begin, end);
        begin = end;
      }
      return;
    }
    const auto stop = static_cast<std::uint32_t>(static_cast<const char *>(lf) - text);
    // A CR before the LF belongs to the line ending.
    AddLine(begin, stop > begin && text[stop - 1] == '\r' ? stop - 1 : stop);
    begin = stop + 1;
  }
}

void KeyValueFile::AddLine(std::uint32_t begin, std::uint32_t end) {
  ++lineNumber_;
  LineParts p;
  if (!CutLine(text_.get(), begin, end, p)) return;
  const std::string_view key(text_.get() + p.key, p.keyLength);
  lines_.push_back(Line{p.key, p.keyLength, p.value, p.valueLength, HashNoCase(key), lineNumber_, p.keyLength != 0});
}

void KeyValueFile::BuildIndex() {
  // At most two thirds full, so that probes stay short. A key's home slot is the top bits of
  // its hash.
  unsigned bits = 4;
  while ((std::size_t{1} << bits) < lines_.size() + lines_.size() / 2) ++bits;
  slots_.assign(std::size_t{1} << bits, Slot{0, 0});
  shift_ = 32 - bits;
  const std::size_t mask = slots_.size() - 1;
  const auto insert = [&](std::uint32_t hash, std::uint32_t index) {
    std::size_t slot = hash >> shift_;
    for (; slots_[slot].line != 0; slot = (slot + 1) & mask) {
      const Slot &taken = slots_[slot];
      if (taken.hash == hash && SameKey(KeyOf(lines_[taken.line - 1]), KeyOf(lines_[index]))) {
        lines_[index].first = false;  // a key seen before keeps its first line
        return;
      }
    }
    slots_[slot] = Slot{hash, index + 1};
  };

  // In file order, so the first line of a key wins. A large table is far from the cache: the
  // home slots of the keys a little further on are fetched while these go in.
  constexpr std::size_t kAhead = 16;
  const std::size_t n = lines_.size();
  for (std::size_t i = 0; i < n; ++i) {
#if defined(__GNUC__)
    if (i + kAhead < n) __builtin_prefetch(&slots_[lines_[i + kAhead].hash >> shift_], 1);
#endif
    if (lines_[i].keyLength != 0) insert(lines_[i].hash, static_cast<std::uint32_t>(i));
  }
}

const KeyValueFile::Line *KeyValueFile::Find(std::string_view key) const {
  if (slots_.empty() || key.empty()) return nullptr;
  // Near the last key found first, ahead of it and then behind: those lines are in the cache,
  // a slot of a large index is not.
  constexpr std::size_t kAhead = 16, kBehind = 12;
  const auto near = [&](std::size_t from, std::size_t to) -> const Line * {
    for (std::size_t i = from; i < to; ++i) {
      const Line &line = lines_[i];
      if (line.keyLength == key.size() && line.first && SameKey(KeyOf(line), key)) {
        lastFound_ = i;
        return &line;
      }
    }
    return nullptr;
  };
  const std::size_t last = lastFound_;
  if (const Line *line = near(last, std::min(lines_.size(), last + kAhead))) return line;
  if (const Line *line = near(last > kBehind ? last - kBehind : 0, last)) return line;

  const std::uint32_t hash = HashNoCase(key);
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t slot = hash >> shift_; slots_[slot].line != 0; slot = (slot + 1) & mask) {
    const Slot &s = slots_[slot];
    if (s.hash == hash && SameKey(KeyOf(lines_[s.line - 1]), key)) {
      lastFound_ = s.line - 1;
      return &lines_[s.line - 1];
    }
  }
  return nullptr;
}

KeyValueLine KeyValueFile::LineAt(std::size_t index) const {
  if (index >= lines_.size()) return {};
  const Line &line = lines_[index];
  char buffer[kMaxValueText + 1];
  return KeyValueLine{line.number, std::string(KeyOf(line)), std::string(ValueTextOf(ValueOf(line), buffer)),
                      line.first};
}

std::string KeyValueFile::GetValueText(std::string_view key) const {
  const Line *line = Find(key);
  if (!line) return kNotFound;
  char buffer[kMaxValueText + 1];
  return std::string(ValueTextOf(ValueOf(*line), buffer));
}

double KeyValueFile::GetDouble(std::string_view key) const {
  const Line *line = Find(key);
  return line ? DoubleOf(ValueOf(*line)) : 0.0;
}

int KeyValueFile::GetInt(std::string_view key) const {
  const Line *line = Find(key);
  return line ? IntOf(ValueOf(*line)) : 0;
}

void KeyValueFile::GetText(std::string_view key, char *destination, std::size_t size) const {
  if (!destination || size == 0) return;
  if (const Line *line = Find(key)) {
    CopyTextOf(ValueOf(*line), destination, size);
  } else {
    destination[0] = '\0';
  }
}

std::string_view ValueTextOf(std::string_view value, char (&buffer)[kMaxValueText + 1]) {
  return JoinWords(SplitText(value, "= "), 0, buffer);
}

namespace {

// The text a number is read from: the value text, or as much of it as reads the same.
std::string_view NumberTextOf(std::string_view value, char (&buffer)[kMaxValueText + 1]) {
  // A number ends at the first space of the value text, so its first word alone reads the same,
  // without joining the rest. A value text of "Not Found" reads as 0 either way. Only a first
  // word that starts with a blank lets the parse go on into the words after it.
  const char *p = value.data();
  const char *const end = p + value.size();
  while (p != end && (*p == '=' || *p == ' ')) ++p;
  if (p == end || IsLeadingBlank(*p)) return ValueTextOf(value, buffer);
  const char *stop = p;
  while (stop != end && *stop != '=' && *stop != ' ') ++stop;
  return {p, std::min(static_cast<std::size_t>(stop - p), kMaxValueText)};
}

}  // namespace

double DoubleOf(std::string_view value) {
  // The usual value, a plain decimal as its first word, is read where it stands; what else
  // the value holds goes through the value text as GetDouble reads it.
  const char *p = value.data();
  const char *const end = p + value.size();
  while (p != end && (*p == '=' || *p == ' ')) ++p;
  if (p == end) return 0.0;
  const char *digits = p + (*p == '-' || *p == '+');
  double v = 0.0;
  if (digits != end && IsDigit(*digits) && PlainDecimalPrefix(digits, end, v)) return *p == '-' ? -v : v;
  char buffer[kMaxValueText + 1];
  const std::string_view text = NumberTextOf(value, buffer);
  return text == kNotFound ? 0.0 : ParseLeadingDouble(text);
}

int IntOf(std::string_view value) {
  // A first word that does not start with a blank is the text read, cut as the value text is.
  const char *p = value.data();
  const char *const end = p + value.size();
  while (p != end && (*p == '=' || *p == ' ')) ++p;
  if (p == end) return 0;
  if (!IsLeadingBlank(*p)) {
    const std::size_t length = std::min(static_cast<std::size_t>(end - p), kMaxValueText);
    return ParseLeadingInt({p, length});
  }
  char buffer[kMaxValueText + 1];
  const std::string_view text = NumberTextOf(value, buffer);
  return text == kNotFound ? 0 : ParseLeadingInt(text);
}

void CopyTextOf(std::string_view value, char *destination, std::size_t size) {
  if (!destination || size == 0) return;
  // Words already one space apart, with no "=" among them, are their own value text.
  const char *p = value.data();
  const char *end = p + value.size();
  while (p != end && (*p == '=' || *p == ' ')) ++p;
  while (end != p && (end[-1] == '=' || end[-1] == ' ')) --end;
  bool joined = true;
  // A space is never the last character here, so the one after it is still in the value.
  for (const char *q = p; q != end && joined; ++q) joined = *q != '=' && (*q != ' ' || q[1] != ' ');
  char buffer[kMaxValueText + 1];
  std::string_view text = joined ? std::string_view(p, std::min(static_cast<std::size_t>(end - p), kMaxValueText))
                                 : ValueTextOf(value, buffer);
  if (text == kNotFound) text = {};
  // As a C string: the text ends at a NUL byte, if the file held one.
  text = text.substr(0, std::min(text.find('\0'), size - 1));
  if (!text.empty()) std::memcpy(destination, text.data(), text.size());
  destination[text.size()] = '\0';
}
