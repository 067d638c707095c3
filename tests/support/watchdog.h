// Tests of inputs that could block the process (a FIFO opened for reading waits for a writer):
// a regression ends the test program with SIGALRM instead of hanging the test run.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <filesystem>

namespace vtest {

class Watchdog {
 public:
  explicit Watchdog(unsigned seconds = 30) { alarm(seconds); }
  ~Watchdog() { alarm(0); }
  Watchdog(const Watchdog &) = delete;
  Watchdog &operator=(const Watchdog &) = delete;
};

// A FIFO at path (its folder made first); false when the system refuses one.
inline bool MakeFifo(const std::filesystem::path &path) {
  std::error_code error;
  std::filesystem::create_directories(path.parent_path(), error);
  return mkfifo(path.c_str(), 0600) == 0;
}

}  // namespace vtest
