// The report as one HTML page with inline SVG: it shows in any browser without a script and
// scales with the window.
#include <algorithm>
#include <cmath>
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

std::string Polyline(const std::vector<Point> &points, const char *colour) {
  std::string out = Format("<polyline fill=\"none\" stroke=\"%s\" stroke-width=\"1.6\" points=\"", colour);
  for (const Point &p : points) out += Format("%.1f,%.1f ", p.x, p.y);
  if (!points.empty()) out.pop_back();
  return out + "\"/>\n";
}

void Map(const Course &c, std::ostream &out) {
  // Longitudes unwrapped around the first sample, so a course across the date line stays whole.
  double ref = NAN;
  for (const Run &r : c.runs)
    if (!r.log.samples.empty() && std::isnan(ref)) ref = r.log.samples.front().longitude;
  if (std::isnan(ref)) return;
  auto unwrap = [&](double lon) { return lon - 360.0 * std::round((lon - ref) / 360.0); };
  double lonMin = INFINITY, lonMax = -INFINITY, latMin = INFINITY, latMax = -INFINITY;
  for (const Run &r : c.runs)
    for (const LogSample &s : r.log.samples) {
      if (!std::isfinite(s.longitude) || !std::isfinite(s.latitude)) continue;
      lonMin = std::min(lonMin, unwrap(s.longitude)), lonMax = std::max(lonMax, unwrap(s.longitude));
      latMin = std::min(latMin, s.latitude), latMax = std::max(latMax, s.latitude);
    }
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
  for (std::size_t i = 0; i < c.runs.size(); ++i) {
    std::vector<Point> points;
    for (const LogSample &s : c.runs[i].log.samples)
      if (std::isfinite(s.longitude) && std::isfinite(s.latitude)) points.push_back(project(s.longitude, s.latitude));
    out << Polyline(points, Colour(i));
  }
  // The checkpoints where the first run passed them.
  const Run &lead = c.runs.front();
  for (const Split &s : lead.splits) {
    double lon, lat;
    if (!PositionAt(lead.log.samples, s.simTime, lon, lat)) continue;
    const Point p = project(lon, lat);
    out << Format("<circle cx=\"%.1f\" cy=\"%.1f\" r=\"4\" fill=\"none\" stroke=\"#333\"/>", p.x, p.y);
    // Names on the right half end at their checkpoint, so that none runs off the map.
    const bool right = p.x > kWidth / 2;
    out << Format("<text x=\"%.1f\" y=\"%.1f\" font-size=\"11\" fill=\"#333\" text-anchor=\"%s\">%s</text>\n",
                  right ? p.x - 6 : p.x + 6, p.y - 6, right ? "end" : "start", EscapeHtml(s.name).c_str());
  }
  out << "</svg><figcaption>Ground tracks (north up)</figcaption></figure>\n";
}

// A value against race time, one line per run.
void TimePlot(const Course &c, const char *title, const char *unit, double (*value)(const LogSample &),
              std::ostream &out) {
  double tMax = 0.0, vMin = INFINITY, vMax = -INFINITY;
  for (const Run &r : c.runs)
    for (const LogSample &s : r.log.samples) {
      const double t = RaceTimeOf(r, s), v = value(s);
      if (!(t >= 0.0) || !std::isfinite(t) || !std::isfinite(v)) continue;
      tMax = std::max(tMax, t), vMin = std::min(vMin, v), vMax = std::max(vMax, v);
    }
  if (!(vMin <= vMax) || !std::isfinite(vMax - vMin) || !std::isfinite(tMax)) return;
  if (vMax - vMin < 1e-9 * std::max(1.0, std::fabs(vMax))) vMin -= 1.0, vMax += 1.0;
  if (!(vMax > vMin)) return;
  const double tStep = NiceStep(tMax, 6), vStep = NiceStep(vMax - vMin, 5);
  vMin = std::floor(vMin / vStep) * vStep, vMax = std::ceil(vMax / vStep) * vStep;
  tMax = std::max(tStep, std::ceil(tMax / tStep) * tStep);
  const double left = 64, right = kWidth - 16, top = 16, bottom = kHeight - 40;
  auto X = [&](double t) { return left + t / tMax * (right - left); };
  auto Y = [&](double v) { return bottom - (v - vMin) / (vMax - vMin) * (bottom - top); };

  out << Format("<figure><svg class=\"plot\" viewBox=\"0 0 %.0f %.0f\" role=\"img\" aria-label=\"%s\">\n", kWidth,
                kHeight, title);
  out << "<g font-size=\"11\" fill=\"#444\" stroke=\"#ddd\">\n";
  // Ticks counted rather than added up, so that no value of a bad log can make the loops endless.
  const int tTicks = std::min(20, static_cast<int>(std::lround(tMax / tStep)));
  const int vTicks = std::min(20, static_cast<int>(std::lround((vMax - vMin) / vStep)));
  for (int i = 0; i <= tTicks; ++i) {
    const double t = i * tStep;
    out << Format(
        "<line x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\"/><text stroke=\"none\" x=\"%.1f\" y=\"%.1f\" "
        "text-anchor=\"middle\">%g</text>\n",
        X(t), top, X(t), bottom, X(t), bottom + 14, t);
  }
  for (int i = 0; i <= vTicks; ++i) {
    const double v = vMin + i * vStep;
    out << Format(
        "<line x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\"/><text stroke=\"none\" x=\"%.1f\" y=\"%.1f\" "
        "text-anchor=\"end\">%g</text>\n",
        left, Y(v), right, Y(v), left - 4, Y(v) + 4, v);
  }
  out << Format("<text stroke=\"none\" x=\"%.1f\" y=\"%.1f\" text-anchor=\"middle\">race time [s]</text>\n",
                (left + right) / 2, kHeight - 8);
  out << Format(
      "<text stroke=\"none\" x=\"12\" y=\"%.1f\" transform=\"rotate(-90 12 %.1f)\" "
      "text-anchor=\"middle\">%s [%s]</text>\n",
      (top + bottom) / 2, (top + bottom) / 2, title, unit);
  out << "</g>\n";
  for (std::size_t i = 0; i < c.runs.size(); ++i) {
    std::vector<Point> points;
    for (const LogSample &s : c.runs[i].log.samples) {
      const double t = RaceTimeOf(c.runs[i], s), v = value(s);
      if (t >= 0.0 && std::isfinite(t) && std::isfinite(v)) points.push_back({X(t), Y(v)});
    }
    out << Polyline(points, Colour(i));
  }
  out << Format("</svg><figcaption>%s against race time</figcaption></figure>\n", title);
}

double AltitudeOf(const LogSample &s) { return s.altitude * 1000.0; }
double AirspeedOf(const LogSample &s) { return s.airspeed; }

void SplitsTable(const Course &c, std::ostream &out) {
  // The columns: the checkpoints of the run that got furthest, in its order.
  const Run *widest = &c.runs.front();
  for (const Run &r : c.runs)
    if (r.splits.size() > widest->splits.size()) widest = &r;
  const auto columns = Keys(*widest);
  out << "<div class=\"scroll\"><table>\n<tr><th>place</th><th>run</th>";
  for (std::size_t i = 0; i < columns.size(); ++i) {
    const Split &s = widest->splits[i];
    out << "<th>" << (s.number ? Format("%d ", s.number) : std::string()) << EscapeHtml(s.name) << "</th>";
  }
  out << "<th>race time [s]</th><th>behind [s]</th></tr>\n";
  for (std::size_t i = 0; i < c.runs.size(); ++i) {
    const Run &r = c.runs[i];
    const auto keys = Keys(r);
    out << "<tr><td>" << (r.place ? Format("%d", r.place) : std::string("-")) << "</td><td class=\"run\">"
        << Format("<span class=\"swatch\" style=\"background:%s\"></span>", Colour(i)) << EscapeHtml(r.log.vessel)
        << (r.log.vesselClass.empty() ? "" : " <small>(" + EscapeHtml(r.log.vesselClass) + ")</small>") << "</td>";
    for (const auto &col : columns) {
      const auto at = std::find(keys.begin(), keys.end(), col);
      if (at == keys.end()) {
        out << "<td>-</td>";
        continue;
      }
      const Split &s = r.splits[static_cast<std::size_t>(at - keys.begin())];
      out << "<td>" << Time(s.raceTime);
      if (std::isfinite(s.behind) && r.place != 1) out << Format("<br><small>%+.2f</small>", s.behind);
      out << "</td>";
    }
    out << "<td>" << (r.finished ? Time(r.raceTime) : std::string("not finished")) << "</td><td>"
        << (std::isfinite(r.behind) ? Format("%+.2f", r.behind) : std::string("-")) << "</td></tr>\n";
  }
  out << "</table></div>\n";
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
         ".scroll{overflow-x:auto;max-width:100%}\n"
         ".plots{display:grid;grid-template-columns:repeat(auto-fit,minmax(380px,1fr));gap:12px;margin-top:12px}\n"
         "figure{margin:0;min-width:0}\n"
         "svg.plot{width:100%;height:auto;border:1px solid #ddd;background:#fff}\n"
         ".swatch{display:inline-block;width:12px;height:12px;margin-right:5px;vertical-align:-1px}\n"
         ".notes{color:#8a4b00;font-size:13px}\n"
         "</style></head><body>\n<h1>Race report</h1>\n";
  for (const Course &c : report.courses) {
    out << "<section><h2>" << EscapeHtml(c.track) << "</h2>\n";
    SplitsTable(c, out);
    out << "<div class=\"plots\">\n";
    Map(c, out);
    TimePlot(c, "altitude", "m", AltitudeOf, out);
    TimePlot(c, "airspeed", "m/s", AirspeedOf, out);
    out << "</div>\n";
    std::string notes;
    for (const Run &r : c.runs) {
      for (const std::string &p : r.log.problems) notes += "<li>" + EscapeHtml(r.log.vessel + ": " + p) + "</li>";
      for (const std::string &n : r.notes) notes += "<li>" + EscapeHtml(r.log.vessel + ": " + n) + "</li>";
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
