// The instrument's saved lines, read once for every part of the stand-in that follows a race.
#include "simhost/instrument_lines.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "simhost/text.h"

namespace simhost {
namespace {

// The blanks that "%d" and "%f" skip.
constexpr bool IsNumberBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// "%d" with the instrument's clamp to int: no number reads 0.
int ParseInt(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && IsNumberBlank(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  long long value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
    if (value <= INT_MAX) value = value * 10 + (text[i] - '0');
  if (negative) value = -value;
  if (value > INT_MAX) return INT_MAX;
  if (value < INT_MIN) return INT_MIN;
  return static_cast<int>(value);
}

// "%f" as the C library reads it (hex, inf and nan included); a number of more than 127
// characters is read from its first 127.
double ParseNumber(std::string_view text) {
  while (!text.empty() && IsNumberBlank(text.front())) text.remove_prefix(1);
  char buffer[128];
  const std::size_t n = std::min(text.size(), sizeof buffer - 1);
  std::memcpy(buffer, text.data(), n);
  buffer[n] = '\0';
  char *end = nullptr;
  const double value = std::strtod(buffer, &end);
  return end == buffer ? 0.0 : value;
}

// One raw line; false at the end of the block.
bool ReadLine(std::string_view raw, std::size_t index, InstrumentLines &out) {
  // As oapiReadScenario_nextline hands it: comment and surrounding blanks removed, false at END.
  std::string_view line = TrimBlanks(raw.substr(0, raw.find(';')));
  if (EqualsNoCase(line, "END")) return false;
  // The instrument is handed a C string: it reads no further than a NUL.
  line = line.substr(0, line.find('\0'));
  // The instrument tries the keys in this order; the first whose characters start the line decides.
  if (StartsWithNoCase(line, "END_MFD")) return false;
  if (StartsWithNoCase(line, "TRACK")) {
    out.tracks.push_back({line.substr(5), index});
  } else if (StartsWithNoCase(line, "STATUS")) {
    out.status = ParseInt(line.substr(6));
  } else if (StartsWithNoCase(line, "MET")) {
    out.met = ParseNumber(line.substr(3));
  } else if (StartsWithNoCase(line, "CHKP")) {
    out.nextCheckpoint = ParseInt(line.substr(4));
  } else if (StartsWithNoCase(line, "TIMER")) {
    out.timer = ParseInt(line.substr(5));
  }
  return true;
}

void Clear(InstrumentLines &out) {
  out.tracks.clear();
  out.status.reset();
  out.nextCheckpoint.reset();
  out.timer.reset();
  out.met.reset();
}

}  // namespace

InstrumentLines ReadInstrumentLines(std::span<const std::string_view> lines, std::size_t first) {
  InstrumentLines out;
  for (std::size_t i = first; i < lines.size(); ++i) {
    if (!ReadLine(lines[i], i, out)) break;
  }
  return out;
}

void ReadInstrumentLines(std::string_view written, InstrumentLines &out) {
  Clear(out);
  for (std::size_t from = 0, index = 0; from < written.size(); ++index) {
    std::size_t end = written.find('\n', from);
    if (end == std::string_view::npos) end = written.size();
    const std::string_view line = written.substr(from, end - from);
    from = end + 1;
    if (!ReadLine(line, index, out)) break;
  }
}

}  // namespace simhost
