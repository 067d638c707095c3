/*
 * Turns a list of race logs and folders into one report, writes it as text, CSV or JSON, and on
 * request also writes an HTML page and updates a file of best times. The logs are read and grouped
 * into courses first, then track files are attached to the courses, and only then is anything
 * written, so the outputs share one finished report. Problems go to the error stream as they are
 * met, and an error sets the exit status to 1 without stopping the later steps.
 */
#include "tools/report_command.h"

#include <algorithm>
#include <filesystem>
#include <ostream>
#include <sstream>
#include <system_error>

#include "platform/files.h"
#include "simhost/diagnostic.h"
#include "tools/race_report.h"
#include "tools/text_util.h"

namespace vtools {

namespace {

namespace fs = std::filesystem;
using simhost::Severity;

void Tell(std::ostream &err, Severity severity, const simhost::Problem &problem) {
  err << simhost::FormatDiagnostic(severity, problem) << '\n';
}

// A track as a log names it, if it is a plain file name: the log is outside text and must not
// lead the search out of the folders it is looked for in.
bool PlainName(const std::string &name) {
  return !name.empty() && name != "." && name != ".." && name.find_first_of("/\\") == std::string::npos &&
         name.find('\0') == std::string::npos;
}

// Looks first beside the folders the logs came from, in run order, then in the checkpoints folder;
// the first regular file wins. An empty result means the name was not plain or no candidate
// exists.
std::string Found(const Course &c, const std::string &checkpointsDir) {
  if (!PlainName(c.track)) return {};
  std::vector<fs::path> candidates;
  for (const Run &r : c.runs) {
    // Only a parent folder named exactly "logs" counts: a/logs/x.html with track t.trk gives the
    // candidate a/t.trk.
    const fs::path logs = fs::path(r.log.path).parent_path();
    if (logs.filename() == "logs") candidates.push_back(logs.parent_path() / c.track);
  }
  if (!checkpointsDir.empty()) candidates.push_back(fs::path(checkpointsDir) / c.track);
  std::error_code ec;
  // With forward slashes, as the logs' own paths were most likely given, on every system.
  for (const fs::path &p : candidates)
    if (fs::is_regular_file(p, ec)) return p.generic_string();
  return {};
}

// Each course's file, given or found; false when a given one cannot be read.
bool AttachCourses(const ReportCommand &command, Report &report, std::ostream &err) {
  bool ok = true;
  // True once a given file needs no more attention, because it was either matched to a course or
  // already reported as missing. Whatever is still false at the end gets the warning below.
  std::vector<bool> used(command.courses.size(), false);
  for (std::size_t i = 0; i < command.courses.size(); ++i) {
    std::error_code ec;
    if (fs::is_regular_file(command.courses[i], ec)) continue;
    Tell(err, Severity::Error, {command.courses[i], 0, "no such track file (option --course)"});
    used[i] = true;  // said already
    ok = false;
  }
  for (Course &c : report.courses) {
    std::string path;
    for (std::size_t i = 0; i < command.courses.size() && path.empty(); ++i) {
      // With a single file and a single course there is nothing to tell apart, so they are paired
      // even if their names differ.
      const bool only = command.courses.size() == 1 && report.courses.size() == 1;
      // A given file serves one course at most; a later course with the same track name falls
      // through to the search.
      if (used[i]) continue;
      if (only || Lower(fs::path(command.courses[i]).filename().string()) == Lower(c.track)) {
        path = command.courses[i];
        used[i] = true;
      }
    }
    if (path.empty()) path = Found(c, command.checkpointsDir);
    // Finding no file is not an error: the course just stays without one.
    if (path.empty()) continue;
    std::error_code ec;
    simhost::Result<std::vector<CourseGate>> gates =
        fs::is_regular_file(path, ec) ? ReadCourseGates(path) : simhost::Refused("no such file");
    // This counts as a failure for a file that was found as well as for one that was given.
    if (!gates) {
      Tell(err, Severity::Error,
           {path, 0, fs::exists(path, ec) ? "not read: no course in it" : "not read: no such file"});
      ok = false;
      continue;
    }
    AttachCourse(c, path, std::move(*gates), command.bodyRadius, command.body);
  }
  // A leftover file only earns a warning and leaves the result unchanged.
  for (std::size_t i = 0; i < used.size(); ++i)
    if (!used[i]) {
      std::string tracks;
      for (const Course &c : report.courses) tracks += (tracks.empty() ? "" : ", ") + c.track;
      Tell(err, Severity::Warning,
           {command.courses[i], 0,
            "option --course: the file of no course of these logs" +
                (tracks.empty() ? std::string() : " (" + tracks + ")")});
    }
  return ok;
}

}  // namespace

// Returns 0 if no error was reported, else 1; warnings do not count.
int RunReport(const ReportCommand &command, std::ostream &out, std::ostream &err) {
  int status = 0;
  std::vector<std::string> files;
  for (const std::string &given : command.logs) {
    std::error_code ec;
    // Anything that is not a folder, even a path that does not exist, is passed on to the log
    // reader as it stands.
    if (!fs::is_directory(given, ec)) {
      files.push_back(given);
      continue;
    }
    std::vector<std::string> inFolder;
    for (fs::directory_iterator it(given, ec), end; !ec && it != end; it.increment(ec))
      if (it->path().extension() == ".html" && it->is_regular_file(ec)) inFolder.push_back(it->path().string());
    // Directory iteration has no specified order, so sorting keeps the report the same from run to
    // run. Each folder's files keep the folder's place among the arguments.
    std::sort(inFolder.begin(), inFolder.end());
    if (inFolder.empty()) {
      Tell(err, Severity::Error, simhost::Refused("no race logs (.html) in the folder " + given));
      status = 1;
    }
    files.insert(files.end(), inFolder.begin(), inFolder.end());
  }

  std::vector<RaceLogData> logs;
  logs.reserve(files.size());
  for (const std::string &f : files) logs.push_back(ReadRaceLog(f));
  Report report = MakeReport(std::move(logs));
  if (!AttachCourses(command, report, err)) status = 1;
  for (const RaceLogData &l : report.unreadable) {
    Tell(err, Severity::Error,
         {l.path, 0, "not read: " + (l.problems.empty() ? std::string("no race log") : l.problems.front())});
    status = 1;
  }
  // In the text form the notes stand under their run; the other forms keep stdout for data.
  if (command.csv || command.json)
    for (const Course &c : report.courses) {
      for (const std::string &n : c.notes)
        Tell(err, Severity::Warning, simhost::Refused("course " + c.track + ": " + n));
      for (const Run &r : c.runs)
        for (const std::string &p : r.log.problems) Tell(err, Severity::Warning, {r.log.path, 0, p});
    }

  // CSV wins if both forms are asked for, and quiet silences only the text form.
  if (command.csv) {
    WriteCsv(report, out);
  } else if (command.json) {
    WriteJson(report, out);
  } else if (!report.courses.empty() && !command.quiet) {
    WriteText(report, out);
  }

  if (!command.htmlFile.empty()) {
    // The page is built in memory first, so the file is replaced in one call with the complete
    // text.
    std::ostringstream page;
    WriteHtml(report, page);
    if (const platform::FileResult written = platform::ReplaceFile(command.htmlFile, page.str()); !written) {
      Tell(err, Severity::Error, simhost::Refused("cannot write the page " + command.htmlFile + ": " + written.Text()));
      status = 1;
    } else if (!command.quiet && !command.csv && !command.json) {
      out << "\nPage: " << command.htmlFile << '\n';
    }
  }
  if (!command.bestFile.empty()) {
    std::vector<std::string> messages;
    const simhost::Result<> updated = UpdateBestTimes(report, command.bestFile, messages);
    if (!updated) {
      Tell(err, Severity::Error, updated.problem());
      status = 1;
    }
    // Messages about bests go where they do not mix with CSV or JSON.
    std::ostream &say = command.csv || command.json ? err : out;
    if (!command.quiet) {
      for (const std::string &m : messages) say << m << '\n';
      // Said only after a successful update, since a failed one has already been reported as an
      // error.
      if (messages.empty() && updated) say << "No new best times (" << command.bestFile << ")\n";
    }
  }
  return status;
}

}  // namespace vtools
