// The recorder's trajectory format: header lines (which come again when the reference or the
// frame changes) and sample lines of time, position and rates.
#include "simhost/flight_recording.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <unordered_map>

#include "simhost/mjd.h"

namespace simhost {
namespace {

// Reads a recorded trajectory from text and gives the position and motion at a time within it or
// after it. The parser checks each line and builds a list of samples in time order, each tied to a
// reference body by index. A cursor finds the two samples around a time and a cubic curve joins
// them. Past the last sample, the flight goes on along a coast made once from that sample's state.
// The later steps rely on the order and limits that the parser enforces.
constexpr double kPi = std::numbers::pi;

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// Cuts the next word off the front of s and returns it; the result is empty once only blanks are
// left. It is a view into the same text, not a copy.
std::string_view NextWord(std::string_view &s) {
  std::size_t i = 0;
  while (i < s.size() && IsBlank(s[i])) ++i;
  std::size_t j = i;
  while (j < s.size() && !IsBlank(s[j])) ++j;
  std::string_view word = s.substr(i, j - i);
  s.remove_prefix(j);
  return word;
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

// The whole word must be one finite number: "12x" fails because the parse stops early, and "inf"
// parses but is refused. The plus sign is removed first because from_chars does not take one.
bool Number(std::string_view w, double &out) {
  if (!w.empty() && w.front() == '+') w.remove_prefix(1);
  const auto [end, ec] = std::from_chars(w.data(), w.data() + w.size(), out);
  return ec == std::errc() && end == w.data() + w.size() && std::isfinite(out);
}

// Only w is folded to upper case, so key must be given in capitals.
bool IsKeyword(std::string_view w, std::string_view key) {
  if (w.size() != key.size()) return false;
  for (std::size_t i = 0; i < w.size(); ++i)
    if (std::toupper(static_cast<unsigned char>(w[i])) != key[i]) return false;
  return true;
}

// Into (-pi, pi]. remainder can return either end, so -pi is moved to pi and each direction has
// one value. For example, 3.5 becomes about -2.783.
double WrapPi(double a) {
  a = std::remainder(a, 2.0 * kPi);
  return a <= -kPi ? a + 2.0 * kPi : a;
}

std::string Quoted(std::string_view s) { return "'" + std::string(s.substr(0, 60)) + "'"; }

std::string Short(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%.6g", v);
  return text;
}

// What puts a sample (t, radius, lon, lat and their rates) beyond what a recording may hold.
std::optional<std::string> Beyond(const double (&v)[7]) {
  if (std::abs(v[0]) > kMaxRecordingTime)
    return "the sample time " + Short(v[0]) + " s lies beyond +-" + Short(kMaxRecordingTime) + " s";
  // Compared without abs: the parser has already refused a radius of zero or less.
  if (v[1] > kMaxStateDistance)
    return "the radius " + Short(v[1]) + " m is farther than " + Short(kMaxStateDistance) + " m";
  // The recorder's ten digits may put a pole a hair beyond pi/2.
  if (std::abs(v[3]) > kPi / 2 + 1e-9) return "the latitude " + Short(v[3]) + " rad lies beyond a pole";
  if (std::abs(v[4]) > kMaxStateSpeed) return "the climb rate " + Short(v[4]) + " m/s is faster than light";
  for (int k : {5, 6})
    if (std::abs(v[k]) > kMaxAngularRate)
      return std::string(k == 5 ? "the longitude" : "the latitude") + " rate " + Short(v[k]) + " rad/s exceeds " +
             Short(kMaxAngularRate) + " rad/s";
  return std::nullopt;
}

}  // namespace

std::optional<std::string> OffsetProblem(double offset) {
  if (std::abs(offset) <= kMaxRecordingTime) return std::nullopt;
  return "the offset " + Short(offset) + " s lies beyond +-" + Short(kMaxRecordingTime) + " s";
}

// Header lines set a state that holds for the samples after them until it is set again. The first
// problem ends the parse with its line number; blank lines are skipped but still counted.
Result<FlightRecording> ParsePosFile(std::string_view text, const std::string &file) {
  FlightRecording rec;
  auto fail = [&](int line, std::string message) -> Result<FlightRecording> {
    return Problem{file, line, std::move(message)};
  };
  bool haveRef = false, haveFrame = false, haveCoords = false;
  std::size_t ref = 0;
  std::unordered_map<std::string_view, std::size_t> refIndex;  // views into text
  int lineNo = 0;
  std::size_t start = 0;
  // Only a guess at the capacity, to save regrowth: 9600 bytes of text reserve room for 100
  // samples.
  rec.samples.reserve(text.size() / 96);
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    // Without a final newline this lands one past the size, which ends the loop just as well.
    start = end + 1;
    ++lineNo;
    std::string_view rest = line;
    const std::string_view first = NextWord(rest);
    if (first.empty()) continue;
    const char c = first.front();
    // The first character alone tells a sample from a header line, so a malformed number is
    // reported as a bad sample time, not as an unknown line.
    if (std::isdigit(static_cast<unsigned char>(c)) || c == '-' || c == '+' || c == '.') {
      if (!haveRef || !haveFrame || !haveCoords)
        return fail(lineNo, "a sample before the REF, FRM and CRD lines that give its meaning");
      double v[7];
      if (!Number(first, v[0])) return fail(lineNo, "the sample time is not a number: " + Quoted(first));
      for (int k = 1; k < 7; ++k) {
        const std::string_view w = NextWord(rest);
        if (w.empty()) return fail(lineNo, "a sample needs 7 numbers, this one has " + std::to_string(k));
        if (!Number(w, v[k])) return fail(lineNo, "not a number: " + Quoted(w));
      }
      if (!Trim(rest).empty()) return fail(lineNo, "a sample needs 7 numbers, this one has more");
      // Equal times are let through, and Interpolate treats such a pair as a jump. Times that go
      // back would break the binary search in the cursor.
      if (!rec.samples.empty() && v[0] < rec.samples.back().t) return fail(lineNo, "the sample time goes back");
      if (v[1] <= 0.0) return fail(lineNo, "the radius must be positive");
      if (std::optional<std::string> beyond = Beyond(v)) return fail(lineNo, *beyond);
      rec.samples.push_back({v[0], v[1], v[2], v[3], v[4], v[5], v[6], ref});
      continue;
    }
    const std::string_view arg = NextWord(rest);
    if (!IsKeyword(first, "STARTMJD") && !IsKeyword(first, "REF") && !IsKeyword(first, "FRM") &&
        !IsKeyword(first, "CRD"))
      return fail(lineNo, "unknown line " + Quoted(first));
    if (!Trim(rest).empty()) return fail(lineNo, "unexpected " + Quoted(Trim(rest)) + " after " + std::string(first));
    if (IsKeyword(first, "STARTMJD")) {
      double mjd;
      if (!Number(arg, mjd)) return fail(lineNo, "STARTMJD needs a date: " + Quoted(arg));
      if (std::abs(mjd) > kMaxMjd)
        return fail(lineNo, "STARTMJD " + Short(mjd) + " lies beyond MJD +-" + Short(kMaxMjd));
      // The first date counts; later ones are still checked but change nothing.
      if (!rec.startMjd) rec.startMjd = mjd;
    } else if (IsKeyword(first, "REF")) {
      if (arg.empty()) return fail(lineNo, "REF needs a body");
      // Found by hash: a file may name many references, and each comes again at every change.
      const auto [it, added] = refIndex.try_emplace(arg, rec.refs.size());
      // A new name gets the present size of refs as its index, so refs and refLines grow in step
      // and a sample's ref indexes both. Names are compared exactly as written, case included.
      if (added) {
        rec.refs.emplace_back(arg);
        rec.refLines.push_back(lineNo);
      }
      ref = it->second;
      haveRef = true;
    } else if (IsKeyword(first, "FRM")) {
      if (!IsKeyword(arg, "EQUATORIAL"))
        return fail(lineNo, "frame " + Quoted(arg) + " is not supported (only FRM EQUATORIAL)");
      haveFrame = true;
    } else {
      if (!IsKeyword(arg, "POLAR"))
        return fail(lineNo, "coordinates " + Quoted(arg) + " are not supported (only CRD POLAR)");
      haveCoords = true;
    }
  }
  if (rec.samples.empty()) return fail(0, "the recording holds no samples");
  return rec;
}

double RecordedPoint::Airspeed() const { return std::sqrt(east * east + north * north + dRadius * dRadius); }

double RecordedPoint::Heading() const {
  const double h = std::atan2(east, north);
  return h < 0.0 ? h + 2.0 * kPi : h;
}

// A cubic Hermite curve through both samples that also matches their rates, so speed does not jump
// where two spans meet. Passing the same sample twice gives a span of zero and returns that
// sample, which the callers use at the ends of the recording.
RecordedPoint Interpolate(const PosSample &a, const PosSample &b, double t) {
  const double h = b.t - a.t;
  RecordedPoint p;
  p.ref = a.ref;
  if (!(h >= kMinCurveSpan) || a.ref != b.ref) {
    // One moment (times closer than a curve spans) or a change of reference: no curve between.
    const PosSample &s = (t >= b.t) ? b : a;
    p.ref = s.ref;
    p.radius = s.radius, p.lon = WrapPi(s.lon), p.lat = std::clamp(s.lat, -kPi / 2, kPi / 2);
    p.dRadius = s.dRadius, p.dLon = s.dLon, p.dLat = s.dLat;
  } else {
    const double s = std::clamp((t - a.t) / h, 0.0, 1.0);
    const double s2 = s * s, s3 = s2 * s;
    // Weights of the end values and end rates. Halfway, at s = 0.5, they are h00 = h01 = 0.5, h10
    // = 0.125 and h11 = -0.125, so equal rates at both ends cancel and leave the mean of the
    // values.
    const double h00 = 2 * s3 - 3 * s2 + 1, h10 = s3 - 2 * s2 + s, h01 = -2 * s3 + 3 * s2, h11 = s3 - s2;
    // Derivatives with respect to s, divided by h for time.
    const double d00 = (6 * s2 - 6 * s) / h, d10 = 3 * s2 - 4 * s + 1, d11 = 3 * s2 - 2 * s;
    auto curve = [&](double y0, double m0, double y1, double m1, double &rate) {
      // The derivative of h01 is -d00: the difference first, so that large values never overflow.
      rate = d00 * (y0 - y1) + d10 * m0 + d11 * m1;
      return h00 * y0 + h10 * h * m0 + h01 * y1 + h11 * h * m1;
    };
    // Moves the end longitude to within half a turn of the start, so the curve takes the short
    // way: from 3.1 to -3.1 it runs to about 3.183 instead of back through zero. The result is
    // wrapped again afterwards.
    const double lon1 = a.lon + WrapPi(b.lon - a.lon);
    p.radius = curve(a.radius, a.dRadius, b.radius, b.dRadius, p.dRadius);
    p.lon = WrapPi(curve(a.lon, a.dLon, lon1, b.dLon, p.dLon));
    // Over a pole the curve may overshoot it; a place lies no farther.
    p.lat = std::clamp(curve(a.lat, a.dLat, b.lat, b.dLat, p.dLat), -kPi / 2, kPi / 2);
  }
  // Angular rates become speeds in m/s; a circle of latitude shrinks by cos(lat), so the same
  // longitude rate is slower near a pole.
  p.east = p.radius * std::cos(p.lat) * p.dLon;
  p.north = p.radius * p.dLat;
  return p;
}

// Keeps the index of the last segment used, so time running forward costs a few steps; a jump back
// falls to a binary search.
RecordedPoint RecordingCursor::At(double t) {
  const std::vector<PosSample> &s = rec_->samples;
  if (s.empty()) return {};
  if (t <= s.front().t) return Interpolate(s.front(), s.front(), t);
  if (t >= s.back().t) {
    index_ = s.size() - 1;
    return Interpolate(s.back(), s.back(), t);
  }
  if (index_ >= s.size() || s[index_].t > t) {
    // The sample before the first later one. Subtracting 1 cannot pass the beginning, because t is
    // after the first sample here.
    index_ = static_cast<std::size_t>(
        std::upper_bound(s.begin(), s.end(), t, [](double v, const PosSample &x) { return v < x.t; }) - s.begin() - 1);
  }
  while (index_ + 1 < s.size() && s[index_ + 1].t <= t) ++index_;
  // The next sample exists because t is before the last one. Among samples of equal time the loop
  // stops at the last, so a jump has taken effect at its own moment.
  return Interpolate(s[index_], s[index_ + 1], t);
}

// Strictly later: at the very time of the last sample the recording still answers.
bool RecordingCursor::Ended(double t) const { return rec_->samples.empty() || t > rec_->samples.back().t; }

double RecordingCursor::EndTime() const { return rec_->samples.empty() ? 0.0 : rec_->samples.back().t; }

// cursor_ reads through rec_, so rec_ has to be declared before it in the class: members are
// initialised in declaration order.
RecordedFlight::RecordedFlight(std::shared_ptr<const FlightRecording> recording, std::vector<BodySpec> bodies,
                               double offset, double startMjd)
    : rec_(std::move(recording)), bodies_(std::move(bodies)), offset_(offset), startMjd_(startMjd), cursor_(*rec_) {}

SurfaceFix RecordedFlight::At(double t, std::size_t &ref) {
  const double tr = t + offset_;
  // An empty recording counts as ended, so the second test sends it to the cursor, which returns a
  // default point; the code below needs a last sample.
  if (!cursor_.Ended(tr) || rec_->samples.empty()) {
    const RecordedPoint p = cursor_.At(tr);
    ref = p.ref;
    const BodySpec *body = p.ref < bodies_.size() ? &bodies_[p.ref] : nullptr;
    SurfaceFix f;
    f.lon = p.lon;
    f.lat = p.lat;
    // With no body for the reference, the radius itself stands as the altitude.
    f.alt = p.radius - (body ? body->radius : 0.0);
    f.airspeed = p.Airspeed();
    f.heading = p.Heading();
    f.verticalSpeed = p.dRadius;
    return f;
  }
  const PosSample &last = rec_->samples.back();
  ref = last.ref;
  const BodySpec *body = last.ref < bodies_.size() ? &bodies_[last.ref] : nullptr;
  if (!coastTried_ && body) {
    // Set before the attempt, so a coast that cannot be made is not tried again on each call.
    coastTried_ = true;
    // The offset turned round: with offset 100, a last sample at 500 is reached at simulation time
    // 400.
    const double tEnd = last.t - offset_;  // simulation time of the last sample
    const RecordedPoint p = Interpolate(last, last, last.t);
    SurfaceState s;
    s.lon = p.lon, s.lat = p.lat, s.radius = p.radius;
    s.east = p.east, s.north = p.north, s.up = p.dRadius;
    // The body's orientation is taken at the moment of the last sample, so the coast begins where
    // the recording stops.
    coast_ = Coast::Make(*body, startMjd_, tEnd, FromSurface(OrientationAt(*body, MjdAt(startMjd_, tEnd)), s));
  }
  if (coast_) return coast_->At(t);
  SurfaceFix f;
  // No orbit to coast on (rates beyond any flight): it holds the last sample.
  f.lon = WrapPi(last.lon), f.lat = std::clamp(last.lat, -kPi / 2, kPi / 2);
  f.alt = last.radius - (body ? body->radius : 0.0);
  return f;
}

}  // namespace simhost
