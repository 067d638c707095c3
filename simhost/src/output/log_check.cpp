// Race logs read back fragment by fragment, and names made safe to print.
#include "simhost/log_check.h"

#include <cstdio>
#include <regex>

namespace simhost {
namespace {

// The plug-in's fragments: %s is text without '<' (names are written HTML-escaped), %f a number
// in fixed notation (or what printf makes of an infinity or NaN), %d a decimal integer.
constexpr const char *kOpening[] = {
    "<center><b><h1>%s</h1></b></center>",
    "<center><b>%s</b></center>",
    "<p><h1><center><b>Race started: %f with %s (%s) </b></center></h1></p>",
};
constexpr const char *kFragments[] = {
    "<p><b><h2><center>Race timer automatically started at %f with a 10 second penalty</center></h2></b></p>",
    "<p><b>Simulation Time: %fs</b><br/>",
    "Mass     : %f kg<br/>",
    "Altitude : %f km<br/>",
    "Velocity : %f m/s<br/>",
    "Position : %f %f<br/>",
    "MET      : %f s</p>",
    "<p><b><h2><center>Timer started at %f seconds</center></h2></b></p>",
    "<p><b><h2><center>%s passed at %f seconds</center></h2></b></p>",
    "<p><b><h1><center>Race Complete</center></h1></b></p>",
    "Total Distance:  %f km <br/>",
    "Average vel   :  %f km/h <br/>",
    "Duration      :  %f s <br/>",
};

bool Digit(char c) { return c >= '0' && c <= '9'; }

// The length of a number in fixed notation at the start of s, or 0.
std::size_t NumberLength(std::string_view s, bool fraction) {
  std::size_t i = s.size() > 0 && s[0] == '-' ? 1 : 0;
  for (std::string_view word : {"inf", "nan"})
    if (s.substr(i, 3) == word) return i + 3;
  const std::size_t digits = i;
  while (i < s.size() && Digit(s[i])) ++i;
  if (i == digits) return 0;
  if (!fraction) return i;
  if (i >= s.size() || s[i] != '.') return 0;
  const std::size_t point = ++i;
  while (i < s.size() && Digit(s[i])) ++i;
  return i > point ? i : 0;
}

// Whether s, which runs to the end of the file, is the start of a number.
bool CutNumber(std::string_view s) {
  if (!s.empty() && s[0] == '-') s.remove_prefix(1);
  for (std::string_view word : {"inf", "nan"})
    if (!s.empty() && word.substr(0, s.size()) == s) return true;
  std::size_t i = 0;
  while (i < s.size() && Digit(s[i])) ++i;
  if (i < s.size() && s[i] == '.') ++i;
  while (i < s.size() && Digit(s[i])) ++i;
  return i == s.size();
}

enum class Match { Whole, Prefix, No };

// Whether text at its start holds the fragment of format f (Whole, with its length in *length),
// ends in the middle of one (Prefix), or holds none.
Match MatchFormat(const char *f, std::string_view text, std::size_t *length, std::size_t at = 0) {
  while (*f) {
    if (at >= text.size()) return Match::Prefix;
    if (f[0] == '%' && f[1] == 's') {
      // Names have no '<': the text runs to one; try every end from the longest back, since
      // " (" may be part of a vessel's name.
      std::size_t end = at;
      while (end < text.size() && text[end] != '<') ++end;
      bool prefix = end == text.size();
      for (std::size_t e = end + 1; e-- > at;) {
        const Match m = MatchFormat(f + 2, text, length, e);
        if (m == Match::Whole) return m;
        prefix = prefix || m == Match::Prefix;
      }
      return prefix ? Match::Prefix : Match::No;
    }
    if (f[0] == '%' && (f[1] == 'f' || f[1] == 'd')) {
      const std::size_t n = NumberLength(text.substr(at), f[1] == 'f');
      // The file may end inside the number, or right after it: more was to come.
      if (n == 0) return CutNumber(text.substr(at)) ? Match::Prefix : Match::No;
      if (at + n == text.size()) return Match::Prefix;
      at += n;
      f += 2;
      continue;
    }
    if (text[at] != *f) return Match::No;
    ++at;
    ++f;
  }
  *length = at;
  return Match::Whole;
}

}  // namespace

bool IsRaceLogName(std::string_view fileName) {
  static const std::regex name(".+_[0-9]{1,2}-[0-9]{1,2}-[0-9]+ [0-9]{1,2}-[0-9]{1,2}-[0-9]{1,2}(_[0-9]+)?\\.html");
  return std::regex_match(fileName.begin(), fileName.end(), name);
}

std::optional<std::string> RaceLogProblem(std::string_view text) {
  if (text.empty()) return "is empty: it lacks the opening fragments of the race that made it";
  std::size_t at = 0;
  for (const char *f : kOpening) {
    std::size_t n = 0;
    switch (MatchFormat(f, text.substr(at), &n)) {
      case Match::Whole:
        at += n;
        break;
      case Match::Prefix:
        return "ends inside a fragment at byte " + std::to_string(text.size()) + ", in its race's opening";
      case Match::No:
        return "lacks the opening fragments of the race that made it (at byte " + std::to_string(at) + ")";
    }
  }
  while (at < text.size()) {
    const std::string_view rest = text.substr(at);
    std::size_t n = 0;
    bool prefix = false, whole = false;
    for (const char *f : kFragments) {
      const Match m = MatchFormat(f, rest, &n);
      if (m == Match::Whole) {
        whole = true;
        break;
      }
      prefix = prefix || m == Match::Prefix;
    }
    if (whole) {
      at += n;
    } else if (prefix) {
      return "ends inside a fragment at byte " + std::to_string(text.size()) + " (cut short: a full disk?)";
    } else {
      return "holds text that is no fragment of a race log at byte " + std::to_string(at);
    }
  }
  return std::nullopt;
}

std::string Printable(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7f) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02x", byte);
      out += hex;
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace simhost
