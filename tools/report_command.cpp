#include "tools/report_command.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <system_error>

#include "tools/race_report.h"

namespace vtools {

int RunReport(const ReportCommand &command, std::ostream &out, std::ostream &err) {
  namespace fs = std::filesystem;
  int status = 0;
  std::vector<std::string> files;
  for (const std::string &given : command.logs) {
    std::error_code ec;
    if (!fs::is_directory(given, ec)) {
      files.push_back(given);
      continue;
    }
    std::vector<std::string> inFolder;
    for (fs::directory_iterator it(given, ec), end; !ec && it != end; it.increment(ec))
      if (it->path().extension() == ".html" && it->is_regular_file(ec)) inFolder.push_back(it->path().string());
    std::sort(inFolder.begin(), inFolder.end());
    if (inFolder.empty()) {
      err << "vantrel-sim: " << given << ": no race logs (.html) in this folder\n";
      status = 1;
    }
    files.insert(files.end(), inFolder.begin(), inFolder.end());
  }

  std::vector<RaceLogData> logs;
  logs.reserve(files.size());
  for (const std::string &f : files) logs.push_back(ReadRaceLog(f));
  const Report report = MakeReport(std::move(logs));
  for (const RaceLogData &l : report.unreadable) {
    err << "vantrel-sim: " << l.path << ": not read: " << (l.problems.empty() ? "no race log" : l.problems.front())
        << '\n';
    status = 1;
  }
  // In the text form the notes stand under their run; the other forms keep stdout for data.
  if (command.csv || command.json)
    for (const Course &c : report.courses)
      for (const Run &r : c.runs)
        for (const std::string &p : r.log.problems) err << "vantrel-sim: warning: " << r.log.path << ": " << p << '\n';

  if (command.csv) {
    WriteCsv(report, out);
  } else if (command.json) {
    WriteJson(report, out);
  } else if (!report.courses.empty() && !command.quiet) {
    WriteText(report, out);
  }

  if (!command.htmlFile.empty()) {
    std::ofstream page(command.htmlFile, std::ios::binary | std::ios::trunc);
    if (page) WriteHtml(report, page);
    page.close();
    if (!page) {
      err << "vantrel-sim: cannot write the page " << command.htmlFile << '\n';
      status = 1;
    } else if (!command.quiet && !command.csv && !command.json) {
      out << "\nPage: " << command.htmlFile << '\n';
    }
  }
  if (!command.bestFile.empty()) {
    std::vector<std::string> messages;
    std::string error;
    if (!UpdateBestTimes(report, command.bestFile, messages, error)) {
      err << "vantrel-sim: " << error << '\n';
      status = 1;
    }
    // Messages about bests go where they do not mix with CSV or JSON.
    std::ostream &say = command.csv || command.json ? err : out;
    if (!command.quiet) {
      for (const std::string &m : messages) say << m << '\n';
      if (messages.empty() && error.empty()) say << "No new best times (" << command.bestFile << ")\n";
    }
  }
  return status;
}

}  // namespace vtools
