// The text lines of a recorded redraw as values (position, text, colour), for tests that compare
// what a page wrote.
#pragma once

#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "simhost/recording_dc.h"

namespace vtest {

struct TextRow {
  int x = 0;
  int y = 0;
  std::string text;
  COLORREF color = 0;
  bool operator==(const TextRow &) const = default;
};

inline std::ostream &operator<<(std::ostream &out, const TextRow &row) {
  char colour[16];
  std::snprintf(colour, sizeof colour, "0x%06X", static_cast<unsigned>(row.color));
  return out << "(" << row.x << ", " << row.y << ") " << colour << " \"" << row.text << "\"";
}

inline std::vector<TextRow> TextRows(const simhost::RecordingDC &dc) {
  std::vector<TextRow> rows;
  for (const simhost::DrawCall &c : dc.Calls())
    if (c.op == simhost::DrawOp::Text) rows.push_back({c.x, c.y, c.text, c.textColor});
  return rows;
}

// printf into a std::string, for expected lines whose numbers come from a computation.
template <typename... Args>
std::string Format(const char *format, Args... args) {
  char text[512];
  std::snprintf(text, sizeof text, format, args...);
  return text;
}

}  // namespace vtest
