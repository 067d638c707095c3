// Small text helpers shared by the tools: formatting, ASCII case, CSV and HTML quoting.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "plugin/printf_format.h"

namespace vtools {

// printf into a string, of any length.
std::string Format(const char *format, ...) VANTREL_PRINTF(1, 2);
// ASCII letters folded to lower case; other bytes as they are.
std::string Lower(std::string_view text);
// Characters (not bytes) of UTF-8 text, for lining up columns.
std::size_t Utf8Length(std::string_view text);
// A CSV field, quoted when it holds a comma, a quote or a line break.
std::string CsvField(std::string_view text);
// A CSV field of text from outside (a name): as CsvField, but text that a spreadsheet would take
// for a formula (it starts with = + - @, a tab or a CR) gets an apostrophe in front, inside quotes.
std::string CsvTextField(std::string_view text);
// A number for CSV; empty when not finite.
std::string CsvNumber(double value);
// Text for the report page: & < > " ' written as entities (simhost::kReportHtml).
std::string EscapeHtml(std::string_view text);

}  // namespace vtools
