// Any bytes as a race log: read back, reported in every form, and the report must agree with
// what was read (no split without a pass or the completion, places only for finished runs); no
// field of the CSV is one a spreadsheet would take for a formula, but for a number the report made.
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "tools/race_log_reader.h"
#include "tools/race_report.h"

namespace {

// Each field of CSV text as written (quotes kept), quoted fields across line breaks included.
std::vector<std::string> CsvFields(std::string_view csv) {
  std::vector<std::string> fields(1);
  bool quoted = false;
  for (const char c : csv) {
    if (c == '"') quoted = !quoted;
    if (!quoted && (c == ',' || c == '\n')) {
      fields.emplace_back();
      continue;
    }
    fields.back() += c;
  }
  return fields;
}

bool IsNumber(const std::string &field) {
  double value = 0.0;
  const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), value);
  return error == std::errc() && end == field.data() + field.size();
}

}  // namespace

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
  std::ostringstream csv;
  vtools::WriteCsv(report, csv);
  for (const std::string &field : CsvFields(csv.str())) {
    if (field.empty() || std::string_view("=+-@\t\r").find(field.front()) == std::string_view::npos) continue;
    if (field.front() != '-' || !IsNumber(field)) std::abort();
  }
  std::ostringstream out;
  vtools::WriteText(report, out);
  vtools::WriteJson(report, out);
  vtools::WriteHtml(report, out);
  return 0;
}
