// The key/value reader: lines split at "=", keys without spaces, an index of first occurrences
// so that a whole file is read and looked up in time linear in its size.
#include "plugin/track/key_value_file.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>

#include "plugin/track/ascii.h"

namespace {

constexpr const char *kNotFound = "Not Found";

// FNV-1a over the folded characters.
std::size_t HashNoCase(std::string_view key) {
  std::uint64_t h = 14695981039346656037ull;
  for (char c : key) {
    h ^= static_cast<unsigned char>(AsciiLower(c));
    h *= 1099511628211ull;
  }
  return static_cast<std::size_t>(h ^ (h >> 32));
}

// The blanks that the C library's number conversions skip.
bool IsLeadingBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// For a decimal number too large or too small for a double: its power of ten is positive for
// one that overflows and negative for one that underflows.
bool Overflows(std::string_view number) {
  std::size_t i = 0;
  long long magnitude = 0;
  bool significant = false;
  for (; i < number.size() && IsDigit(number[i]); ++i) {
    if (number[i] != '0') significant = true;
    if (significant) ++magnitude;
  }
  if (i < number.size() && number[i] == '.') {
    for (++i; i < number.size() && IsDigit(number[i]); ++i) {
      if (significant) continue;
      if (number[i] != '0') {
        significant = true;
      } else {
        --magnitude;
      }
    }
  }
  if (i < number.size() && (number[i] == 'e' || number[i] == 'E')) {
    ++i;
    const bool negative = i < number.size() && number[i] == '-';
    if (i < number.size() && (number[i] == '-' || number[i] == '+')) ++i;
    long long exponent = 0;
    for (; i < number.size() && IsDigit(number[i]); ++i)
      if (exponent < 100000) exponent = exponent * 10 + (number[i] - '0');
    magnitude += negative ? -exponent : exponent;
  }
  return magnitude > 0;
}

}  // namespace

std::vector<std::string> SplitText(std::string_view text, std::string_view delimiters) {
  std::vector<std::string> pieces;
  std::size_t start = text.find_first_not_of(delimiters);
  while (start != std::string_view::npos) {
    const std::size_t end = text.find_first_of(delimiters, start);
    pieces.emplace_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    if (end == std::string_view::npos) break;
    start = text.find_first_not_of(delimiters, end);
  }
  return pieces;
}

std::string JoinWords(const std::vector<std::string> &words, std::size_t first) {
  std::string out;
  for (std::size_t i = first; i < words.size() && out.size() < kMaxValueText; ++i) {
    if (i > first) out += ' ';
    out.append(words[i], 0, kMaxValueText - std::min(out.size(), kMaxValueText));
  }
  if (out.size() > kMaxValueText) out.resize(kMaxValueText);
  return out;
}

double ParseLeadingDouble(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && IsLeadingBlank(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  // from_chars takes a minus of its own; a second sign is no number.
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) return 0.0;
  const char *begin = text.data() + i;
  const char *end = text.data() + text.size();
  double value = 0.0;
  // Decimal only, whatever the process's locale.
  const auto [ptr, ec] = std::from_chars(begin, end, value, std::chars_format::general);
  if (ec == std::errc::invalid_argument) return 0.0;
  if (ec == std::errc::result_out_of_range)
    value = Overflows(std::string_view(begin, static_cast<std::size_t>(ptr - begin))) ? HUGE_VAL : 0.0;
  return negative ? -value : value;
}

int ParseLeadingInt(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && IsLeadingBlank(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  long long value = 0;
  for (; i < text.size() && IsDigit(text[i]); ++i)
    if (value <= INT_MAX) value = value * 10 + (text[i] - '0');
  if (negative) value = -value;
  if (value > INT_MAX) return INT_MAX;
  if (value < INT_MIN) return INT_MIN;
  return static_cast<int>(value);
}

void KeyValueFile::Load(const char *path) {
  entries_.clear();
  slots_.clear();
  bytes_ = 0;
  if (!path) return;
  std::FILE *f = std::fopen(path, "r");
  if (!f) return;
  std::string text;
  char chunk[16384];
  for (std::size_t got; (got = std::fread(chunk, 1, sizeof chunk, f)) > 0;) text.append(chunk, got);
  std::fclose(f);
  bytes_ = text.size();

  const auto lines = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 1;
  entries_.reserve(lines);
  std::string_view rest(text);
  while (!rest.empty()) {
    const std::size_t lf = rest.find('\n');
    std::string_view line = rest.substr(0, lf);
    if (lf != std::string_view::npos && !line.empty() && line.back() == '\r') line.remove_suffix(1);
    AddLine(line);
    rest.remove_prefix(lf == std::string_view::npos ? rest.size() : lf + 1);
  }
  BuildIndex();
}

void KeyValueFile::AddLine(std::string_view line) {
  line = line.substr(0, line.find(';'));
  // The key is the first piece between "="; a line of nothing but "=" has none.
  const std::size_t start = line.find_first_not_of('=');
  if (start == std::string_view::npos) return;
  const std::size_t end = line.find('=', start);
  KeyValueEntry entry;
  for (char c : line.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start))
    if (c != ' ') entry.key += c;
  // The words of every further piece, in order: runs of characters that are neither "=" nor a space.
  if (end != std::string_view::npos) entry.words = SplitText(line.substr(end), "= ");
  entries_.push_back(std::move(entry));
}

void KeyValueFile::BuildIndex() {
  std::size_t capacity = 16;
  while (capacity < 2 * entries_.size()) capacity *= 2;
  slots_.assign(capacity, 0);
  const std::size_t mask = capacity - 1;
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    const std::string &key = entries_[i].key;
    if (key.empty()) continue;  // a line with no key takes no part in lookups
    std::size_t slot = HashNoCase(key) & mask;
    while (slots_[slot] != 0 && !EqualsNoCase(entries_[slots_[slot] - 1].key, key)) slot = (slot + 1) & mask;
    if (slots_[slot] == 0) slots_[slot] = i + 1;  // else a later duplicate: the first line counts
  }
}

const KeyValueEntry *KeyValueFile::Find(std::string_view key) const {
  if (slots_.empty() || key.empty()) return nullptr;
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t slot = HashNoCase(key) & mask; slots_[slot] != 0; slot = (slot + 1) & mask) {
    const KeyValueEntry &entry = entries_[slots_[slot] - 1];
    if (EqualsNoCase(entry.key, key)) return &entry;
  }
  return nullptr;
}

std::string KeyValueFile::GetValueText(std::string_view key) const {
  const KeyValueEntry *entry = Find(key);
  return entry ? JoinWords(entry->words, 0) : std::string(kNotFound);
}

double KeyValueFile::GetDouble(std::string_view key) const {
  const std::string text = GetValueText(key);
  return text == kNotFound ? 0.0 : ParseLeadingDouble(text);
}

int KeyValueFile::GetInt(std::string_view key) const {
  const std::string text = GetValueText(key);
  return text == kNotFound ? 0 : ParseLeadingInt(text);
}

void KeyValueFile::GetText(std::string_view key, char *destination, std::size_t size) const {
  if (!destination || size == 0) return;
  const std::string text = GetValueText(key);
  std::snprintf(destination, size, "%s", text == kNotFound ? "" : text.c_str());
}
