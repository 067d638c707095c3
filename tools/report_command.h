// vantrel-sim report: race logs in, splits and places out. The command line lives in the app;
// this header names only standard types, so the app needs nothing of the plug-in's.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace vtools {

struct ReportCommand {
  std::vector<std::string> logs;   // files, or folders whose .html files are logs
  bool csv = false, json = false;  // the form on standard output; text when neither
  std::string htmlFile;            // also a page, when not empty
  std::string bestFile;            // personal bests kept here, when not empty
  bool quiet = false;              // no text report (CSV and JSON are printed when asked for) and no messages
  // The courses' own files: matched to the logs' tracks by file name (a single one to a single
  // course whatever its name); a course without one is looked for as the logs name it, beside the
  // logs (ROOT/checkpoints/ for ROOT/checkpoints/logs/) and in checkpointsDir.
  std::vector<std::string> courses;
  std::string checkpointsDir;  // may be empty
  // The body for distances when no finished run logged its course's length.
  std::string body = "Earth";
  double bodyRadius = 6.37101e6;  // [m]
};

// 0 done; 1 a log or a course file that could not be read at all, or an output not written. Logs cut short or
// damaged are reported as far as they go, with a warning on err.
int RunReport(const ReportCommand &command, std::ostream &out, std::ostream &err);

}  // namespace vtools
