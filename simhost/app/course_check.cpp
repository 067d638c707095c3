// The check of a scenario's courses before the flight.
#include "course_check.h"

#include <set>
#include <system_error>
#include <utility>
#include <vector>

#include "simhost/instrument_lines.h"
#include "simhost/scenario_paths.h"
#include "simhost/text.h"
#include "tools/instrument_paths.h"
#include "tools/track_check.h"

namespace vsim {
namespace {

namespace fs = std::filesystem;
using Verdict = vtools::SavedTrackRead::Verdict;

constexpr const char *kMode = "Vantrel MFD";
constexpr std::size_t kShown = 10;  // diagnostics per track; the rest are counted

class CourseCheck {
 public:
  CourseCheck(const simhost::Scenario &scenario, const fs::path &root, const CourseCheckOutput &output)
      : scenario_(scenario), root_(root), output_(output) {}

  // The courses the scenario's lines lead to; false when it never opens the instrument.
  bool Find() {
    bool instrument = false;
    for (const simhost::DisplayBlock &d : scenario_.displays) {
      if (!simhost::EqualsNoCase(d.mode, kMode)) continue;
      instrument = true;
      for (const simhost::InstrumentLines::Track &t : simhost::ReadInstrumentLines(scenario_.lines, d.firstLine).tracks)
        SavedTrack(t.value, Where(static_cast<int>(t.line) + 1));
    }
    for (const simhost::ScenarioEvent &e : scenario_.events)
      if (e.verb == simhost::EventVerb::Open && simhost::EqualsNoCase(e.text, kMode)) instrument = true;
    if (!instrument) return false;
    for (const simhost::ScenarioEvent &e : scenario_.events)
      if (e.verb == simhost::EventVerb::Input && !e.text.empty()) TypedName(e.text, Where(e.line));
    return true;
  }

  void Check(double step) {
    std::set<std::string> checked;  // the files read, links resolved
    for (const auto &[path, from] : courses_) {
      std::error_code ec;
      const fs::path real = fs::canonical(root_ / path, ec);
      if (!checked.insert(ec ? path : real.string()).second) continue;
      vtools::TrackCheckSettings settings;
      settings.step = step;
      const vtools::TrackCheck check = vtools::CheckTrackFile(path, settings);
      for (std::size_t i = 0; i < check.diagnostics.size() && i < kShown; ++i)
        output_.say(vtools::FormatDiagnostic(check, check.diagnostics[i]));
      if (check.diagnostics.size() > kShown)
        output_.say(std::to_string(check.diagnostics.size() - kShown) + " more for " + path + ": vantrel-sim check " +
                    path);
      if (output_.note)
        output_.note("Checked " + path + " (" + from + "): " + std::to_string(check.checkpoints) + " checkpoints, " +
                     std::to_string(check.Errors()) + " errors, " + std::to_string(check.Warnings()) + " warnings");
    }
  }

 private:
  std::string Where(int line) const { return scenario_.file + ":" + std::to_string(line); }

  // The instrument's test of a path, made without opening anything outside root: a path that a
  // link takes out of it is judged by its status alone, and remembered.
  bool Readable(const char *path) {
    if (simhost::LeadsOutOf(path, root_)) {
      outside_.insert(path);
      return !vtools::TrackFileProblem(path);
    }
    return vtools::IsReadableTrack(path);
  }

  void Loads(const std::string &path, const std::string &where, const std::string &what) {
    if (outside_.count(path)) {
      output_.say("warning: " + where + ": " + what + " leads out of the simulator's folder through a link: " +
                  "not checked (the instrument follows the link)");
      return;
    }
    courses_.emplace_back(path, where);
  }

  void SavedTrack(std::string_view value, const std::string &where) {
    const vtools::SavedTrackRead read =
        vtools::ReadSavedTrack(value, [this](const char *path) { return Readable(path); });
    const std::string what = "TRACK " + read.path;
    switch (read.verdict) {
      case Verdict::NoCourse:
        break;
      case Verdict::Refused:
        output_.say("warning: " + where + ": " + what +
                    ": the instrument refuses a path that leaves the simulator's folder (absolute, or with \"..\") "
                    "and loads no course");
        break;
      case Verdict::TooLong:
        output_.say("warning: " + where + ": " + what +
                    ": the instrument takes paths of at most 63 characters "
                    "and loads no course");
        break;
      case Verdict::Unreadable:
        output_.say("warning: " + where + ": " + what +
                    ": the instrument cannot read this track: " + vtools::WhyUnreadable(read.path) +
                    (read.line.empty() ? std::string() : " (nor one named by the whole line)"));
        break;
      case Verdict::Loads:
        Loads(read.path, where, what);
        break;
    }
  }

  void TypedName(const std::string &typed, const std::string &where) {
    const std::string what = "INPUT " + typed;
    const simhost::Result<std::string> resolved = vtools::TypedTrackPath(typed);
    if (!resolved) {
      output_.say("warning: " + where + ": " + what + ": the instrument refuses " + resolved.problem().Text());
      return;
    }
    const std::string &path = *resolved;
    if (!Readable(path.c_str())) {
      const std::string problem = vtools::WhyUnreadable(path);
      output_.say("warning: " + where + ": " + what +
                  " names no track: " + (problem == "no such file" ? "there is no " + path : path + ": " + problem));
      return;
    }
    Loads(path, where, what);
  }

  const simhost::Scenario &scenario_;
  const fs::path &root_;
  const CourseCheckOutput &output_;
  std::vector<std::pair<std::string, std::string>> courses_;  // path, and where the scenario leads to it
  std::set<std::string> outside_;                             // paths a link takes out of root
};

}  // namespace

void CheckCourses(const simhost::Scenario &scenario, const fs::path &root, double step,
                  const CourseCheckOutput &output) {
  CourseCheck check(scenario, root, output);
  if (check.Find()) check.Check(step);
}

}  // namespace vsim
