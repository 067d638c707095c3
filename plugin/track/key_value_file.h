// The reader of "key = value" text files such as tracks: one entry per line, keys looked up
// without regard to ASCII case, the first line of a key counting.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iterator>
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
// The same file opened for reading, with its size; null when IsReadableTrackFile would refuse it.
std::FILE *OpenTrackFile(const char *path, std::uintmax_t &size);

// Where the parts of the line text[begin, end) lie once its comment is cut and its key's spaces
// are removed (in place: the key only moves left). False for a line the reader drops: empty once
// the comment is cut, or nothing but "=".
struct LineParts {
  std::uint32_t key = 0;  // the key with its spaces removed; empty for a line without one
  std::uint32_t keyLength = 0;
  std::uint32_t value = 0;  // the rest of the line after the key's piece, "=" included
  std::uint32_t valueLength = 0;
};
inline bool CutLine(char *text, std::uint32_t begin, std::uint32_t end, LineParts &parts) {
  // The comment starts at the first ";".
  if (const void *semicolon = std::memchr(text + begin, ';', end - begin))
    end = static_cast<std::uint32_t>(static_cast<const char *>(semicolon) - text);
  // The key is the first piece between "="; a line of nothing but "=" has none.
  std::uint32_t start = begin;
  while (start < end && text[start] == '=') ++start;
  if (start == end) return false;
  const void *equals = std::memchr(text + start, '=', end - start);
  const auto keyEnd = equals ? static_cast<std::uint32_t>(static_cast<const char *>(equals) - text) : end;

  // Spaces go wherever they stand; the key is compacted in place (it only moves left).
  std::uint32_t first = start, last = keyEnd;
  while (first < last && text[first] == ' ') ++first;
  while (last > first && text[last - 1] == ' ') --last;
  std::uint32_t length = last - first;
  if (std::memchr(text + first, ' ', length)) {
    length = 0;
    for (std::uint32_t i = first; i < last; ++i)
      if (text[i] != ' ') text[first + length++] = text[i];
  }
  parts = LineParts{first, length, keyEnd, end - keyEnd};
  return true;
}

// The maximal runs of characters that are not in delimiters, in order (never an empty piece),
// found as they are walked: views into the text, no copies.
class TextPieces {
  // The first two delimiters are held apart: the reader's sets ("= ", " ", "=") are no longer.
  struct Delimiters {
    explicit Delimiters(std::string_view set)
        : none(set.empty()),
          first(none ? '\0' : set[0]),
          second(set.size() > 1 ? set[1] : first),
          more(set.size() > 2 ? set.substr(2) : std::string_view()) {}
    bool Has(char c) const {
      if (c == first || c == second) return !none;
      for (const char d : more)
        if (c == d) return true;
      return false;
    }
    bool none;
    char first, second;
    std::string_view more;
  };

 public:
  TextPieces(std::string_view text, std::string_view delimiters) : text_(text), delimiters_(delimiters) {}

  class iterator {
   public:
    using value_type = std::string_view;
    using reference = std::string_view;
    using pointer = const std::string_view *;
    using difference_type = std::ptrdiff_t;
    using iterator_category = std::forward_iterator_tag;

    iterator() = default;
    std::string_view operator*() const { return piece_; }
    iterator &operator++() {
      Find(piece_.data() + piece_.size());
      return *this;
    }
    iterator operator++(int) {
      iterator before = *this;
      ++*this;
      return before;
    }
    // Every end compares equal: its piece has no data.
    bool operator==(const iterator &other) const { return piece_.data() == other.piece_.data(); }

   private:
    friend class TextPieces;
    iterator(const TextPieces &owner) : end_(owner.text_.data() + owner.text_.size()), delimiters_(owner.delimiters_) {
      Find(owner.text_.data());
    }
    void Find(const char *from) {
      while (from != end_ && delimiters_.Has(*from)) ++from;
      if (from == end_) {
        piece_ = {};
        return;
      }
      const char *stop = from;
      while (stop != end_ && !delimiters_.Has(*stop)) ++stop;
      piece_ = {from, static_cast<std::size_t>(stop - from)};
    }

    const char *end_ = nullptr;
    Delimiters delimiters_{{}};
    std::string_view piece_;
  };
  using const_iterator = iterator;
  using value_type = std::string_view;

  iterator begin() const { return text_.empty() ? iterator() : iterator(*this); }
  iterator end() const { return {}; }

 private:
  std::string_view text_;
  Delimiters delimiters_;
};

// The pieces of text between the delimiters.
inline TextPieces SplitText(std::string_view text, std::string_view delimiters) { return {text, delimiters}; }

// The words from position first on, joined with one space and cut to kMaxValueText characters;
// empty when there are none. The text is built in buffer, except that a single word that fits is
// its own text (a view of it).
template <typename Words>
std::string_view JoinWords(const Words &words, std::size_t first, char (&buffer)[kMaxValueText + 1]) {
  auto it = std::begin(words);
  const auto end = std::end(words);
  for (std::size_t i = 0; i < first && it != end; ++i) ++it;
  buffer[0] = '\0';
  if (it == end) return {buffer, 0};
  std::string_view word = *it;
  if (++it == end && word.size() <= kMaxValueText) return word;
  std::size_t n = 0;
  for (;;) {
    const std::size_t take = std::min(word.size(), kMaxValueText - n);
    std::memcpy(buffer + n, word.data(), take);
    n += take;
    if (it == end || n >= kMaxValueText) break;
    buffer[n++] = ' ';
    word = *it;
    ++it;
  }
  buffer[n] = '\0';
  return {buffer, n};
}
// The same as a string.
std::string JoinWords(const std::vector<std::string> &words, std::size_t first);

// One line of a file that survived the comment and empty-line rules.
struct KeyValueLine {
  std::size_t number = 0;  // in the file, from 1
  std::string key;         // spaces removed, case as written; empty for a line without one
  std::string valueText;   // the value words joined as JoinWords does, as a lookup reads them
  bool first = false;      // the first line of its key, the one lookups give
};

class KeyValueFile {
 public:
  // Reads the file's entries; a file that IsReadableTrackFile refuses leaves none, and so does
  // one that grows beyond kMaxTrackFileBytes while it is read. Linear in the file's size
  // whatever its line lengths, with one allocation per buffer rather than per line.
  void Load(const char *path);
  // The same for text already read (by a caller that opened the file its own way); text larger
  // than kMaxTrackFileBytes leaves none.
  void LoadText(std::string_view text);
  // The value text of the key's first entry, or "Not Found".
  std::string GetValueText(std::string_view key) const;
  // The leading number of the value text (classic locale); 0 when missing or not a number.
  double GetDouble(std::string_view key) const;
  // The leading decimal integer of the value text, held to the range of int; 0 when missing.
  int GetInt(std::string_view key) const;
  // The value text, or the empty text when missing; cut to fit size bytes with its terminator.
  void GetText(std::string_view key, char *destination, std::size_t size) const;

  // The size of the file read [bytes].
  std::size_t Bytes() const { return size_; }

  // The lines that survived the comment and empty-line rules, in file order: index from 0 to
  // LineCount() - 1.
  std::size_t LineCount() const { return lines_.size(); }
  KeyValueLine LineAt(std::size_t index) const;

 private:
  // A line that survived the comment and empty-line rules, as offsets into text_.
  struct Line {
    std::uint32_t key;  // the key with its spaces removed (in place)
    std::uint32_t keyLength;
    std::uint32_t value;  // the rest of the line after the key's piece, "=" included
    std::uint32_t valueLength;
    std::uint32_t hash;    // of the ASCII-folded key
    std::uint32_t number;  // in the file, from 1
    bool first;            // the first line of its (non-empty) key, the one lookups give
  };
  struct Slot {
    std::uint32_t hash;
    std::uint32_t line;  // index + 1 into lines_ of the key's first line; 0: free
  };

  // No file: no text, no lines, no index.
  void Clear();
  // Reads the file a chunk at a time into text_, splitting each chunk's whole lines as it comes.
  bool ReadLines(std::FILE *f, std::size_t expected);
  // Splits the whole lines of [begin, end); searched is where the search for the line feed that
  // ends the line at begin goes on, so an unfinished line is never searched twice.
  void SplitLines(std::uint32_t &begin, std::uint32_t &searched, std::uint32_t end, bool last);
  void AddLine(std::uint32_t begin, std::uint32_t end);
  void BuildIndex();
  const Line *Find(std::string_view key) const;
  std::string_view KeyOf(const Line &line) const { return {text_.get() + line.key, line.keyLength}; }
  std::string_view ValueOf(const Line &line) const { return {text_.get() + line.value, line.valueLength}; }

  std::unique_ptr<char[]> text_;  // the file as read, keys compacted in place
  std::uint32_t size_ = 0;
  std::uint32_t lineNumber_ = 0;  // of the last line split
  std::vector<Line> lines_;
  std::vector<Slot> slots_;  // open addressing, a power of two long
  unsigned shift_ = 32;      // a hash shifted right by this is its key's home slot
  // Where the last lookup found its key: callers tend to ask for keys in the order the file holds
  // them, so the lines around it are searched before the index.
  mutable std::size_t lastFound_ = 0;
};

// Conversions of a value text, as GetDouble and GetInt make them.
double ParseLeadingDouble(std::string_view text);
int ParseLeadingInt(std::string_view text);

// What the lookups read from a line whose value (the rest after its key's piece) is value: its
// value text, and GetDouble's, GetInt's and GetText's readings of it.
std::string_view ValueTextOf(std::string_view value, char (&buffer)[kMaxValueText + 1]);
double DoubleOf(std::string_view value);
int IntOf(std::string_view value);
void CopyTextOf(std::string_view value, char *destination, std::size_t size);
