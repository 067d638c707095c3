// The track check: every line the instrument's reader keeps is matched against the keys its
// loader reads, then each checkpoint as the loader builds it is tested for what cannot work.
#include "tools/track_check.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <map>
#include <string_view>

#include "platform/files.h"
#include "plugin/geo/sphere.h"
#include "plugin/track/course_reader.h"
#include "plugin/track/key_value_file.h"
#include "plugin/track/track_lines.h"
#include "tools/text_util.h"

namespace vtools {
namespace {

using Severity = Diagnostic::Severity;

// The fields of a checkpoint and how the loader reads each: text, a number, or a whole number.
enum Field { kName, kLon, kLat, kAlt, kAltThresh, kRadius, kMaxSpeed, kAltWarnDist, kVelWarnDist, kHeading, kFields };
struct FieldRule {
  std::string_view suffix;
  enum { Text, Real, Whole } kind;
};
constexpr FieldRule kRules[kFields] = {{"Name", FieldRule::Text},         {"Lon", FieldRule::Real},
                                       {"Lat", FieldRule::Real},          {"Alt", FieldRule::Real},
                                       {"AltThresh", FieldRule::Real},    {"Radius", FieldRule::Real},
                                       {"MaxSpeed", FieldRule::Whole},    {"AltWarnDist", FieldRule::Whole},
                                       {"VelWarnDist", FieldRule::Whole}, {"Heading", FieldRule::Real}};
constexpr std::string_view kCount = kCheckpointCountKey;
constexpr std::string_view kPrefix = kCheckpointKeyPrefix;

// Every key the loader reads is one of ours, and no other.
constexpr bool SameFields() {
  if (kCheckpointKeySuffixes.size() != kFields) return false;
  for (std::string_view suffix : kCheckpointKeySuffixes) {
    bool found = false;
    for (const FieldRule &r : kRules) found = found || suffix == r.suffix;
    if (!found) return false;
  }
  return true;
}
static_assert(SameFields(), "the check knows every key the loader reads");

char Fold(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (a[i] != b[i] && Fold(a[i]) != Fold(b[i])) return false;
  return true;
}

// Edit distance without regard to case, given up beyond `limit`.
std::size_t Distance(std::string_view a, std::string_view b, std::size_t limit) {
  if (a.size() > b.size() + limit || b.size() > a.size() + limit || a.size() > 64 || b.size() > 64) return limit + 1;
  std::array<std::size_t, 65> row{}, next{};
  for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    next[0] = i;
    std::size_t best = next[0];
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const bool same = Fold(a[i - 1]) == Fold(b[j - 1]);
      next[j] = std::min({row[j] + 1, next[j - 1] + 1, row[j - 1] + (same ? 0 : 1)});
      best = std::min(best, next[j]);
    }
    if (best > limit) return limit + 1;
    row = next;
  }
  return row[b.size()];
}

// A key of the form Checkpoint_<digits>_<rest>, case ignored.
struct KeyParts {
  bool matches = false;
  std::string_view digits, rest;
  long long number = 0;  // the digits' value, held below 10^12
};

KeyParts SplitCheckpointKey(std::string_view key) {
  KeyParts k;
  if (key.size() <= kPrefix.size() || !SameNoCase(key.substr(0, kPrefix.size()), kPrefix)) return k;
  std::size_t i = kPrefix.size();
  const std::size_t start = i;
  while (i < key.size() && key[i] >= '0' && key[i] <= '9') {
    if (k.number < 1000000000000LL) k.number = k.number * 10 + (key[i] - '0');
    ++i;
  }
  if (i == start || i >= key.size() || key[i] != '_') return k;
  k.matches = true;
  k.digits = key.substr(start, i - start);
  k.rest = key.substr(i + 1);
  return k;
}

int FieldOf(std::string_view suffix) {
  for (int f = 0; f < kFields; ++f)
    if (SameNoCase(suffix, kRules[f].suffix)) return f;
  return -1;
}

// How much of a value text reads as a number, by the loader's rule: blanks, one sign, then the
// longest decimal number (a whole number for whole fields).
std::size_t NumberLength(std::string_view text, bool whole) {
  std::size_t i = 0;
  while (i < text.size() &&
         (text[i] == ' ' || text[i] == '\t' || text[i] == '\r' || text[i] == '\v' || text[i] == '\f'))
    ++i;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  const std::size_t digits = i;
  if (whole) {
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
    return i == digits ? 0 : i;
  }
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) return 0;
  double value = 0.0;
  const auto [ptr, ec] = std::from_chars(text.data() + i, text.data() + text.size(), value, std::chars_format::general);
  if (ec == std::errc::invalid_argument) return 0;
  return static_cast<std::size_t>(ptr - text.data());
}

// A key as text a reader can see: tabs and other control characters written as escapes.
std::string Visible(std::string_view key) {
  std::string out;
  for (char c : key.substr(0, 80)) {
    if (c == '\t')
      out += "\\t";
    else if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
      out += Format("\\x%02x", static_cast<unsigned char>(c));
    else
      out += c;
  }
  if (key.size() > 80) out += "...";
  return out;
}

std::string Number(double v) {
  if (std::isnan(v)) return "NaN";
  if (std::isinf(v)) return v > 0 ? "infinity" : "-infinity";
  return Format("%g", v);
}

// Whether a number's value text reads whole as written: one word, a sign at most, then digits
// (with a fraction for a real). What reads otherwise is told by Value, which needs the text.
bool ReadsAsWritten(std::string_view value, bool whole) {
  const char *p = value.data();
  const char *end = p + value.size();
  while (p != end && (*p == '=' || *p == ' ')) ++p;
  while (end != p && (end[-1] == '=' || end[-1] == ' ')) --end;
  if (p == end || end - p > static_cast<std::ptrdiff_t>(kMaxValueText)) return false;
  if (*p == '+' || *p == '-') ++p;
  const char *digits = p;
  while (p != end && *p >= '0' && *p <= '9') ++p;
  if (p == digits) return false;
  if (p != end && *p == '.' && !whole) {
    const char *fraction = ++p;
    while (p != end && *p >= '0' && *p <= '9') ++p;
    if (p == fraction) return false;
  }
  return p == end;
}

// Reads the lines as the reader hands them over, building the course the loader would, then
// checks what it found.
class Checker {
 public:
  Checker(const TrackCheckSettings &settings, TrackCheck &out) : settings_(settings), out_(out) {}

  void Begin(std::size_t expectedBytes) { course_.Begin(expectedBytes); }

  // The count, the fields of each checkpoint and their values, the keys nobody reads.
  void Line(const TrackLine &l) {
    const CourseKey k = ClassifyCourseKey(l.key);
    course_.Take(l, k);
    const int number = static_cast<int>(l.number);
    if (l.key.empty()) {
      char buffer[kMaxValueText + 1];
      if (!ValueTextOf(l.value, buffer).empty()) Say(Severity::Warning, number, "a line without a key is never read");
      return;
    }
    if (k.kind == CourseKey::kCount) {
      if (countLine_) {
        Repeated(l, countLine_);
      } else {
        countLine_ = number;
        countValue_ = ValueText(l);
      }
      return;
    }
    if (k.kind == CourseKey::kOther) {
      const KeyParts parts = SplitCheckpointKey(l.key);
      const int field = parts.matches ? FieldOf(parts.rest) : -1;
      if (field < 0 || parts.digits[0] == '0' || parts.number < 1) {
        unknown_.emplace_back(number, std::string(l.key));
      } else {
        // A number too large for any course's.
        beyond_ = std::max(beyond_, static_cast<std::size_t>(parts.number));
      }
      return;
    }
    const std::size_t n = k.number;
    const int field = FieldOfSuffix(k.field);
    if (seen_.size() < n) seen_.resize(n);
    Seen &s = seen_[n - 1];
    if (!s.firstLine) s.firstLine = number;
    if (s.line[field]) {
      Repeated(l, s.line[field]);
      return;
    }
    s.line[field] = number;
    const int kind = kRules[field].kind;
    if (kind == FieldRule::Text || ReadsAsWritten(l.value, kind == FieldRule::Whole)) return;
    const std::size_t before = out_.diagnostics.size();
    Value(number, l.key, ValueText(l), kind);
    for (std::size_t d = before; d < out_.diagnostics.size(); ++d)
      values_.push_back({n, std::move(out_.diagnostics[d])});
    out_.diagnostics.resize(before);
  }

  // After the last line of a file of `bytes` bytes.
  void Run(std::size_t bytes) {
    bytes_ = bytes;
    CheckCount();
    // The values of checkpoints beyond the course are never read.
    for (Pending &p : values_)
      if (p.checkpoint <= courseSize_) out_.diagnostics.push_back(std::move(p.diagnostic));
    points_.resize(courseSize_);
    out_.gates.resize(courseSize_);
    for (std::size_t n = 1; n <= courseSize_ && n <= seen_.size(); ++n)
      for (int f = 0; f < kFields; ++f) courseHas_[f] = courseHas_[f] || seen_[n - 1].line[f];
    CourseWithout();
    for (std::size_t n = 1; n <= courseSize_; ++n) CheckCheckpoint(static_cast<int>(n));
    Geometry();
    std::stable_sort(out_.diagnostics.begin(), out_.diagnostics.end(),
                     [](const Diagnostic &a, const Diagnostic &b) { return a.line < b.line; });
  }

 private:
  struct Seen {
    std::array<int, kFields> line{};  // the line that counts for each field, 0 when none
    int firstLine = 0;
  };

  bool Defined(int n) const { return static_cast<std::size_t>(n) <= seen_.size() && seen_[n - 1].firstLine; }

  // A key the loader asks for that a mistyped line was probably meant to be.
  std::string MeantBy(int n, Field f) const {
    const auto it = meant_.find(Lower(::CheckpointKey(n, kRules[f].suffix)));
    return it == meant_.end() ? std::string() : Format("; line %d was probably meant for it", it->second);
  }

  void Say(Severity s, int line, std::string message) { out_.diagnostics.push_back({s, line, std::move(message)}); }

  static std::string ValueText(const TrackLine &l) {
    char buffer[kMaxValueText + 1];
    return std::string(ValueTextOf(l.value, buffer));
  }

  // The check's field of the loader's suffix i.
  static int FieldOfSuffix(std::size_t i) {
    static const std::array<int, kCheckpointKeySuffixes.size()> fields = [] {
      std::array<int, kCheckpointKeySuffixes.size()> out{};
      for (std::size_t j = 0; j < out.size(); ++j) out[j] = FieldOf(kCheckpointKeySuffixes[j]);
      return out;
    }();
    return fields[i];
  }

  void Repeated(const TrackLine &l, int firstLine) {
    Say(Severity::Warning, static_cast<int>(l.number),
        Format("'%.*s' repeats the key of line %d; only the first line counts", static_cast<int>(l.key.size()),
               l.key.data(), firstLine));
  }

  // The key a mistyped one was probably meant to be, or empty.
  std::string Likely(std::string_view key) const {
    const KeyParts k = SplitCheckpointKey(key);
    if (k.matches) {
      // A number with leading zeros is never asked for; the field may be mistyped too.
      std::string number(k.digits);
      while (number.size() > 1 && number[0] == '0') number.erase(0, 1);
      int best = -1;
      std::size_t bestDistance = 3;
      for (int f = 0; f < kFields; ++f) {
        const std::size_t d = Distance(k.rest, kRules[f].suffix, 2);
        if (d < bestDistance) best = f, bestDistance = d;
      }
      if (best >= 0 && number != "0") return std::string(kPrefix) + number + "_" + std::string(kRules[best].suffix);
      return {};
    }
    if (Distance(key, kCount, 3) <= 3) return std::string(kCount);
    // Checkpoint_<n>_<field> with the prefix mistyped: Chekpoint_3_Lon, Checkpoint3_Lon.
    const std::size_t underscore = key.rfind('_');
    if (underscore != std::string_view::npos && underscore + 1 < key.size()) {
      const int f = FieldOf(key.substr(underscore + 1));
      std::size_t digitsEnd = underscore, digitsStart = underscore;
      while (digitsStart > 0 && key[digitsStart - 1] >= '0' && key[digitsStart - 1] <= '9') --digitsStart;
      if (f >= 0 && digitsStart < digitsEnd && Distance(key.substr(0, digitsStart), kPrefix, 3) <= 3) {
        std::string number(key.substr(digitsStart, digitsEnd - digitsStart));
        while (number.size() > 1 && number[0] == '0') number.erase(0, 1);
        if (number != "0") return std::string(kPrefix) + number + "_" + std::string(kRules[f].suffix);
      }
    }
    return {};
  }

  void CheckCount() {
    std::size_t defined = seen_.size();
    while (defined > 0 && !seen_[defined - 1].firstLine) --defined;
    // Keys nobody reads, with what they probably meant; a near miss of the count is kept for below.
    std::string countMeant;
    int countMeantLine = 0;
    for (const auto &[number, rawKey] : unknown_) {
      const std::string likely = Likely(rawKey);
      const std::string key = Visible(rawKey);
      if (likely.empty()) {
        Say(Severity::Warning, number, "unknown key '" + key + "' is never read");
      } else {
        Say(Severity::Warning, number, "unknown key '" + key + "' is never read; did you mean '" + likely + "'?");
        meant_.emplace(Lower(likely), number);
        if (likely == kCount && !countLine_ && countMeant.empty()) countMeant = key, countMeantLine = number;
      }
    }

    if (!countLine_) {
      std::string message = "no CheckpointCount: the file defines no course";
      if (!countMeant.empty())
        message += Format("; the count was probably meant to be '%s' (line %d)", countMeant.c_str(), countMeantLine);
      else if (defined)
        message += Format("; add 'CheckpointCount = %zu'", defined);
      Say(Severity::Error, countMeantLine, message);
      return;
    }
    Value(countLine_, kCount, countValue_, FieldRule::Whole);
    const int count = course_.CountValue();
    if (count <= 0 || course_.Count(bytes_) != count) {
      Say(Severity::Error, countLine_,
          Format("CheckpointCount %d defines no course (it must be 1 to %d, and no more than the file has bytes)",
                 count, kMaxCount));
      return;
    }
    courseSize_ = static_cast<std::size_t>(count);
    out_.checkpoints = count;
    const std::size_t highest = std::max(defined, beyond_);
    if (highest > courseSize_) {
      Say(Severity::Warning, countLine_,
          Format("CheckpointCount is %d but checkpoints up to %zu are defined: %s never read; did you mean "
                 "'CheckpointCount = %zu'?",
                 count, highest,
                 highest == courseSize_ + 1 ? Format("%zu is", highest).c_str()
                                            : Format("%zu to %zu are", courseSize_ + 1, highest).c_str(),
                 highest));
    } else if (defined < courseSize_) {
      Say(Severity::Error, countLine_,
          Format("CheckpointCount is %d but only checkpoints up to %zu are defined: the race can never be completed; "
                 "did you mean 'CheckpointCount = %zu'?",
                 count, defined, defined));
    }
  }

  // Reports a number that does not read as written.
  void Value(int line, std::string_view rawKey, std::string_view text, int kind) {
    if (kind == FieldRule::Text) return;
    const bool whole = kind == FieldRule::Whole;
    const std::size_t length = NumberLength(text, whole);
    // Texts for the messages are made only when there is one to give.
    const auto key = [&] { return Visible(rawKey); };
    const auto shown = [&] { return std::string(text.substr(0, 40)) + (text.size() > 40 ? "..." : ""); };
    if (text.empty()) {
      Say(Severity::Warning, line, "'" + key() + "' has no value and reads as 0");
    } else if (length == 0) {
      Say(Severity::Error, line, "'" + key() + "': '" + shown() + "' is not a number and reads as 0");
    } else if (length < text.size()) {
      const std::string read(text.substr(0, length));
      const bool fraction = whole && text[length] == '.' && NumberLength(text, false) > length;
      Say(Severity::Warning, line,
          "'" + key() + "': '" + shown() + "' reads as " + read +
              (fraction ? " (a whole number: the fraction is dropped)" : " (the rest is ignored)"));
    }
  }

  void CheckCheckpoint(int n) {
    const Seen none{};
    const Seen &s = static_cast<std::size_t>(n) <= seen_.size() ? seen_[n - 1] : none;
    if (!s.firstLine) {
      // Once per run of missing numbers, and only between defined ones: missing ones at the end
      // are the count's mistake, reported with the count.
      if (n > 1 && !Defined(n - 1)) return;
      int next = n;
      while (static_cast<std::size_t>(next) <= courseSize_ && !Defined(next)) ++next;
      if (static_cast<std::size_t>(next) > courseSize_) return;
      const int last = next - 1;
      Say(Severity::Error, seen_[next - 1].firstLine,
          (last == n ? Format("checkpoint %d is not defined", n)
                     : Format("checkpoints %d to %d are not defined", n, last)) +
              Format(": the numbers jump from %d to %d; ", n - 1, next) + (last == n ? "it stands" : "each stands") +
              " at 0°, 0° with an empty band and no radius");
      return;
    }
    const Checkpoint &c = course_.At(static_cast<std::size_t>(n));
    const int at = s.firstLine;
    auto lineOf = [&](Field f) { return s.line[f] ? s.line[f] : at; };
    const auto name = [&] { return Named(n, c.name); };
    const auto key = [&](Field f) { return ::CheckpointKey(n, kRules[f].suffix); };
    // Where its keys put it: a key the whole course leaves out is taken as meant.
    const bool placed = (s.line[kLon] || !courseHas_[kLon]) && (s.line[kLat] || !courseHas_[kLat]) &&
                        std::isfinite(c.longitude) && std::isfinite(c.latitude);
    points_[static_cast<std::size_t>(n - 1)] = {c.longitude, c.latitude, at, placed};
    out_.gates[static_cast<std::size_t>(n - 1)] = GateOf(c);

    // The keys a checkpoint needs, each named with what the loader takes in its place.
    if (!s.line[kLon] && !s.line[kLat]) {
      Say(Severity::Error, at,
          name() + " has neither " + key(kLon) + " nor " + key(kLat) + ": both default to 0°, so it stands at 0°, 0°" +
              MeantBy(n, kLon) + MeantBy(n, kLat));
    } else if ((!s.line[kLon] && courseHas_[kLon]) || (!s.line[kLat] && courseHas_[kLat])) {
      const Field missing = s.line[kLon] ? kLat : kLon;
      Say(Severity::Error, at,
          name() + " has no " + key(missing) + ": it defaults to 0°, so the checkpoint stands on the " +
              (missing == kLon ? "prime meridian" : "equator") + MeantBy(n, missing));
    }
    if (!s.line[kName] && courseHas_[kName])
      Say(Severity::Warning, at,
          name() + " has no " + key(kName) + ": it defaults to no name, so the instrument and the race log show none" +
              MeantBy(n, kName));
    if (!s.line[kAlt] && courseHas_[kAlt])
      Say(Severity::Warning, at,
          name() + " has no " + key(kAlt) + ": it defaults to 0 m, which centres the band on the surface" +
              MeantBy(n, kAlt));
    for (Field f : {kLon, kLat, kAlt, kAltThresh, kRadius, kHeading}) {
      const double v = f == kLon         ? c.longitude
                       : f == kLat       ? c.latitude
                       : f == kAlt       ? c.altitude
                       : f == kAltThresh ? c.altitudeThreshold
                       : f == kRadius    ? c.radius
                                         : c.heading;
      if (!std::isfinite(v))
        Say(Severity::Error, lineOf(f),
            name() + ": " + std::string(kRules[f].suffix) + " is " + Number(v) + "; no vessel can pass it");
    }
    if (std::isfinite(c.latitude) && std::fabs(c.latitude) > 90.0)
      Say(Severity::Warning, lineOf(kLat), name() + Format(": Lat %g lies beyond the poles", c.latitude));

    // The band: strictly between Alt - AltThresh and Alt + AltThresh.
    if (!s.line[kAltThresh]) {
      Say(Severity::Error, at,
          name() + " has no " + key(kAltThresh) +
              ": it defaults to 0 m, which leaves the band no height; no altitude is strictly inside it, so no "
              "vessel can pass" +
              MeantBy(n, kAltThresh));
    } else if (c.altitudeThreshold <= 0.0) {
      Say(Severity::Error, lineOf(kAltThresh),
          name() + Format(": AltThresh %g leaves the band no height; no altitude is strictly inside it, so no vessel "
                          "can pass",
                          c.altitudeThreshold));
    } else if (s.line[kAlt] && std::isfinite(c.altitude) && std::isfinite(c.altitudeThreshold) &&
               c.altitude - c.altitudeThreshold < 0.0) {
      Say(Severity::Warning, lineOf(kAlt),
          name() + Format(": the band's lower edge Alt - AltThresh = %g m lies below the surface",
                          c.altitude - c.altitudeThreshold));
    }
    if (c.radius < 0.0) {
      Say(Severity::Error, lineOf(kRadius), name() + Format(": Radius %g is negative; no vessel can pass", c.radius));
    } else if (!s.line[kRadius]) {
      Say(Severity::Error, at,
          name() + " has no " + key(kRadius) + ": it defaults to 0 m, so a vessel must hit its centre exactly to pass" +
              MeantBy(n, kRadius));
    }
    if (c.maxSpeed < 0)
      Say(Severity::Error, lineOf(kMaxSpeed),
          name() + Format(": MaxSpeed %g is negative; no vessel can pass", c.maxSpeed));
    if (c.altitudeWarnDistance < 0)
      Say(Severity::Warning, lineOf(kAltWarnDist),
          name() + Format(": AltWarnDist %g is negative; the altitude warning never blinks", c.altitudeWarnDistance));
    if (c.speedWarnDistance < 0)
      Say(Severity::Warning, lineOf(kVelWarnDist),
          name() + Format(": VelWarnDist %g is negative; the speed warning never blinks", c.speedWarnDistance));

    // The frame-skip risk: between two frames a vessel moves speed x step; a circle it crosses
    // with no frame inside cannot be passed. Through the middle that takes more than the diameter.
    const double speed = settings_.speed > 0.0 ? settings_.speed : c.maxSpeed > 0 ? c.maxSpeed : 0.0;
    if (speed > 0.0 && c.radius > 0.0 && std::isfinite(c.radius)) {
      const double stride = speed * settings_.step;
      const auto why = [&] {
        return Format(" at %g m/s and %g s frames a vessel moves %g m between frames", speed, settings_.step, stride) +
               (settings_.speed > 0.0 ? "" : " (its MaxSpeed)");
      };
      if (stride > 2.0 * c.radius) {
        Say(Severity::Error, lineOf(kRadius),
            name() + Format(": Radius %g m can be flown through without a frame inside it:", c.radius) + why() +
                Format("; make it at least %g m", stride));
      } else if (stride > c.radius) {
        Say(Severity::Warning, lineOf(kRadius),
            name() + Format(": Radius %g m can be missed off its centre:", c.radius) + why() +
                Format("; make it at least %g m", stride));
      }
    }
  }

  // A key that no checkpoint of the course has is said once for the course: a course along the
  // equator may leave every Lat out on purpose, but one checkpoint without it stands far off.
  void CourseWithout() {
    if (courseSize_ == 0) return;
    const std::string key = std::string(kPrefix) + "n_";
    if (!courseHas_[kLat] && courseHas_[kLon])
      Say(Severity::Warning, countLine_,
          "no checkpoint has a " + key +
              "Lat: each defaults to 0°, so the course runs along the equator; give the "
              "latitudes if that is not meant");
    if (!courseHas_[kLon] && courseHas_[kLat])
      Say(Severity::Warning, countLine_,
          "no checkpoint has a " + key +
              "Lon: each defaults to 0°, so the course runs along the prime meridian; give "
              "the longitudes if that is not meant");
    if (!courseHas_[kName])
      Say(Severity::Warning, countLine_,
          "no checkpoint has a " + key +
              "Name: each defaults to no name, so the instrument and the race log show none");
    if (!courseHas_[kAlt])
      Say(Severity::Warning, countLine_,
          "no checkpoint has an " + key + "Alt: each defaults to 0 m, which centres every band on the surface");
  }

  static std::string Named(int n, const std::string &name) {
    return Format("checkpoint %d", n) + (name.empty() ? std::string() : " (" + name + ")");
  }

  // The legs as the instrument measures them, and a leg far longer than the others: a sign
  // flipped or a degree mistyped moves a checkpoint hundreds of kilometres off the course.
  void Geometry() {
    const std::size_t n = points_.size();
    const double radius = settings_.bodyRadius / kMetresPerKm;
    out_.legs.resize(n > 0 ? n - 1 : 0);
    std::vector<double> measured;  // the lengths of the legs whose ends stand where their keys say
    for (std::size_t i = 0; i + 1 < n; ++i) {
      const Point &a = points_[i], &b = points_[i + 1];
      Leg &leg = out_.legs[i];
      leg.length = std::fabs(
          GreatCircleDistance(a.lon * kRadPerDeg, a.lat * kRadPerDeg, b.lon * kRadPerDeg, b.lat * kRadPerDeg, radius));
      if (settings_.bearings)
        leg.bearing = WholeBearing(a.lon * kRadPerDeg, a.lat * kRadPerDeg, b.lon * kRadPerDeg, b.lat * kRadPerDeg);
      out_.length += leg.length;
      if (a.placed && b.placed) measured.push_back(leg.length);
    }
    std::sort(measured.begin(), measured.end());
    // A leg is measured against the median of the legs shorter than itself (zero-length ones
    // aside), so that the two long legs to and from one misplaced checkpoint do not hide each other.
    const auto firstLong = std::upper_bound(measured.begin(), measured.end(), 0.0);
    std::vector<double> against(out_.legs.size(), 0.0);  // 0: not far longer
    for (std::size_t i = 0; i < out_.legs.size(); ++i) {
      if (!points_[i].placed || !points_[i + 1].placed) continue;
      const double length = out_.legs[i].length;
      const auto shorter = std::lower_bound(measured.begin(), measured.end(), length);
      if (shorter <= firstLong) continue;
      const double median = *(firstLong + (shorter - firstLong - 1) / 2);
      if (length > kFarLonger * median) against[i] = median;
    }
    const std::string on = " on " + settings_.body;
    for (std::size_t i = 0; i < against.size(); ++i) {
      if (against[i] == 0.0) continue;
      const Leg &leg = out_.legs[i];
      if (i + 1 < against.size() && against[i + 1] != 0.0) {
        // Both legs of one checkpoint: that checkpoint is the one out of place.
        const Point &p = points_[i + 1];
        Say(Severity::Warning, p.line,
            Named(static_cast<int>(i) + 2, out_.gates[i + 1].name) + " lies " + Km(leg.length) + " from checkpoint " +
                std::to_string(i + 1) + " and " + Km(out_.legs[i + 1].length) + " from checkpoint " +
                std::to_string(i + 3) + on + ", where the course's shorter legs are about " +
                Km(std::min(against[i], against[i + 1])) + ": is a sign or a degree mistyped in its Lon or Lat?");
        ++i;
        continue;
      }
      Say(Severity::Warning, points_[i + 1].line,
          "the leg from " + Named(static_cast<int>(i) + 1, out_.gates[i].name) + " to " +
              Named(static_cast<int>(i) + 2, out_.gates[i + 1].name) + " is " + Km(leg.length) + " long" + on +
              Format(", %.0f times the ", leg.length / against[i]) + Km(against[i]) +
              " of the course's shorter legs: is a sign or a degree mistyped in a Lon or Lat?");
    }
  }

  static std::string Km(double km) { return Format(km >= 100.0 ? "%.0f km" : km >= 1.0 ? "%.1f km" : "%.2f km", km); }

  // A leg this many times as long as the median of the shorter ones is far longer.
  static constexpr double kFarLonger = 5.0;
  static constexpr double kMetresPerKm = 1000.0;
  static constexpr int kMaxCount = kMaxCheckpointCount;
  static constexpr std::size_t kMaxNumber = kMaxCheckpointCount;

  struct Pending {
    std::size_t checkpoint;
    Diagnostic diagnostic;
  };
  // Where a checkpoint stands [deg]; placed when its position is finite and not a key's default
  // that only this checkpoint takes.
  struct Point {
    double lon = 0.0, lat = 0.0;
    int line = 0;
    bool placed = false;
  };

  const TrackCheckSettings &settings_;
  TrackCheck &out_;
  std::vector<Seen> seen_;
  std::vector<std::pair<int, std::string>> unknown_;  // lines with keys the loader never reads
  std::vector<Pending> values_;                       // what the values of checkpoints' keys read as
  std::vector<Point> points_;                         // the course's checkpoints
  std::array<bool, kFields> courseHas_{};             // some checkpoint of the course has the key
  std::string countValue_;
  std::map<std::string, int> meant_;  // the likely key of a mistyped line, lower case, and its line  // indexes of
                                      // lines with keys the loader never reads
  std::size_t beyond_ = 0;            // the highest checkpoint number beyond any course's size
  CourseBuilder course_;              // the course as the loader reads it
  std::size_t bytes_ = 0;             // of the file
  int countLine_ = 0;
  std::size_t courseSize_ = 0;
};

}  // namespace

int TrackCheck::Errors() const {
  return static_cast<int>(std::count_if(diagnostics.begin(), diagnostics.end(),
                                        [](const Diagnostic &d) { return d.severity == Severity::Error; }));
}
int TrackCheck::Warnings() const { return static_cast<int>(diagnostics.size()) - Errors(); }

TrackCheck CheckTrackFile(const std::string &path, const TrackCheckSettings &settings) {
  TrackCheck out;
  out.path = path;
  // What the instrument opens, the check reads: a regular file (links followed) of bounded size,
  // here opened without waiting, so that a FIFO named on the command line is refused.
  std::string text;
  if (const platform::FileResult read = platform::ReadFile(path, kMaxTrackFileBytes, text); !read) {
    const std::string why = read.problem == platform::FileProblem::Missing ? "no such file" : read.Text();
    out.diagnostics.push_back({Severity::Error, 0, "the instrument cannot read this track: " + why});
    return out;
  }
  out.opened = true;
  Checker checker(settings, out);
  const bool read = ReadTrackText(text, checker);
  checker.Run(text.size());
  if (!read) out.gates.clear();  // the instrument's reader gives no course
  return out;
}

std::string FormatDiagnostic(const TrackCheck &check, const Diagnostic &d) {
  return simhost::FormatDiagnostic(d.severity, {check.path, d.line, d.message});
}

}  // namespace vtools
