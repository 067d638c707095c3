// The race log's fragments matched against the plug-in's own format strings, so a change there
// shows up as a failing read of real logs rather than as numbers quietly wrong.
#include "tools/race_log_reader.h"

#include <charconv>
#include <cstdio>
#include <cstring>
#include <system_error>

#include "platform/files.h"

namespace vtools {
namespace {

// The fragments as the plug-in formats them.
constexpr const char *kTitle = "<center><b><h1>%s</h1></b></center>";
constexpr const char *kStamp = "<center><b>%s</b></center>";
constexpr const char *kStarted = "<p><h1><center><b>Race started: %f with %s (%s) </b></center></h1></p>";
constexpr const char *kAutomatic =
    "<p><b><h2><center>Race timer automatically started at %f with a 10 second penalty</center></h2></b></p>";
constexpr const char *kSample[] = {"<p><b>Simulation Time: %fs</b><br/>",
                                   "Mass     : %f kg<br/>",
                                   "Altitude : %f km<br/>",
                                   "Velocity : %f m/s<br/>",
                                   "Position : %f %f<br/>",
                                   "MET      : %f s</p>"};
constexpr const char *kTimer = "<p><b><h2><center>Timer started at %f seconds</center></h2></b></p>";
constexpr const char *kPass = "<p><b><h2><center>%s passed at %f seconds</center></h2></b></p>";
constexpr const char *kComplete[] = {"<p><b><h1><center>Race Complete</center></h1></b></p>",
                                     "Total Distance:  %f km <br/>", "Average vel   :  %f km/h <br/>",
                                     "Duration      :  %f s <br/>"};

// Escaped text is never longer than this (255 characters, each at most six as an entity).
constexpr std::size_t kMaxText = 2048;
// More problems than this in one log are counted, not listed.
constexpr std::size_t kMaxProblems = 20;

enum class Match { Yes, No, CutShort };

struct Values {
  double numbers[3];
  std::string_view texts[2];
  int numberCount = 0, textCount = 0;
};

// The number printf's %f writes (or inf, nan and their negatives), read in the classic locale.
Match MatchNumber(std::string_view text, std::size_t &pos, double &value) {
  if (pos >= text.size()) return Match::CutShort;
  const char *begin = text.data() + pos, *end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(begin, end, value, std::chars_format::fixed);
  if (stop == begin) {
    // "-nan" is what printf gives for a negative NaN; from_chars reads only "nan".
    if (*begin == '-' && end - begin > 1) {
      const auto [stop2, error2] = std::from_chars(begin + 1, end, value, std::chars_format::fixed);
      if (stop2 != begin + 1 && error2 == std::errc()) {
        value = -value;
        pos = static_cast<std::size_t>(stop2 - text.data());
        return stop2 == end ? Match::CutShort : Match::Yes;
      }
    }
    return end - begin < 5 ? Match::CutShort : Match::No;
  }
  if (error == std::errc::result_out_of_range) return Match::No;
  pos = static_cast<std::size_t>(stop - text.data());
  // A number that runs to the end of the text may have been cut.
  return stop == end ? Match::CutShort : Match::Yes;
}

// Matches the format at text[pos...]; %s takes the longest run without '<' that lets the rest
// match (the plug-in escapes every '<' in names, and names end at a NUL), %f a number.
Match MatchFormat(const char *format, std::string_view text, std::size_t pos, std::size_t &end, Values &v) {
  for (const char *f = format; *f; ++f) {
    if (f[0] == '%' && f[1] == 'f') {
      if (v.numberCount == 3) return Match::No;
      Match m = MatchNumber(text, pos, v.numbers[v.numberCount++]);
      if (m == Match::CutShort && pos < text.size()) m = Match::Yes;
      if (m != Match::Yes) return m;
      ++f;
    } else if (f[0] == '%' && f[1] == 's') {
      const char *rest = f + 2;
      std::size_t limit = pos;
      while (limit < text.size() && limit - pos < kMaxText && text[limit] != '<' && text[limit] != '\0') ++limit;
      const bool open = limit == text.size();
      // The first character after the text, so that only candidate ends are tried.
      const char next = *rest;
      Match best = open ? Match::CutShort : Match::No;
      if (v.textCount == 2) return Match::No;
      for (std::size_t e = limit + 1; e-- > pos;) {
        if (next != '%' && next != '\0' && (e >= text.size() || text[e] != next)) continue;
        Values trial = v;
        trial.texts[trial.textCount++] = text.substr(pos, e - pos);
        std::size_t stop = 0;
        const Match m = MatchFormat(rest, text, e, stop, trial);
        if (m == Match::Yes) {
          v = trial;
          end = stop;
          return Match::Yes;
        }
        if (m == Match::CutShort) best = Match::CutShort;
      }
      return best;
    } else {
      if (pos >= text.size()) return Match::CutShort;
      if (text[pos] != *f) return Match::No;
      ++pos;
    }
  }
  end = pos;
  return Match::Yes;
}

std::string Unescape(std::string_view text) {
  static constexpr struct {
    const char *entity;
    char c;
  } kEntities[] = {{"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&#39;", '\''}};
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    bool replaced = false;
    if (text[i] == '&') {
      for (const auto &e : kEntities) {
        const std::size_t n = std::strlen(e.entity);
        if (text.compare(i, n, e.entity) == 0) {
          out += e.c;
          i += n;
          replaced = true;
          break;
        }
      }
    }
    if (!replaced) out += text[i++];
  }
  return out;
}

class Parser {
 public:
  Parser(std::string_view text, RaceLogData &log) : text_(text), log_(log) {}

  void Run() {
    Values v;
    if (!Take(kTitle, v) || !Take(kStamp, v) || !Take(kStarted, v)) {
      Problem(pos_,
              last_ == Match::CutShort && !text_.empty() ? "the log ends inside its header" : "no race log header");
      return;
    }
    log_.header = true;
    log_.track = Unescape(titles_[0]);
    log_.stamp = Unescape(titles_[1]);
    log_.startTime = v.numbers[0];
    log_.vessel = Unescape(v.texts[0]);
    log_.vesselClass = v.texts[1] == " " ? std::string() : Unescape(v.texts[1]);

    bool afterComplete = false;
    while (pos_ < text_.size()) {
      if (log_.complete && !afterComplete) {
        afterComplete = true;
        Problem(pos_, "text after the completion block");
      }
      const std::size_t at = pos_;
      if (Take(kAutomatic, v)) {
        log_.automaticStart = true;
        log_.automaticStartTime = v.numbers[0];
      } else if (Take(kSample[0], v)) {
        LogSample s;
        s.simTime = v.numbers[0];
        bool whole = Take(kSample[1], v);
        if (whole) s.mass = v.numbers[0], whole = Take(kSample[2], v);
        if (whole) s.altitude = v.numbers[0], whole = Take(kSample[3], v);
        if (whole) s.airspeed = v.numbers[0], whole = Take(kSample[4], v);
        if (whole) s.longitude = v.numbers[0], s.latitude = v.numbers[1], whole = Take(kSample[5], v);
        if (whole) {
          s.met = v.numbers[0];
          log_.samples.push_back(s);
        } else {
          Problem(at, last_ == Match::CutShort ? "the log ends inside a telemetry sample"
                                               : "a telemetry sample that is not whole");
          if (last_ == Match::CutShort) return;
        }
      } else if (Take(kTimer, v)) {
        if (!log_.timerStarted) {
          log_.timerStarted = true;
          log_.timerStartedTime = v.numbers[0];
        } else {
          Problem(at, "a second timer start");
        }
      } else if (Take(kPass, v)) {
        log_.passes.push_back({Unescape(v.texts[0]), v.numbers[0]});
      } else if (Take(kComplete[0], v)) {
        double *fields[] = {&log_.distance, &log_.average, &log_.duration};
        bool whole = true;
        for (int i = 1; i < 4 && whole; ++i) {
          whole = Take(kComplete[i], v);
          if (whole) *fields[i - 1] = v.numbers[0];
        }
        if (whole) {
          log_.complete = true;
        } else {
          Problem(at, last_ == Match::CutShort ? "the log ends inside the completion block"
                                               : "a completion block that is not whole");
          if (last_ == Match::CutShort) return;
        }
      } else if (LooksCut()) {
        Problem(at, "the log ends inside a fragment");
        return;
      } else {
        Problem(at, "text that is not a race log fragment");
        // Go on at the next paragraph, the start of every fragment but the header's.
        const std::size_t next = text_.find("<p>", at + 1);
        if (next == std::string_view::npos) return;
        pos_ = next;
      }
    }
  }

 private:
  bool Take(const char *format, Values &v) {
    v = Values{};
    std::size_t end = 0;
    last_ = MatchFormat(format, text_, pos_, end, v);
    if (last_ != Match::Yes) return false;
    if (format == kTitle || format == kStamp) titles_[format == kTitle ? 0 : 1] = v.texts[0];
    pos_ = end;
    return true;
  }

  // Whether the rest of the text is the beginning of some fragment, cut off by the end of file.
  bool LooksCut() {
    const char *all[] = {kAutomatic, kSample[0], kTimer, kPass, kComplete[0]};
    for (const char *f : all) {
      Values v;
      std::size_t end = 0;
      if (MatchFormat(f, text_, pos_, end, v) == Match::CutShort) return true;
    }
    return false;
  }

  void Problem(std::size_t at, const char *what) {
    ++problemCount_;
    if (problemCount_ <= kMaxProblems) {
      char line[160];
      std::snprintf(line, sizeof line, "byte %zu: %s", at, what);
      log_.problems.emplace_back(line);
    } else if (problemCount_ == kMaxProblems + 1) {
      log_.problems.emplace_back("further problems not listed");
    }
  }

  std::string_view text_;
  RaceLogData &log_;
  std::size_t pos_ = 0;
  Match last_ = Match::No;
  std::string_view titles_[2];
  std::size_t problemCount_ = 0;
};

}  // namespace

RaceLogData ParseRaceLog(std::string_view text) {
  RaceLogData log;
  Parser(text, log).Run();
  return log;
}

RaceLogData ReadRaceLog(const std::string &path) {
  std::string text;
  // A FIFO or a device named as a log is refused, not waited on.
  if (const platform::FileResult read = platform::ReadFile(path, kMaxLogBytes, text); !read) {
    RaceLogData log;
    log.path = path;
    log.problems.push_back("cannot read the file: " + read.Text());
    return log;
  }
  RaceLogData log = ParseRaceLog(text);
  log.path = path;
  return log;
}

}  // namespace vtools
