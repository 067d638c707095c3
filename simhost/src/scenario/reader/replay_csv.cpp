// Recorded flights: CSV rows t,lon,lat,alt,airspeed,heading.
#include <vector>

#include "reader.h"

namespace simhost {

using scenario_reader::ParseDouble;
using scenario_reader::Quote;

// Stops at the first bad row, so the caller gets either every sample or one Problem with its line
// number. Values are stored as written, with no unit conversion.
Result<std::vector<ReplaySample>> ParseReplayCsv(std::string_view text, const std::string &file) {
  std::vector<ReplaySample> samples;
  auto fail = [&](int line, const std::string &message) -> Result<std::vector<ReplaySample>> {
    return Problem{file, line, message};
  };
  int number = 0;
  bool firstRow = true;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = TrimBlanks(text.substr(start, end - start));
    // Without a final newline this becomes size + 1, which still ends the loop.
    start = end + 1;
    // Counted before blank lines are skipped, so messages give the line in the file.
    ++number;
    if (line.empty()) continue;
    std::vector<std::string_view> fields;
    std::size_t from = 0;
    for (;;) {
      const std::size_t comma = line.find(',', from);
      fields.push_back(
          TrimBlanks(line.substr(from, comma == std::string_view::npos ? std::string_view::npos : comma - from)));
      // The text after the last comma is a field even when empty: "1,2," gives three.
      if (comma == std::string_view::npos) break;
      from = comma + 1;
    }
    // A first row that does not start with a number names the columns.
    const bool header = firstRow && !ParseDouble(fields[0]);
    // Cleared by the first row that is not blank, header or not, so a later row of column names is
    // an error.
    firstRow = false;
    if (header) continue;
    if (fields.size() != 6)
      return fail(number, "expected 6 values t,lon,lat,alt,airspeed,heading, found " + std::to_string(fields.size()));
    double v[6];
    for (std::size_t k = 0; k < 6; ++k) {
      const std::optional<double> d = ParseDouble(fields[k]);
      if (!d) return fail(number, "not a number: " + Quote(fields[k]));
      v[k] = *d;
    }
    if (v[2] < -90.0 || v[2] > 90.0) return fail(number, "latitude out of range");
    // The vessel is saved flying at it, and a ship's airspeed is never negative.
    if (v[4] < 0.0) return fail(number, "the airspeed must not be negative");
    // Equal times pass, so samples are in order but two may share a t.
    if (!samples.empty() && v[0] < samples.back().t) return fail(number, "time goes backwards");
    samples.push_back({v[0], v[1], v[2], v[3], v[4], v[5]});
  }
  if (samples.empty()) return fail(0, "no rows in the recorded flight");
  return samples;
}

}  // namespace simhost
