// The floors of reading numbers and courses, for every benchmark that measures a read.
#pragma once

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <vector>

#include "plugin/race/race_state.h"

namespace vbench {

// The least an exact conversion of the decimal [p, end) does: a decimal of at most 15 digits by
// one division of two exact doubles, anything else with from_chars.
inline void FloorDecimal(const char *p, const char *end, double &out) {
  static constexpr double kTen[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                    1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
  const char *q = p;
  const bool negative = q != end && *q == '-';
  q += negative;
  std::uint64_t digits = 0;
  int count = 0, fraction = 0;
  bool point = false;
  for (; q != end; ++q) {
    if (*q >= '0' && *q <= '9') {
      digits = digits * 10 + static_cast<unsigned>(*q - '0');
      ++count;
      fraction += point;
    } else if (*q == '.' && !point) {
      point = true;
    } else {
      break;
    }
  }
  if (q == end && count > 0 && count <= 15) {
    const double v = static_cast<double>(digits) / kTen[fraction];
    out = negative ? -v : v;
    return;
  }
  std::from_chars(p, end, out);
}

// The floor of a track load, written apart from the loader: what any reader of these files must
// do. It reads the file's bytes in 64 KiB chunks into one buffer that stays in the cache, splits
// them into lines, cuts each line at its comment, splits the key from the value at the "=",
// matches the key (ASCII letter case ignored, as the format wants) to the count or to a
// checkpoint's number and field, keeps only the first line of each key, and converts the value
// exactly into the loader's own record (a Checkpoint, its name copied): a decimal of at most 15
// digits by one division of two exact doubles (the least an exact conversion can do), anything
// else with from_chars. It knows what no loader may assume: that the count comes first, that keys
// hold no blanks and that every value is one word or the name.
class FloorReader {
 public:
  void Load(const char *path, std::vector<Checkpoint> &course) {
    std::FILE *f = std::fopen(path, "rb");
    if (!f) return;
    records_.clear();
    seen_.clear();
    buffer_.resize(kChunk);
    std::size_t held = 0;  // bytes of an unfinished line at the front of the buffer
    for (;;) {
      if (held == buffer_.size()) buffer_.resize(2 * buffer_.size());
      const std::size_t got = std::fread(buffer_.data() + held, 1, buffer_.size() - held, f);
      const std::size_t end = held + got;
      std::size_t begin = 0;
      for (;;) {
        const void *lf = std::memchr(buffer_.data() + begin, '\n', end - begin);
        if (!lf) break;
        const std::size_t stop = static_cast<std::size_t>(static_cast<const char *>(lf) - buffer_.data());
        Line(buffer_.data() + begin, buffer_.data() + stop);
        begin = stop + 1;
      }
      held = end - begin;
      std::memmove(buffer_.data(), buffer_.data() + begin, held);
      if (got == 0) break;
    }
    if (held) Line(buffer_.data(), buffer_.data() + held);
    std::fclose(f);
    course = std::move(records_);
  }

 private:
  static constexpr std::size_t kChunk = std::size_t{1} << 16;

  // A word of small letters, digits and underscores that keys are compared with.
  template <std::size_t N>
  struct Word {
    constexpr Word(const char (&text)[N]) {
      for (std::size_t i = 0; i < N; ++i) s[i] = text[i];
    }
    // Bytes [at, at + n) as a little-endian number, and the bit that folds each letter among them.
    constexpr std::uint64_t Bytes(std::size_t at, std::size_t n) const {
      std::uint64_t w = 0;
      for (std::size_t i = 0; i < n; ++i) w |= std::uint64_t(static_cast<unsigned char>(s[at + i])) << (8 * i);
      return w;
    }
    constexpr std::uint64_t Fold(std::size_t at, std::size_t n) const {
      std::uint64_t w = 0;
      for (std::size_t i = 0; i < n; ++i)
        w |= std::uint64_t(s[at + i] >= 'a' && s[at + i] <= 'z' ? 0x20 : 0) << (8 * i);
      return w;
    }
    char s[N];
  };

  // The N - 1 characters at p spell w, ASCII letters compared without their case: eight at a time.
  template <Word w, std::size_t N = sizeof w.s>
  static bool Is(const char *p) {
    constexpr std::size_t n = N - 1;
    std::uint64_t a = 0, b = 0;
    if constexpr (n <= 8) {
      std::memcpy(&a, p, n);
      return (a | w.Fold(0, n)) == w.Bytes(0, n);
    } else {
      std::memcpy(&a, p, 8);
      std::memcpy(&b, p + 8, n - 8);
      return ((a | w.Fold(0, 8)) == w.Bytes(0, 8)) & ((b | w.Fold(8, n - 8)) == w.Bytes(8, n - 8));
    }
  }

  static int Field(const char *p, std::size_t n) {
    switch (n) {
      case 3:
        return Is<"lon">(p) ? 0 : Is<"lat">(p) ? 1 : Is<"alt">(p) ? 2 : -1;
      case 4:
        return Is<"name">(p) ? 8 : -1;
      case 6:
        return Is<"radius">(p) ? 4 : -1;
      case 7:
        return Is<"heading">(p) ? 9 : -1;
      case 8:
        return Is<"maxspeed">(p) ? 5 : -1;
      case 9:
        return Is<"altthresh">(p) ? 3 : -1;
      case 11:
        return Is<"altwarndist">(p) ? 6 : Is<"velwarndist">(p) ? 7 : -1;
      default:
        return -1;
    }
  }

  static void Real(const char *p, const char *end, double &out) { FloorDecimal(p, end, out); }

  static int Whole(const char *p, const char *end) {
    const bool negative = p != end && *p == '-';
    int v = 0;
    for (p += negative; p != end && *p >= '0' && *p <= '9'; ++p) v = v * 10 + (*p - '0');
    return negative ? -v : v;
  }

  void Line(const char *p, const char *end) {
    if (const void *semicolon = std::memchr(p, ';', static_cast<std::size_t>(end - p)))
      end = static_cast<const char *>(semicolon);
    const char *eq = static_cast<const char *>(std::memchr(p, '=', static_cast<std::size_t>(end - p)));
    if (!eq) return;
    const char *keyEnd = eq;
    while (keyEnd > p && keyEnd[-1] == ' ') --keyEnd;
    const char *value = eq + 1;
    while (value < end && value[0] == ' ') ++value;
    while (end > value && end[-1] == ' ') --end;
    const std::size_t keyLength = static_cast<std::size_t>(keyEnd - p);
    if (keyLength == 15 && Is<"checkpointcount">(p)) {
      const int count = Whole(value, end);
      if (count > 0 && count <= (1 << 18) && records_.empty()) {
        records_.resize(static_cast<std::size_t>(count));
        seen_.resize(static_cast<std::size_t>(count));
      }
      return;
    }
    if (keyLength < 15 || !Is<"checkpoint_">(p)) return;
    const char *digits = p + 11;
    std::size_t n = 0;
    const auto [afterDigits, ec] = std::from_chars(digits, keyEnd, n);
    if (ec != std::errc() || *digits == '0' || afterDigits == keyEnd || *afterDigits != '_') return;
    const int field = Field(afterDigits + 1, static_cast<std::size_t>(keyEnd - afterDigits - 1));
    if (field < 0 || n < 1 || n > records_.size()) return;
    std::uint16_t &seen = seen_[n - 1];
    if (seen & (1u << field)) return;
    seen = static_cast<std::uint16_t>(seen | (1u << field));
    Checkpoint &c = records_[n - 1];
    switch (field) {
      case 0:
        return Real(value, end, c.longitude);
      case 1:
        return Real(value, end, c.latitude);
      case 2:
        return Real(value, end, c.altitude);
      case 3:
        return Real(value, end, c.altitudeThreshold);
      case 4:
        return Real(value, end, c.radius);
      case 5:
        c.maxSpeed = Whole(value, end);
        return;
      case 6:
        c.altitudeWarnDistance = Whole(value, end);
        return;
      case 7:
        c.speedWarnDistance = Whole(value, end);
        return;
      case 8: {
        const std::size_t length = std::min(static_cast<std::size_t>(end - value), sizeof c.name - 1);
        std::memcpy(c.name, value, length);
        c.name[length] = '\0';
        return;
      }
      default:
        return Real(value, end, c.heading);
    }
  }

  std::vector<char> buffer_;
  std::vector<Checkpoint> records_;
  std::vector<std::uint16_t> seen_;  // the fields of each record already read
};

}  // namespace vbench
