// Key names of KEY events.
#include <charconv>

#include "simhost/scenario.h"
#include "simhost/text.h"

namespace simhost {
namespace {

// Turns a key word into its code: KeyCode walks this table first, ignoring letter case, then tries
// the word as a hexadecimal number. The table decides what a bare digit means, so "1" gives 0x02,
// while "0x1" gives 0x01.
struct KeyName {
  const char *name;
  DWORD code;
};

// The simulator's key codes are the keyboard's scan codes.
constexpr KeyName kKeys[] = {
    {"1", 0x02},        {"2", 0x03}, {"3", 0x04},        {"4", 0x05}, {"5", 0x06}, {"6", 0x07}, {"7", 0x08},
    {"8", 0x09},        {"9", 0x0A}, {"0", 0x0B},        {"Q", 0x10}, {"W", 0x11}, {"E", 0x12}, {"R", 0x13},
    {"T", 0x14},        {"Y", 0x15}, {"U", 0x16},        {"I", 0x17}, {"O", 0x18}, {"P", 0x19}, {"[", 0x1A},
    {"LBRACKET", 0x1A}, {"]", 0x1B}, {"RBRACKET", 0x1B}, {"A", 0x1E}, {"S", 0x1F}, {"D", 0x20}, {"F", 0x21},
    {"G", 0x22},        {"H", 0x23}, {"J", 0x24},        {"K", 0x25}, {"L", 0x26}, {"Z", 0x2C}, {"X", 0x2D},
    {"C", 0x2E},        {"V", 0x2F}, {"B", 0x30},        {"N", 0x31}, {"M", 0x32},
};

}  // namespace

std::optional<DWORD> KeyCode(std::string_view name) {
  for (const KeyName &k : kKeys)
    if (EqualsNoCase(name, k.name)) return k.code;
  // from_chars takes no 0x prefix, so it is stepped over by hand; a bare "0x" is too short to
  // enter.
  if (name.size() > 2 && name[0] == '0' && (name[1] == 'x' || name[1] == 'X')) {
    unsigned value = 0;
    const char *begin = name.data() + 2, *end = name.data() + name.size();
    const auto [p, ec] = std::from_chars(begin, end, value, 16);
    // Stopping before the end refuses "0x1G", and the upper bound refuses "0x10000".
    if (ec == std::errc() && p == end && value <= 0xFFFF) return static_cast<DWORD>(value);
  }
  return std::nullopt;
}

}  // namespace simhost
