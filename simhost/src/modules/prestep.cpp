// Which vessel pre-steps a frame calls: the code behind clbkPreStep, seen through the virtual table.
#include "simhost/modules.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace simhost {
namespace {

// The function in obj's clbkPreStep slot, or null where the layout below does not hold. In the
// Itanium C++ ABI (g++ and clang on Linux) a pointer to a virtual member function holds one plus
// the slot's byte offset in the virtual table, and an object starts with its table's address.
const void *PreStepCode(const VESSEL2 &obj) {
#if defined(__GXX_ABI_VERSION) && (defined(__x86_64__) || defined(__aarch64__))
  void (VESSEL2::*member)(double, double, double) = &VESSEL2::clbkPreStep;
  struct {
    std::uintptr_t ptr;
    std::ptrdiff_t adj;
  } rep;
  static_assert(sizeof rep == sizeof member);
  std::memcpy(&rep, &member, sizeof rep);
  if ((rep.ptr & 1) == 0 || rep.adj != 0) return nullptr;
  const char *table = nullptr;
  std::memcpy(&table, static_cast<const void *>(&obj), sizeof table);  // the table pointer itself
  const void *code = nullptr;
  std::memcpy(&code, table + (rep.ptr - 1), sizeof code);
  return code;
#else
  (void)obj;
  return nullptr;
#endif
}

// Whether the code is a bare return (after the landing pad of control-flow protection).
bool BareReturn(const void *code) {
#if defined(__x86_64__)
  const auto *b = static_cast<const unsigned char *>(code);
  if (b[0] == 0xf3 && b[1] == 0x0f && b[2] == 0x1e && b[3] == 0xfa) b += 4;  // endbr64
  return b[0] == 0xc3 || (b[0] == 0xf3 && b[1] == 0xc3);                     // ret, rep ret
#elif defined(__aarch64__)
  std::uint32_t word = 0;
  std::memcpy(&word, code, sizeof word);
  if (word == 0xd503245f) std::memcpy(&word, static_cast<const char *>(code) + 4, sizeof word);  // bti c
  return word == 0xd65f03c0;                                                                     // ret
#else
  (void)code;
  return false;
#endif
}

}  // namespace

bool PreStepWorthCalling(const VESSEL2 &vessel) {
  // The host's own default, taken from an object of the base class itself (a debug build does
  // not compile it to a bare return).
  static const void *const hostDefault = [] {
    const VESSEL2 plain(nullptr, 1);
    return PreStepCode(plain);
  }();
  const void *code = PreStepCode(vessel);
  return !code || (code != hostDefault && !BareReturn(code));
}

}  // namespace simhost
