// The reader of "key = value" text files such as tracks: one entry per line, keys looked up
// without regard to ASCII case, the first line of a key counting.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// Value texts are cut to this many characters.
constexpr std::size_t kMaxValueText = 255;
// A track file larger than this [bytes] is refused like one that does not open: reading it must
// not stall the simulator's frame, and a link to an endless device must not read for ever.
constexpr std::uintmax_t kMaxTrackFileBytes = std::uintmax_t{64} << 20;

// True when path names a regular file (links followed) of at most kMaxTrackFileBytes that opens
// for reading. A FIFO, device or folder is never opened: opening one can block for ever.
bool IsReadableTrackFile(const char *path);

struct KeyValueEntry {
  std::string key;                 // spaces removed, case as written
  std::vector<std::string> words;  // the value words, possibly none
};

// The maximal runs of characters that are not in delimiters, in order (never an empty piece).
std::vector<std::string> SplitText(std::string_view text, std::string_view delimiters);
// words[first..] joined with one space, cut to kMaxValueText characters; empty when none.
std::string JoinWords(const std::vector<std::string> &words, std::size_t first);

class KeyValueFile {
 public:
  // Reads the file's entries; a file that IsReadableTrackFile refuses leaves none, and so does
  // one that grows beyond kMaxTrackFileBytes while it is read. Linear in the file's size
  // whatever its line lengths, with one allocation per buffer rather than per line.
  void Load(const char *path);
  // The value text of the key's first entry, or "Not Found".
  std::string GetValueText(std::string_view key) const;
  // The leading number of the value text (classic locale); 0 when missing or not a number.
  double GetDouble(std::string_view key) const;
  // The leading decimal integer of the value text, held to the range of int; 0 when missing.
  int GetInt(std::string_view key) const;
  // The value text, or the empty text when missing; cut to fit size bytes with its terminator.
  void GetText(std::string_view key, char *destination, std::size_t size) const;

  // Every entry in file order, made on the first call (lookups do not need them).
  const std::vector<KeyValueEntry> &Entries() const;
  // The size of the file read [bytes].
  std::size_t Bytes() const { return size_; }

 private:
  // A line that survived the comment and empty-line rules, as offsets into text_.
  struct Line {
    std::uint32_t key;  // the key with its spaces removed (in place)
    std::uint32_t keyLength;
    std::uint32_t value;  // the rest of the line after the key's piece, "=" included
    std::uint32_t valueLength;
    std::uint32_t hash;  // of the ASCII-folded key
    bool first;          // the first line of its (non-empty) key, the one lookups give
  };
  struct Slot {
    std::uint32_t hash;
    std::uint32_t line;  // index + 1 into lines_ of the key's first line; 0: free
  };

  // Reads the file a chunk at a time into text_, splitting each chunk's whole lines as it comes.
  bool ReadLines(std::FILE *f, std::size_t expected);
  // Splits the whole lines of [begin, end); searched is where the search for the line feed that
  // ends the line at begin goes on, so an unfinished line is never searched twice.
  void SplitLines(std::uint32_t &begin, std::uint32_t &searched, std::uint32_t end, bool last);
  void AddLine(std::uint32_t begin, std::uint32_t end);
  void BuildIndex();
  const Line *Find(std::string_view key) const;
  std::string_view KeyOf(const Line &line) const { return {text_.get() + line.key, line.keyLength}; }
  // The value text: the words joined by one space, cut to kMaxValueText, in buffer (or, for a
  // value of one word, where the word stands in the file).
  std::string_view ValueText(const Line &line, char (&buffer)[kMaxValueText + 1]) const;

  std::unique_ptr<char[]> text_;  // the file as read, keys compacted in place
  std::uint32_t size_ = 0;
  std::vector<Line> lines_;
  std::vector<Slot> slots_;  // open addressing, a power of two long
  unsigned shift_ = 32;      // a hash shifted right by this is its key's home slot
  mutable std::vector<KeyValueEntry> entries_;
  mutable bool entriesMade_ = false;
  // Where the last lookup found its key: callers tend to ask for keys in the order the file holds
  // them, so the lines around it are searched before the index.
  mutable std::size_t lastFound_ = 0;
};

// Conversions of a value text, as GetDouble and GetInt make them.
double ParseLeadingDouble(std::string_view text);
int ParseLeadingInt(std::string_view text);
