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
using simhost::Severity;

constexpr const char *kMode = "Vantrel MFD";
constexpr std::size_t kShown = 10;  // diagnostics per track; the rest are counted

// Find must run before Check: it walks the scenario and queues courses in courses_, which Check
// then reads. Readable and Loads share outside_, so a path has to pass through Readable before
// Loads sees it. The object holds only references to the scenario, the root and the output, so all
// three must outlive it.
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
        SavedTrack(t.value, static_cast<int>(t.line) + 1);
    }
    // An Open event shows the instrument without any TRACK line, so it queues nothing itself but
    // makes the typed names below count.
    for (const simhost::ScenarioEvent &e : scenario_.events)
      if (e.verb == simhost::EventVerb::Open && simhost::EqualsNoCase(e.text, kMode)) instrument = true;
    if (!instrument) return false;
    // A second pass, because an Input event may stand before the Open event in the list; whether
    // the instrument appears at all must be settled first.
    for (const simhost::ScenarioEvent &e : scenario_.events)
      if (e.verb == simhost::EventVerb::Input && !e.text.empty()) TypedName(e.text, e.line);
    return true;
  }

  int Check(double step) {
    int errors = 0;
    std::set<std::string> checked;  // the files read, links resolved
    for (const auto &[path, line] : courses_) {
      std::error_code ec;
      // The resolved path is the key, so two spellings of one file are checked once, under the
      // first one found. When it cannot be resolved, the spelling itself serves as the key and the
      // check still runs.
      const fs::path real = fs::canonical(root_ / path, ec);
      if (!checked.insert(ec ? path : real.string()).second) continue;
      vtools::TrackCheckSettings settings;
      settings.step = step;
      settings.bearings = false;  // only the diagnostics are said
      // Takes the path as the scenario gives it, relative to the current folder, which therefore
      // has to be root.
      vtools::TrackCheck check = vtools::CheckTrackFile(path, settings);
      // Counted before the display limit applies, so errors that are not shown still reach the
      // caller.
      errors += check.Errors();
      bool moreErrors = false;
      for (std::size_t i = 0; i < check.diagnostics.size(); ++i) {
        const vtools::Diagnostic &d = check.diagnostics[i];
        if (i < kShown) {
          output_.say(d.severity, {check.path, d.line, d.message});
        } else {
          // Hidden diagnostics still set the severity of the closing line: with 12 of them, the
          // last two become "2 more, not shown", told as an error if either is one.
          moreErrors = moreErrors || d.severity == Severity::Error;
        }
      }
      if (check.diagnostics.size() > kShown)
        output_.say(
            moreErrors ? Severity::Error : Severity::Warning,
            {path, 0,
             std::to_string(check.diagnostics.size() - kShown) + " more, not shown: vantrel-sim check " + path});
      if (output_.note)
        output_.note("Checked " + path + " (" + At(line, {}).Where() + "): " + std::to_string(check.checkpoints) +
                     " checkpoints, " + std::to_string(check.Errors()) + " errors, " +
                     std::to_string(check.Warnings()) + " warnings");
      // Moves the gates out of the result, so this stays the last use of them.
      if (output_.read) output_.read->Keep(path, std::move(check.gates));
    }
    return errors;
  }

 private:
  simhost::Problem At(int line, std::string message) const { return {scenario_.file, line, std::move(message)}; }

  // The instrument's test of a path, made without opening anything outside root: a path that a
  // link takes out of it is judged by its status alone, and remembered.
  bool Readable(const char *path) {
    // This test has to come first, since the ordinary one below may open the file.
    if (simhost::LeadsOutOf(path, root_)) {
      outside_.insert(path);
      return !vtools::TrackFileProblem(path);
    }
    return vtools::IsReadableTrack(path);
  }

  // Warnings do not enter the count Check returns, so a refused or missing course alone leaves it
  // at 0.
  void Warn(int line, std::string message) const { output_.say(Severity::Warning, At(line, std::move(message))); }

  void Loads(const std::string &path, int line, const std::string &what) {
    // Matched by exact spelling, the one Readable was given.
    if (outside_.count(path)) {
      Warn(line, what +
                     " leads out of the simulator's folder through a link: not checked (the instrument follows "
                     "the link)");
      return;
    }
    // Duplicates are let in here; Check drops them.
    courses_.emplace_back(path, line);
  }

  void SavedTrack(std::string_view value, int line) {
    // The callback runs during this read and fills outside_, which the Loads case below relies on.
    const vtools::SavedTrackRead read =
        vtools::ReadSavedTrack(value, [this](const char *path) { return Readable(path); });
    const std::string what = "TRACK " + read.path;
    switch (read.verdict) {
      case Verdict::NoCourse:
        break;
      case Verdict::Refused:
        Warn(line, what +
                       ": the instrument refuses a path that leaves the simulator's folder (absolute, or with \"..\") "
                       "and loads no course");
        break;
      case Verdict::TooLong:
        Warn(line, what + ": the instrument takes paths of at most 63 characters and loads no course");
        break;
      case Verdict::Unreadable:
        Warn(line, what + ": the instrument cannot read this track: " + vtools::WhyUnreadable(read.path) +
                       (read.line.empty() ? std::string() : " (nor one named by the whole line)"));
        break;
      case Verdict::Loads:
        Loads(read.path, line, what);
        break;
    }
  }

  void TypedName(const std::string &typed, int line) {
    const std::string what = "INPUT " + typed;
    const simhost::Result<std::string> resolved = vtools::TypedTrackPath(typed);
    if (!resolved) {
      Warn(line, what + ": the instrument refuses " + resolved.problem().Text());
      return;
    }
    const std::string &path = *resolved;
    if (!Readable(path.c_str())) {
      // The comparison needs the exact wording of WhyUnreadable; any other reason is printed after
      // the path.
      const std::string problem = vtools::WhyUnreadable(path);
      Warn(line,
           what + " names no track: " + (problem == "no such file" ? "there is no " + path : path + ": " + problem));
      return;
    }
    Loads(path, line, what);
  }

  const simhost::Scenario &scenario_;
  const fs::path &root_;
  const CourseCheckOutput &output_;
  // Display blocks come before typed names, so a course reached by both is reported with its TRACK
  // line.
  std::vector<std::pair<std::string, int>> courses_;  // path, and the scenario's line that leads to it
  std::set<std::string> outside_;                     // paths a link takes out of root
};

}  // namespace

int CheckCourses(const simhost::Scenario &scenario, const fs::path &root, double step,
                 const CourseCheckOutput &output) {
  CourseCheck check(scenario, root, output);
  // A scenario that never shows the instrument gives 0 without a course being read.
  return check.Find() ? check.Check(step) : 0;
}

}  // namespace vsim
