// The reader of "key = value" text files such as tracks: one entry per line, keys looked up
// without regard to ASCII case, the first line of a key counting.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// Value texts are cut to this many characters.
constexpr std::size_t kMaxValueText = 255;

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
  // Reads the file's entries; a file that does not open leaves none. Linear in the file's size.
  void Load(const char *path);
  // The value text of the key's first entry, or "Not Found".
  std::string GetValueText(std::string_view key) const;
  // The leading number of the value text (classic locale); 0 when missing or not a number.
  double GetDouble(std::string_view key) const;
  // The leading decimal integer of the value text, held to the range of int; 0 when missing.
  int GetInt(std::string_view key) const;
  // The value text, or the empty text when missing; cut to fit size bytes with its terminator.
  void GetText(std::string_view key, char *destination, std::size_t size) const;

  const std::vector<KeyValueEntry> &Entries() const { return entries_; }
  // The size of the file read [bytes].
  std::size_t Bytes() const { return bytes_; }

 private:
  void AddLine(std::string_view line);
  void BuildIndex();
  const KeyValueEntry *Find(std::string_view key) const;

  std::vector<KeyValueEntry> entries_;
  std::size_t bytes_ = 0;
  // Open addressing over the ASCII-folded keys: entry index + 1 of each key's first entry, 0 free.
  std::vector<std::size_t> slots_;
};

// Conversions of a value text, as GetDouble and GetInt make them.
double ParseLeadingDouble(std::string_view text);
int ParseLeadingInt(std::string_view text);
