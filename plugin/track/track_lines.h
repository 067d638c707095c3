// The lines of a track file handed over one at a time, in one pass over its bytes: the same lines
// KeyValueFile keeps, read through a buffer of a fixed size so that the file's text is never
// held whole and stays in the cache while it is read.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "plugin/track/key_value_file.h"

// One line that survived the comment and empty-line rules.
struct TrackLine {
  std::uint32_t number = 0;  // in the file, from 1
  std::string_view key;      // spaces removed, case as written; empty for a line without one
  std::string_view value;    // the rest of the line after the key's piece, "=" included
};

// A sink takes the lines in file order, the views lasting only for the call:
//   void Begin(std::size_t expectedBytes);  // before the first line: the file's size when opened
//   void Line(const TrackLine &line);

namespace track_lines {

// Hands lines over, numbering them.
template <typename Sink>
class Lines {
 public:
  explicit Lines(Sink &sink) : sink_(sink) {}

  // The line text[begin, end), its line end taken off.
  void Hand(char *text, std::size_t begin, std::size_t end) {
    ++number_;
    LineParts p;
    if (!CutLine(text, static_cast<std::uint32_t>(begin), static_cast<std::uint32_t>(end), p)) return;
    sink_.Line(TrackLine{number_, {text + p.key, p.keyLength}, {text + p.value, p.valueLength}});
  }

  // Hands the whole lines of text[0, end); no line feed lies in [0, searched). The first
  // character of the unfinished line that remains, or end.
  std::size_t Whole(char *text, std::size_t searched, std::size_t end) {
    std::size_t begin = 0;
    for (;;) {
      const void *lf = std::memchr(text + searched, '\n', end - searched);
      if (!lf) return begin;
      const auto stop = static_cast<std::size_t>(static_cast<const char *>(lf) - text);
      // A CR before the LF belongs to the line ending.
      Hand(text, begin, stop > begin && text[stop - 1] == '\r' ? stop - 1 : stop);
      begin = searched = stop + 1;
    }
  }

 private:
  Sink &sink_;
  std::uint32_t number_ = 0;
};

// Reads through `read(to, n)` (bytes given, 0 at the end) and hands every line to sink.
template <typename Source, typename Sink>
bool Read(Source read, std::size_t expected, Sink &sink, std::size_t &bytes) {
  constexpr std::size_t kChunk = std::size_t{1} << 16;
  constexpr std::size_t kLimit = kMaxTrackFileBytes;
  sink.Begin(expected);
  Lines<Sink> lines(sink);
  // A small file is read in one go; one byte more than measured sees its end without growing.
  std::size_t capacity = std::clamp(expected + 1, std::size_t{512}, kChunk);
  auto buffer = std::make_unique_for_overwrite<char[]>(capacity);
  std::size_t held = 0;  // the unfinished line at the buffer's front, in which no line feed lies
  std::size_t total = 0;
  for (;;) {
    if (held == capacity) {
      // A line longer than the buffer: room for more of it (the limit below bounds it).
      const std::size_t larger = std::min(capacity * 2, kLimit + 1);
      auto grown = std::make_unique_for_overwrite<char[]>(larger);
      std::memcpy(grown.get(), buffer.get(), held);
      buffer = std::move(grown);
      capacity = larger;
    }
    const std::size_t got = read(buffer.get() + held, capacity - held);
    if (got == 0) break;
    total += got;
    if (total > kLimit) return false;
    char *const text = buffer.get();
    const std::size_t end = held + got;
    const std::size_t begin = lines.Whole(text, held, end);
    held = end - begin;
    if (begin > 0) std::memmove(text, text + begin, held);
  }
  // A line without a line feed is whole only at the end of the file.
  if (held > 0) lines.Hand(buffer.get(), 0, held);
  bytes = total;
  return true;
}

}  // namespace track_lines

// Hands every line of the file to sink; false, after whatever lines it has handed over, for a
// file that IsReadableTrackFile refuses or that grows beyond kMaxTrackFileBytes while it is read.
// bytes: all it read.
template <typename Sink>
bool ReadTrackLines(const char *path, Sink &sink, std::size_t &bytes) {
  std::uintmax_t size = 0;
  bytes = 0;
  std::FILE *f = OpenTrackFile(path, size);
  if (!f) return false;
  const bool read = track_lines::Read([f](char *to, std::size_t n) { return std::fread(to, 1, n, f); },
                                      static_cast<std::size_t>(size), sink, bytes);
  std::fclose(f);
  return read;
}

// The same for text already read, in place: keys lose their spaces within it. Text larger than
// kMaxTrackFileBytes hands over nothing.
template <typename Sink>
bool ReadTrackText(std::string &text, Sink &sink) {
  if (text.size() > kMaxTrackFileBytes) return false;
  sink.Begin(text.size());
  track_lines::Lines<Sink> lines(sink);
  const std::size_t begin = lines.Whole(text.data(), 0, text.size());
  if (begin < text.size()) lines.Hand(text.data(), begin, text.size());
  return true;
}
