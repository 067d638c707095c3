// The course file behind a report: it must agree with what the logs passed; then it names the
// finish, gives the sphere's radius from a finished run and tells why an unfinished run stopped.
#include <filesystem>
#include <string_view>

#include "plugin/geo/sphere.h"
#include "tools/race_report.h"
#include "tools/text_util.h"

namespace vtools {
namespace {

// A log cuts a name that fills its 255-character fragment; what is left must begin the course's.
bool SameName(const std::string &course, const std::string &logged) {
  constexpr std::size_t kLongName = 150;
  return course == logged || (logged.size() >= kLongName && course.starts_with(logged));
}

std::string FileName(const std::string &path) { return std::filesystem::path(path).filename().string(); }

// Why the course does not fit the run, or empty when it does. A continued run's passes are a
// stretch of the course somewhere after its start.
std::string Mismatch(const Run &r, const std::vector<CourseGate> &gates) {
  const std::vector<LogPass> &passes = r.log.passes;
  const std::size_t last = gates.size() - 1;  // the finish, which no pass fragment names
  if (passes.size() > last)
    return Format("%s passed %zu checkpoints before the finish, and the course has %zu", FileName(r.log.path).c_str(),
                  passes.size(), last);
  std::size_t from = 0;
  if (r.resumed && !passes.empty()) {
    while (from + passes.size() <= last && !SameName(gates[from].name, passes[0].name)) ++from;
    if (from + passes.size() > last) from = 0;
  }
  for (std::size_t i = 0; i < passes.size(); ++i)
    if (!SameName(gates[from + i].name, passes[i].name))
      return Format("its checkpoint %zu is \"%s\", but %s passed \"%s\" there", from + i + 1,
                    gates[from + i].name.c_str(), FileName(r.log.path).c_str(), passes[i].name.c_str());
  return {};
}

// The checkpoint the run was waiting for when its log ended (0 when not known), and its closest
// approach to it after the last pass.
void FindStop(Run &r, const std::vector<CourseGate> &gates, double radius) {
  Run::Stop &stop = r.stop;
  const RaceLogData &l = r.log;
  if (!l.samples.empty()) stop.simTime = l.samples.back().simTime;
  std::size_t next = l.passes.size();
  if (r.resumed) {
    // Known only by the name of its last pass.
    next = 0;
    for (std::size_t i = 0; !l.passes.empty() && i + 1 < gates.size(); ++i)
      if (SameName(gates[i].name, l.passes.back().name)) next = i + 1;
    if (next == 0) return;
  }
  if (next >= gates.size()) return;
  const CourseGate &gate = gates[next];
  stop.next = static_cast<int>(next) + 1;
  stop.nextName = gate.name;
  const double after = l.passes.empty() ? l.startTime : l.passes.back().simTime;
  const LogSample *closest = nullptr;
  double best = 0.0;
  for (const LogSample &s : l.samples) {
    if (s.simTime < after) continue;
    const double d = DistanceToGate(gate, s.longitude * kRadPerDeg, s.latitude * kRadPerDeg, radius);
    if (!std::isfinite(d)) continue;
    if (!closest || d < best) closest = &s, best = d;
  }
  if (!closest) return;
  stop.closest = best;
  stop.closestTime = closest->simTime;
  stop.failed = FailedPassTests(gate, best, closest->altitude * 1000.0, closest->airspeed);
}

}  // namespace

void AttachCourse(Course &course, const std::string &path, std::vector<CourseGate> gates, double bodyRadius,
                  const std::string &body) {
  if (gates.empty()) {
    course.notes.push_back(path + " defines no course; the report goes without it");
    return;
  }
  for (const Run &r : course.runs)
    if (const std::string why = Mismatch(r, gates); !why.empty()) {
      course.notes.push_back("the course " + path + " is not the one raced: " + why);
      return;
    }
  course.coursePath = path;
  course.gates = std::move(gates);
  const std::vector<CourseGate> &g = course.gates;

  // The radius the instrument measured on, from a course length it logged.
  course.bodyRadius = bodyRadius;
  course.body = body;
  const double angle = AngularLength(g);
  for (const Run &r : course.runs)
    if (r.finished && g.size() > 1 && angle > 0.0 && r.log.distance > 0.0 && std::isfinite(r.log.distance)) {
      course.bodyRadius = r.log.distance * 1000.0 / angle;
      course.body = "the course length " + FileName(r.log.path) + " logged";
      break;
    }

  for (Run &r : course.runs) {
    if (!g.back().name.empty())
      for (Split &s : r.splits)
        if (s.finish) s.name = g.back().name;
    if (!r.finished) FindStop(r, g, course.bodyRadius);
  }
}

std::string StopReason(const Run &r) {
  const Run::Stop &s = r.stop;
  std::string out;
  if (r.splits.empty()) {
    out = "did not pass the start gate";
  } else {
    const Split &last = r.splits.back();
    out = "stopped after " + last.name + (last.number ? Format(" (checkpoint %d)", last.number) : std::string());
  }
  if (std::isfinite(s.simTime)) out += Format(", the log ends at %.2f s", s.simTime);
  if (s.next) {
    out += Format("; before checkpoint %d, %s: ", s.next, s.nextName.c_str());
    out += std::isfinite(s.closest)
               ? "closest " + Metres(s.closest) + Format(" at %.2f s, failed there: ", s.closestTime) + s.failed
               : std::string("no sample after the last pass");
  }
  return out;
}

}  // namespace vtools
