// ASCII letter case folding for names and keys from files and the simulator; other bytes compare
// as they are.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

constexpr char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

constexpr bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
  return true;
}

// Eight bytes at once with the ASCII capitals folded to small letters (other bytes unchanged).
constexpr std::uint64_t FoldEight(std::uint64_t w) {
  constexpr std::uint64_t kOnes = 0x0101010101010101ull;
  constexpr std::uint64_t kHigh = 0x8080808080808080ull;
  const std::uint64_t low = w & ~kHigh;  // each byte below 0x80, so no carry crosses bytes
  const std::uint64_t atLeastA = low + (0x80 - 'A') * kOnes;
  const std::uint64_t aboveZ = low + (0x80 - 'Z' - 1) * kOnes;
  const std::uint64_t capital = (atLeastA ^ aboveZ) & ~w & kHigh;
  return w | (capital >> 2);
}
