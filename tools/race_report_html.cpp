// The report as one HTML page with inline SVG: it shows in any browser without a script and
// scales with the window. Per course: a legend that names every run by its log's stamp, the
// splits, the ground tracks, altitude and airspeed against race time with each checkpoint's band
// and limit, the gap to the leader at each checkpoint, and a mark where each unfinished run ended.
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "tools/race_report.h"
#include "tools/text_util.h"

namespace vtools {
namespace {

constexpr const char *kColours[] = {"#1f6fb4", "#d62728", "#2a9d2a", "#ff7f0e",
                                    "#9467bd", "#8c564b", "#e377c2", "#17a2b8"};
constexpr double kWidth = 640, kHeight = 360, kMargin = 48;
// Checkpoints' marks in greys, apart from every run's colour.
constexpr const char *kBand = "#777", *kLimit = "#222";

const char *Colour(std::size_t i) { return kColours[i % (sizeof kColours / sizeof *kColours)]; }

std::string Time(double t) { return std::isfinite(t) ? Format("%.2f", t) : std::string("-"); }

// A split's key among the runs of a course: its name and how often the name came before.
std::vector<std::pair<std::string, int>> Keys(const Run &r) {
  std::vector<std::pair<std::string, int>> keys;
  std::map<std::string, int> seen;
  for (const Split &s : r.splits) {
    const std::string k = s.finish ? "\n" : s.name;
    keys.push_back({k, seen[k]++});
  }
  return keys;
}

// The run's split at each column, or null: one lookup per split, so a long log stays linear.
std::vector<const Split *> Aligned(const Run &r, const std::vector<std::pair<std::string, int>> &columns) {
  std::map<std::pair<std::string, int>, const Split *> byKey;
  const auto keys = Keys(r);
  for (std::size_t i = 0; i < keys.size(); ++i) byKey.emplace(keys[i], &r.splits[i]);
  std::vector<const Split *> out;
  out.reserve(columns.size());
  for (const auto &col : columns) {
    const auto it = byKey.find(col);
    out.push_back(it == byKey.end() ? nullptr : it->second);
  }
  return out;
}

// The run that got furthest: its checkpoints are the columns of the table and the gap plot.
const Run &Widest(const Course &c) {
  const Run *widest = &c.runs.front();
  for (const Run &r : c.runs)
    if (r.splits.size() > widest->splits.size()) widest = &r;
  return *widest;
}

// Steps of 1, 2 or 5 times a power of ten, about n of them over the span.
double NiceStep(double span, int n) {
  if (!(span > 0.0) || !std::isfinite(span)) return 1.0;
  const double raw = span / n, power = std::pow(10.0, std::floor(std::log10(raw)));
  for (double m : {1.0, 2.0, 5.0, 10.0})
    if (raw <= m * power) return m * power;
  return 10.0 * power;
}

struct Point {
  double x, y;
};

// The sample's race time: from the run's timer start, or as the log gave it.
double RaceTimeOf(const Run &r, const LogSample &s) {
  return std::isfinite(r.timerStart) ? s.simTime - r.timerStart : s.met;
}

// The position at a simulation time, between the samples around it.
bool PositionAt(const std::vector<LogSample> &samples, double t, double &lon, double &lat) {
  if (samples.empty() || !std::isfinite(t)) return false;
  const auto after = std::lower_bound(samples.begin(), samples.end(), t,
                                      [](const LogSample &s, double time) { return s.simTime < time; });
  if (after == samples.begin() || after == samples.end()) {
    const LogSample &s = after == samples.end() ? samples.back() : samples.front();
    lon = s.longitude, lat = s.latitude;
    return true;
  }
  const LogSample &a = *(after - 1), &b = *after;
  const double f = b.simTime > a.simTime ? (t - a.simTime) / (b.simTime - a.simTime) : 0.0;
  double dl = b.longitude - a.longitude;
  if (dl > 180.0) dl -= 360.0;
  if (dl < -180.0) dl += 360.0;
  lon = a.longitude + f * dl;
  lat = a.latitude + f * (b.latitude - a.latitude);
  return true;
}

std::string Polyline(const std::vector<Point> &points, const char *colour, const char *extra = "") {
  std::string out = Format("<polyline fill=\"none\" stroke=\"%s\" stroke-width=\"1.6\"%s points=\"", colour, extra);
  for (const Point &p : points) out += Format("%.1f,%.1f ", p.x, p.y);
  if (!points.empty()) out.pop_back();
  return out + "\"/>\n";
}

// The stamp of a run's log, which tells two runs of one vessel apart: as its file name ends
// ("<stamp>_2" for the second race started on the track within that second), else as its header
// gives it.
std::string Stamp(const Run &r) {
  const std::string stem = std::filesystem::path(r.log.path).stem().string();
  const std::string start = r.log.track + "_" + r.log.stamp;
  if (!r.log.stamp.empty() && stem.starts_with(start)) return stem.substr(r.log.track.size() + 1);
  return r.log.stamp;
}

// A run's name for people: vessel, class and the stamp of its log.
std::string RunName(const Run &r, const char *beforeStamp = " ") {
  const std::string stamp = Stamp(r);
  return EscapeHtml(r.log.vessel) +
         (r.log.vesselClass.empty() ? std::string() : " <small>(" + EscapeHtml(r.log.vesselClass) + ")</small>") +
         (stamp.empty() ? std::string()
                        : beforeStamp + std::string("<small class=\"stamp\">") + EscapeHtml(stamp) + "</small>");
}
std::string RunTitle(const Run &r) {
  const std::string stamp = Stamp(r);
  return r.log.vessel + (r.log.vesselClass.empty() ? std::string() : " (" + r.log.vesselClass + ")") +
         (stamp.empty() ? std::string() : ", " + stamp);
}

// The mark where an unfinished run's log ends: a cross in its colour that says why.
std::string StopMark(const Point &p, const char *colour, const Run &r) {
  return Format("<g class=\"stop\" stroke=\"%s\" stroke-width=\"2.5\"><title>", colour) +
         EscapeHtml(RunTitle(r) + ": " + StopReason(r)) +
         Format(
             "</title><line x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\"/>"
             "<line x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\"/></g>\n",
             p.x - 5, p.y - 5, p.x + 5, p.y + 5, p.x - 5, p.y + 5, p.x + 5, p.y - 5);
}

// The race time at which the first run to reach each checkpoint of the course (by number) got
// there: where the checkpoint's band and limit stand on plots against race time.
std::vector<double> CheckpointTimes(const Course &c) {
  std::size_t count = c.gates.size();
  for (const Run &r : c.runs)
    for (const Split &s : r.splits) count = std::max(count, static_cast<std::size_t>(std::max(s.number, 0)));
  std::vector<double> at(count, NAN);
  for (const Run &r : c.runs)
    for (const Split &s : r.splits) {
      if (s.number < 1 || !std::isfinite(s.raceTime)) continue;
      double &t = at[static_cast<std::size_t>(s.number - 1)];
      if (!(t <= s.raceTime)) t = s.raceTime;
    }
  return at;
}

std::string GateName(const Course &c, std::size_t i) {
  return Format("checkpoint %zu", i + 1) +
         (i < c.gates.size() && !c.gates[i].name.empty() ? ", " + c.gates[i].name : std::string());
}

void Map(const Course &c, std::ostream &out) {
  // Longitudes unwrapped around the first sample, so a course across the date line stays whole.
  double ref = NAN;
  for (const Run &r : c.runs)
    if (!r.log.samples.empty() && std::isnan(ref)) ref = r.log.samples.front().longitude;
  if (std::isnan(ref) && !c.gates.empty()) ref = c.gates.front().longitude;
  if (!std::isfinite(ref)) return;
  auto unwrap = [&](double lon) { return lon - 360.0 * std::round((lon - ref) / 360.0); };
  double lonMin = INFINITY, lonMax = -INFINITY, latMin = INFINITY, latMax = -INFINITY;
  auto include = [&](double lon, double lat) {
    if (!std::isfinite(lon) || !std::isfinite(lat)) return;
    lonMin = std::min(lonMin, unwrap(lon)), lonMax = std::max(lonMax, unwrap(lon));
    latMin = std::min(latMin, lat), latMax = std::max(latMax, lat);
  };
  for (const Run &r : c.runs)
    for (const LogSample &s : r.log.samples) include(s.longitude, s.latitude);
  for (const CourseGate &g : c.gates) include(g.longitude, g.latitude);
  if (!(lonMin <= lonMax)) return;
  const double k = std::cos((latMin + latMax) / 2.0 * M_PI / 180.0);
  const double spanX = std::max((lonMax - lonMin) * k, 1e-6), spanY = std::max(latMax - latMin, 1e-6);
  const double scale = std::min((kWidth - 2 * kMargin) / spanX, (kHeight - 2 * kMargin) / spanY);
  const double ox = (kWidth - spanX * scale) / 2.0, oy = (kHeight - spanY * scale) / 2.0;
  auto project = [&](double lon, double lat) {
    return Point{ox + (unwrap(lon) - lonMin) * k * scale, oy + (latMax - lat) * scale};
  };

  out << Format("<figure><svg class=\"plot\" viewBox=\"0 0 %.0f %.0f\" role=\"img\" aria-label=\"course map\">\n",
                kWidth, kHeight);
  out << Format("<rect x=\"0\" y=\"0\" width=\"%.0f\" height=\"%.0f\" fill=\"#f6f8f4\"/>\n", kWidth, kHeight);
  std::vector<Point> legs;
  for (const CourseGate &g : c.gates)
    if (std::isfinite(g.longitude) && std::isfinite(g.latitude)) legs.push_back(project(g.longitude, g.latitude));
  if (legs.size() > 1) out << Polyline(legs, "#999", " stroke-dasharray=\"4 4\"");
  for (std::size_t i = 0; i < c.runs.size(); ++i) {
    std::vector<Point> points;
    for (const LogSample &s : c.runs[i].log.samples)
      if (std::isfinite(s.longitude) && std::isfinite(s.latitude)) points.push_back(project(s.longitude, s.latitude));
    out << Polyline(points, Colour(i));
  }
  // The checkpoints where the course puts them, else where the first run passed them.
  std::vector<std::pair<Point, std::string>> marks;
  if (!c.gates.empty()) {
    for (std::size_t i = 0; i < c.gates.size(); ++i)
      if (std::isfinite(c.gates[i].longitude) && std::isfinite(c.gates[i].latitude))
        marks.push_back({project(c.gates[i].longitude, c.gates[i].latitude), Format("%zu ", i + 1) + c.gates[i].name});
  } else {
    const Run &lead = c.runs.front();
    for (const Split &s : lead.splits) {
      double lon, lat;
      if (PositionAt(lead.log.samples, s.simTime, lon, lat)) marks.push_back({project(lon, lat), s.name});
    }
  }
  for (const auto &[p, name] : marks) {
    out << Format("<circle cx=\"%.1f\" cy=\"%.1f\" r=\"4\" fill=\"none\" stroke=\"#333\"/>", p.x, p.y);
    // Names on the right half end at their checkpoint, so that none runs off the map.
    const bool right = p.x > kWidth / 2;
    out << Format("<text x=\"%.1f\" y=\"%.1f\" font-size=\"11\" fill=\"#333\" text-anchor=\"%s\">%s</text>\n",
                  right ? p.x - 6 : p.x + 6, p.y - 6, right ? "end" : "start", EscapeHtml(name).c_str());
  }
  for (std::size_t i = 0; i < c.runs.size(); ++i) {
    const Run &r = c.runs[i];
    if (r.finished || r.log.samples.empty()) continue;
    const LogSample &s = r.log.samples.back();
    if (std::isfinite(s.longitude) && std::isfinite(s.latitude))
      out << StopMark(project(s.longitude, s.latitude), Colour(i), r);
  }
  out << "</svg><figcaption>Ground tracks (north up)" << (c.gates.empty() ? "" : ", the course dashed")
      << "</figcaption></figure>\n";
}

// What a plot against race time draws at each checkpoint besides the runs' lines.
enum class Marks { Bands, Limits };

// A plot's frame: the grid, the ticks and the axis titles; X and Y map values to the picture.
struct Frame {
  double left = 64, right = kWidth - 16, top = 16, bottom = kHeight - 40;
  double xMin = 0, xMax = 1, yMin = 0, yMax = 1;
  bool yDown = false;  // the y axis grows downward (gaps: the leader on top)
  double X(double x) const { return left + (x - xMin) / (xMax - xMin) * (right - left); }
  double Y(double y) const {
    const double f = (y - yMin) / (yMax - yMin);
    return yDown ? top + f * (bottom - top) : bottom - f * (bottom - top);
  }
};

// Opens the figure and draws the grid; false when there is nothing to scale.
bool OpenPlot(Frame &f, double xStep, double yStep, const char *label, const std::string &xTitle,
              const std::string &yTitle, std::ostream &out, bool xTicks = true) {
  if (!(f.yMax > f.yMin) || !(f.xMax > f.xMin) || !std::isfinite(f.yMax - f.yMin) || !std::isfinite(f.xMax - f.xMin))
    return false;
  out << Format("<figure><svg class=\"plot\" viewBox=\"0 0 %.0f %.0f\" role=\"img\" aria-label=\"%s\">\n", kWidth,
                kHeight, label);
  out << "<g font-size=\"11\" fill=\"#444\" stroke=\"#ddd\">\n";
  // Ticks counted rather than added up, so that no value of a bad log can make the loops endless.
  const int xCount = xTicks ? std::min(20, static_cast<int>(std::lround((f.xMax - f.xMin) / xStep))) : -1;
  const int yCount = std::min(20, static_cast<int>(std::lround((f.yMax - f.yMin) / yStep)));
  for (int i = 0; i <= xCount; ++i) {
    const double x = f.xMin + i * xStep;
    out << Format(
        "<line x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\"/><text stroke=\"none\" x=\"%.1f\" y=\"%.1f\" "
        "text-anchor=\"middle\">%g</text>\n",
        f.X(x), f.top, f.X(x), f.bottom, f.X(x), f.bottom + 14, x);
  }
  for (int i = 0; i <= yCount; ++i) {
    const double y = f.yMin + i * yStep;
    out << Format(
        "<line x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\"/><text stroke=\"none\" x=\"%.1f\" y=\"%.1f\" "
        "text-anchor=\"end\">%g</text>\n",
        f.left, f.Y(y), f.right, f.Y(y), f.left - 4, f.Y(y) + 4, y);
  }
  out << Format("<text stroke=\"none\" x=\"%.1f\" y=\"%.1f\" text-anchor=\"middle\">%s</text>\n",
                (f.left + f.right) / 2, kHeight - 8, EscapeHtml(xTitle).c_str());
  out << Format(
      "<text stroke=\"none\" x=\"12\" y=\"%.1f\" transform=\"rotate(-90 12 %.1f)\" "
      "text-anchor=\"middle\">%s</text>\n",
      (f.top + f.bottom) / 2, (f.top + f.bottom) / 2, EscapeHtml(yTitle).c_str());
  out << "</g>\n";
  return true;
}

// The y range widened to steps, a flat range opened up.
void FitY(Frame &f, double lo, double hi, double &step) {
  if (hi - lo < 1e-9 * std::max(1.0, std::fabs(hi))) lo -= 1.0, hi += 1.0;
  step = NiceStep(hi - lo, 5);
  f.yMin = std::floor(lo / step) * step, f.yMax = std::ceil(hi / step) * step;
}

// A value against race time, one line per run, with each checkpoint's band or speed limit where
// the first run to reach it did.
void TimePlot(const Course &c, const char *title, const char *unit, double (*value)(const LogSample &), Marks marks,
              std::ostream &out) {
  const std::vector<double> at = CheckpointTimes(c);
  double tMax = 0.0, vMin = INFINITY, vMax = -INFINITY;
  for (const Run &r : c.runs)
    for (const LogSample &s : r.log.samples) {
      const double t = RaceTimeOf(r, s), v = value(s);
      if (!(t >= 0.0) || !std::isfinite(t) || !std::isfinite(v)) continue;
      tMax = std::max(tMax, t), vMin = std::min(vMin, v), vMax = std::max(vMax, v);
    }
  if (!(vMin <= vMax) || !std::isfinite(tMax)) return;
  // The marks of checkpoints that stand on the plot widen its range.
  struct Mark {
    std::size_t gate;
    double t, low, high;
  };
  std::vector<Mark> shown;
  for (std::size_t i = 0; i < c.gates.size() && i < at.size(); ++i) {
    const CourseGate &g = c.gates[i];
    if (!std::isfinite(at[i]) || at[i] < 0.0) continue;
    const double low = marks == Marks::Bands ? g.altitude - g.altitudeThreshold : g.maxSpeed;
    const double high = marks == Marks::Bands ? g.altitude + g.altitudeThreshold : g.maxSpeed;
    if (!std::isfinite(low) || !std::isfinite(high) || (marks == Marks::Limits && !(g.maxSpeed > 0))) continue;
    shown.push_back({i, at[i], low, high});
    vMin = std::min(vMin, low), vMax = std::max(vMax, high), tMax = std::max(tMax, at[i]);
  }
  Frame f;
  double vStep = 1.0;
  FitY(f, vMin, vMax, vStep);
  const double tStep = NiceStep(tMax, 6);
  f.xMax = std::max(tStep, std::ceil(tMax / tStep) * tStep);
  if (!OpenPlot(f, tStep, vStep, title, "race time [s]", Format("%s [%s]", title, unit), out)) return;

  for (const Mark &m : shown) {
    // A mark at the very start or end stays inside the plot, off the axis' numbers.
    const double half = marks == Marks::Bands ? 4.0 : 12.0;
    const double x = std::clamp(f.X(m.t), f.X(0.0) + half, f.X(f.xMax) - half);
    const std::string tip =
        GateName(c, m.gate) + (marks == Marks::Bands ? Format(": band %.0f to %.0f m", m.low, m.high)
                                                     : Format(": speed limit %.0f m/s", m.high));
    out << "<g class=\"" << (marks == Marks::Bands ? "band" : "limit") << "\"><title>" << EscapeHtml(tip) << "</title>";
    if (marks == Marks::Bands) {
      out << Format(
          "<rect x=\"%.1f\" y=\"%.1f\" width=\"8\" height=\"%.1f\" fill=\"%s\" fill-opacity=\"0.25\" stroke=\"%s\"/>",
          x - 4, f.Y(m.high), std::max(1.0, f.Y(m.low) - f.Y(m.high)), kBand, kBand);
    } else {
      out << Format(
          "<line x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\" stroke=\"%s\" stroke-width=\"2\" "
          "stroke-dasharray=\"3 2\"/>",
          x - 12, f.Y(m.high), x + 12, f.Y(m.high), kLimit);
    }
    out << Format("<text x=\"%.1f\" y=\"%.1f\" font-size=\"10\" fill=\"%s\" text-anchor=\"middle\">%zu</text></g>\n", x,
                  f.Y(m.high) - 4, marks == Marks::Bands ? kBand : kLimit, m.gate + 1);
  }
  for (std::size_t i = 0; i < c.runs.size(); ++i) {
    const Run &r = c.runs[i];
    std::vector<Point> points;
    for (const LogSample &s : r.log.samples) {
      const double t = RaceTimeOf(r, s), v = value(s);
      if (t >= 0.0 && std::isfinite(t) && std::isfinite(v)) points.push_back({f.X(t), f.Y(v)});
    }
    out << Polyline(points, Colour(i));
    if (!r.finished && !points.empty()) out << StopMark(points.back(), Colour(i), r);
  }
  out << Format("</svg><figcaption>%s against race time", title)
      << (shown.empty()           ? ""
          : marks == Marks::Bands ? ", each checkpoint's band (altitude ± threshold) where the first run reached it"
                                  : ", each checkpoint's speed limit where the first run reached it")
      << "</figcaption></figure>\n";
}

double AltitudeOf(const LogSample &s) { return s.altitude * 1000.0; }
double AirspeedOf(const LogSample &s) { return s.airspeed; }

// How far each run was behind the first to reach each checkpoint, at that checkpoint.
void GapPlot(const Course &c, std::ostream &out) {
  const Run &widest = Widest(c);
  const auto columns = Keys(widest);
  if (columns.empty()) return;
  std::vector<std::vector<double>> times;  // per run, per column
  std::vector<double> leader(columns.size(), INFINITY);
  for (const Run &r : c.runs) {
    const std::vector<const Split *> splits = Aligned(r, columns);
    std::vector<double> &t = times.emplace_back(columns.size(), NAN);
    for (std::size_t k = 0; k < columns.size(); ++k) {
      if (!splits[k]) continue;
      t[k] = splits[k]->raceTime;
      if (std::isfinite(t[k])) leader[k] = std::min(leader[k], t[k]);
    }
  }
  double gapMax = 0.0;
  int lines = 0;
  for (const std::vector<double> &t : times) {
    bool any = false;
    for (std::size_t k = 0; k < t.size(); ++k)
      if (std::isfinite(t[k] - leader[k])) gapMax = std::max(gapMax, t[k] - leader[k]), any = true;
    lines += any;
  }
  if (lines < 2) return;
  Frame f;
  f.yDown = true;
  double step = 1.0;
  FitY(f, 0.0, gapMax, step);
  f.yMin = 0.0;
  f.xMin = -0.5, f.xMax = static_cast<double>(columns.size()) - 0.5;
  if (!OpenPlot(f, 1.0, step, "gap to the leader", "checkpoint", "behind the first to reach it [s]", out, false))
    return;
  // The checkpoints by number, as in the table; each name in a tip.
  out << "<g font-size=\"11\" fill=\"#444\" stroke=\"#ddd\">\n";
  for (std::size_t k = 0; k < columns.size(); ++k) {
    const Split &s = widest.splits[k];
    out << Format("<g><title>%s</title><line x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\"/>",
                  EscapeHtml(s.name).c_str(), f.X(static_cast<double>(k)), f.top, f.X(static_cast<double>(k)), f.bottom)
        << Format("<text stroke=\"none\" x=\"%.1f\" y=\"%.1f\" text-anchor=\"middle\">%s</text></g>\n",
                  f.X(static_cast<double>(k)), f.bottom + 14,
                  s.number ? Format("%d", s.number).c_str() : Format("%zu", k + 1).c_str());
  }
  out << "</g>\n";
  for (std::size_t i = 0; i < c.runs.size(); ++i) {
    std::vector<Point> points;
    for (std::size_t k = 0; k < columns.size(); ++k) {
      const double gap = times[i][k] - leader[k];
      if (std::isfinite(gap)) points.push_back({f.X(static_cast<double>(k)), f.Y(gap)});
    }
    out << Polyline(points, Colour(i));
    for (const Point &p : points)
      out << Format("<circle cx=\"%.1f\" cy=\"%.1f\" r=\"3\" fill=\"%s\"/>", p.x, p.y, Colour(i));
    if (!c.runs[i].finished && !points.empty()) out << StopMark(points.back(), Colour(i), c.runs[i]);
  }
  out << "</svg><figcaption>Gap to the leader at each checkpoint</figcaption></figure>\n";
}

// Every run with its colour, its log's stamp and how it ended.
void Legend(const Course &c, std::ostream &out) {
  out << "<ul class=\"legend\">\n";
  for (std::size_t i = 0; i < c.runs.size(); ++i) {
    const Run &r = c.runs[i];
    out << Format("<li><span class=\"swatch\" style=\"background:%s\"></span>", Colour(i)) << RunName(r) << ": ";
    if (r.finished) {
      out << (r.place ? Format("place %d, ", r.place) : std::string()) << Time(r.raceTime) << " s";
      if (std::isfinite(r.behind) && r.place != 1) out << Format(" (%+.2f s)", r.behind);
    } else {
      out << "not finished";
    }
    out << " <small class=\"log\">" << EscapeHtml(std::filesystem::path(r.log.path).filename().string()) << "</small>";
    if (!r.finished) out << "<div class=\"stopped\">&#x2715; " << EscapeHtml(StopReason(r)) << "</div>";
    out << "</li>\n";
  }
  out << "</ul>\n";
}

void SplitsTable(const Course &c, std::ostream &out) {
  const Run &widest = Widest(c);
  const auto columns = Keys(widest);
  out << "<div class=\"scroll\"><table>\n<tr><th>place</th><th>run</th>";
  for (std::size_t i = 0; i < columns.size(); ++i) {
    const Split &s = widest.splits[i];
    out << "<th>" << (s.number ? Format("%d ", s.number) : std::string()) << EscapeHtml(s.name) << "</th>";
  }
  out << "<th>race time [s]</th><th>behind [s]</th></tr>\n";
  for (std::size_t i = 0; i < c.runs.size(); ++i) {
    const Run &r = c.runs[i];
    out << "<tr><td>" << (r.place ? Format("%d", r.place) : std::string("-")) << "</td><td class=\"run\">"
        << Format("<span class=\"swatch\" style=\"background:%s\"></span>", Colour(i)) << RunName(r, "<br>") << "</td>";
    for (const Split *at : Aligned(r, columns)) {
      if (!at) {
        out << "<td>-</td>";
        continue;
      }
      const Split &s = *at;
      out << "<td>" << Time(s.raceTime);
      if (std::isfinite(s.behind) && r.place != 1) out << Format("<br><small>%+.2f</small>", s.behind);
      out << "</td>";
    }
    out << "<td>" << (r.finished ? Time(r.raceTime) : std::string("not finished")) << "</td><td>"
        << (std::isfinite(r.behind) ? Format("%+.2f", r.behind) : std::string("-")) << "</td></tr>\n";
  }
  out << "</table></div>\n";
}

// Where the checkpoints came from, or how to give them.
void CourseLine(const Course &c, std::ostream &out) {
  out << "<p class=\"course\">";
  if (c.gates.empty()) {
    out << "The course's file was not found beside the logs: with <code>--course FILE</code> the report shows "
           "each checkpoint's own name, its band and speed limit, and why a run stopped.";
  } else {
    out << Format("%zu checkpoints from ", c.gates.size()) << EscapeHtml(c.coursePath)
        << Format("; distances on a sphere of %.1f km (", c.bodyRadius / 1000.0) << EscapeHtml(c.body) << ").";
  }
  out << "</p>\n";
  if (c.notes.empty()) return;
  out << "<ul class=\"notes\">";
  for (const std::string &n : c.notes) out << "<li>" << EscapeHtml(n) << "</li>";
  out << "</ul>\n";
}

}  // namespace

void WriteHtml(const Report &report, std::ostream &out) {
  out << "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
         "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\"><title>Race report</title>\n"
         "<style>\n"
         "body{font-family:sans-serif;margin:1em auto;max-width:1100px;padding:0 1em;color:#222}\n"
         "table{border-collapse:collapse;font-size:13px}\n"
         "th,td{border:1px solid #ccc;padding:3px 6px;text-align:right;white-space:nowrap}\n"
         "td.run,th{text-align:left}\n"
         "th{white-space:normal;min-width:4em;vertical-align:bottom}\n"
         ".scroll{overflow-x:auto;max-width:100%}\n"
         ".plots{display:grid;grid-template-columns:repeat(auto-fit,minmax(380px,1fr));gap:12px;margin-top:12px}\n"
         "figure{margin:0;min-width:0}\n"
         "svg.plot{width:100%;height:auto;border:1px solid #ddd;background:#fff}\n"
         ".swatch{display:inline-block;width:12px;height:12px;margin-right:5px;vertical-align:-1px}\n"
         ".legend{list-style:none;padding:0;margin:8px 0;font-size:14px}\n"
         ".legend li{margin:4px 0;overflow-wrap:anywhere}\n"
         ".stamp,.log{color:#666}\n"
         ".stopped{color:#8a4b00;font-size:13px;margin:2px 0 0 17px}\n"
         ".course{font-size:13px;color:#444;overflow-wrap:anywhere}\n"
         ".notes{color:#8a4b00;font-size:13px;overflow-wrap:anywhere}\n"
         "</style></head><body>\n<h1>Race report</h1>\n";
  for (const Course &c : report.courses) {
    out << "<section><h2>" << EscapeHtml(c.track) << "</h2>\n";
    CourseLine(c, out);
    Legend(c, out);
    SplitsTable(c, out);
    out << "<div class=\"plots\">\n";
    Map(c, out);
    TimePlot(c, "altitude", "m", AltitudeOf, Marks::Bands, out);
    TimePlot(c, "airspeed", "m/s", AirspeedOf, Marks::Limits, out);
    GapPlot(c, out);
    out << "</div>\n";
    std::string notes;
    for (const Run &r : c.runs) {
      for (const std::string &p : r.log.problems) notes += "<li>" + EscapeHtml(RunTitle(r) + ": " + p) + "</li>";
      for (const std::string &n : r.notes) notes += "<li>" + EscapeHtml(RunTitle(r) + ": " + n) + "</li>";
    }
    if (!notes.empty()) out << "<ul class=\"notes\">" << notes << "</ul>\n";
    out << "</section>\n";
  }
  if (!report.unreadable.empty()) {
    out << "<h2>Logs not read</h2><ul class=\"notes\">";
    for (const RaceLogData &l : report.unreadable)
      out << "<li>" << EscapeHtml(l.path) << ": " << EscapeHtml(l.problems.empty() ? "" : l.problems.front())
          << "</li>";
    out << "</ul>\n";
  }
  out << "</body></html>\n";
}

}  // namespace vtools
