// Any bytes as a race log: read back, reported in every form, and the report must agree with
// what was read (no split without a pass or the completion, places only for finished runs).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string_view>

#include "tools/race_log_reader.h"
#include "tools/race_report.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char *>(data), size);
  vtools::RaceLogData log = vtools::ParseRaceLog(text);
  const std::size_t passes = log.passes.size();
  const bool complete = log.complete;
  // The same log twice: a course of two runs, placed against each other.
  const vtools::Report report = vtools::MakeReport({log, std::move(log)});
  for (const vtools::Course &c : report.courses)
    for (const vtools::Run &r : c.runs) {
      if (r.splits.size() != passes + (complete ? 1 : 0)) std::abort();
      if (r.place != 0 && !r.finished) std::abort();
    }
  std::ostringstream out;
  vtools::WriteText(report, out);
  vtools::WriteCsv(report, out);
  vtools::WriteJson(report, out);
  vtools::WriteHtml(report, out);
  return 0;
}
