// Where the instrument looks for a course: the path it makes of a typed track name, and the file
// it loads for a TRACK line read back from a scenario. Host-free, so that the tools and the
// stand-in's app resolve names exactly as the instrument does.
#pragma once

#include <cstddef>
#include <cstring>
#include <string_view>

#include "plugin/track/ascii.h"

// A course's path holds at most this many characters (RaceState::trackPath and its terminator).
inline constexpr std::size_t kTrackPathSize = 64;

// True when a path component is ".." (either separator counts): such a path would lead out of
// the folder it is meant to stay in.
bool HasParentComponent(const char *text);
// A leading separator or a drive letter ("C:"): such a path does not start in the simulator's folder.
bool IsAbsoluteTrackPath(std::string_view path);

// The path a name typed into the input box stands for: "checkpoints/<name>", with ".chkpt" added
// unless a full stop follows the name's first character (so "tracks.old/oval" gets none). False,
// with path untouched, for an empty name, a name with a ".." component, or a path that a course's
// path cannot hold.
bool TypedTrackPath(const char *typed, char (&path)[kTrackPathSize]);

// What the instrument makes of the value of a saved TRACK line.
enum class SavedTrackVerdict {
  NoCourse,    // no word, or "none" (any case): no course is loaded
  Refused,     // absolute or with a ".." component: never opened
  TooLong,     // the first word is longer than a course's path may be (and so is the line)
  Unreadable,  // neither the first word nor the rest of the line names a file that opens
  Loads,       // path is the file LoadTrack is given
};

struct SavedTrack {
  SavedTrackVerdict verdict = SavedTrackVerdict::NoCourse;
  std::string_view path;  // loaded or refused; for TooLong and Unreadable the first word
  std::string_view line;  // the rest of the line, tried as well; empty when it is the first word
};

// The blanks the instrument's reads skip ("%s", "%d" and "%f" skip these).
constexpr bool IsSavedLineBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// The instrument's reading of a TRACK value (the text after the key): the first word names the
// file; when that is no file that opens, the whole rest of the line, trailing blanks removed, may
// (a path saved with a blank in it). readable(const char *path) tells whether a path opens; it
// is asked only about paths the instrument would open, never about refused ones.
template <typename Readable>
SavedTrack ResolveSavedTrack(std::string_view value, Readable &&readable) {
  while (!value.empty() && IsSavedLineBlank(value.front())) value.remove_prefix(1);
  std::size_t word = 0;
  while (word < value.size() && !IsSavedLineBlank(value[word])) ++word;
  std::size_t whole = value.size();
  while (whole > word && IsSavedLineBlank(value[whole - 1])) --whole;

  SavedTrack out;
  out.path = value.substr(0, word);
  if (whole > word) out.line = value.substr(0, whole);
  // One candidate as the instrument tries it: true when the read ends there.
  const auto attempt = [&](std::string_view path, SavedTrackVerdict &verdict) {
    if (path.empty()) return false;
    // Cut short, a long path could name another file: refused whole.
    if (path.size() >= kTrackPathSize) {
      verdict = SavedTrackVerdict::TooLong;
      return false;
    }
    char text[kTrackPathSize];
    std::memcpy(text, path.data(), path.size());
    text[path.size()] = '\0';
    if (EqualsNoCase(path, "none")) {
      verdict = SavedTrackVerdict::NoCourse;
      return true;
    }
    // A scenario comes from outside: it may only name files below the simulator's folder.
    if (IsAbsoluteTrackPath(path) || HasParentComponent(text)) {
      verdict = SavedTrackVerdict::Refused;
      return true;
    }
    if (!readable(static_cast<const char *>(text))) {
      verdict = SavedTrackVerdict::Unreadable;
      return false;
    }
    verdict = SavedTrackVerdict::Loads;
    return true;
  };
  SavedTrackVerdict first = SavedTrackVerdict::NoCourse;
  if (attempt(out.path, first)) {
    out.verdict = first;
    return out;
  }
  SavedTrackVerdict rest = first;
  if (!out.line.empty() && attempt(out.line, rest)) {
    out.verdict = rest;
    out.path = out.line;
    return out;
  }
  out.verdict = first;
  return out;
}
