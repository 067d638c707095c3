// Text made safe for what reads it: markup (the HTML pages and the SVG renders) under named
// policies, and terminals.
#pragma once

#include <string>
#include <string_view>

namespace simhost {

// How one writer escapes text into markup. & < > " always become entities.
struct MarkupPolicy {
  enum class Source {
    Bytes,        // bytes as they are (UTF-8 passes through)
    Windows1252,  // the modules' code page, written as UTF-8
  };
  enum class Controls {
    Keep,         // every character as it is
    Question,     // C0 controls (below 0x20) become '?'
    Replacement,  // C0 controls, DEL and C1 controls become U+FFFD (XML cannot hold most of them)
  };
  Source source = Source::Bytes;
  Controls controls = Controls::Keep;
  bool apostrophe = false;  // ' becomes &#39; too (safe inside attributes quoted either way)
};

// Text of the display renders (.svg): names and labels the modules drew, in their code page.
inline constexpr MarkupPolicy kSvgText{MarkupPolicy::Source::Windows1252, MarkupPolicy::Controls::Replacement, false};
// The renders index: names from scenarios in the modules' code page, and labels already in UTF-8.
inline constexpr MarkupPolicy kIndexText1252{MarkupPolicy::Source::Windows1252, MarkupPolicy::Controls::Question,
                                             false};
inline constexpr MarkupPolicy kIndexText{MarkupPolicy::Source::Bytes, MarkupPolicy::Controls::Question, false};
// The report page: names as the race logs hold them.
inline constexpr MarkupPolicy kReportHtml{MarkupPolicy::Source::Bytes, MarkupPolicy::Controls::Keep, true};

void AppendMarkup(std::string &out, std::string_view text, MarkupPolicy policy);
std::string EscapeMarkup(std::string_view text, MarkupPolicy policy);

// The one escaping of text for a terminal: control bytes (below 0x20, and DEL) written as \xHH,
// so that a name from a scenario, a track or a log cannot work the terminal it is printed on.
// Other bytes pass, UTF-8 included.
std::string Printable(std::string_view text);
// The same, line by line: the line feeds between lines stay.
std::string PrintableLines(std::string_view text);

}  // namespace simhost
