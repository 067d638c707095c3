// Shared test helpers: a fresh stand-in world per test and a scratch working folder.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "simhost/sim.h"

namespace vtest {

// A fresh folder that is the working folder for the helper's lifetime.
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir &) = delete;
  ScratchDir &operator=(const ScratchDir &) = delete;
  const std::filesystem::path &Path() const { return path_; }
  // Writes a file below the folder (creating its parents) and returns its path.
  std::filesystem::path Write(const std::string &relative, const std::string &content) const;
  std::string Read(const std::string &relative) const;

 private:
  std::filesystem::path path_;
  std::filesystem::path previous_;
};

std::string ReadFile(const std::filesystem::path &path);
// A word for the shell: s in single quotes, its own single quotes escaped.
inline std::string Quote(const std::string &s) {
  std::string out = "'";
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// 25 April 2006, 13:05:09 local time: a race log started then is named "<track>_4-25-2006 13-5-9".
inline constexpr SYSTEMTIME kLogClock{2006, 4, 2, 25, 13, 5, 9, 0};
// Fixes the local clock at kLogClock and makes checkpoints/logs below the working folder.
void PrepareRaceLogs();
// World options with this frame step [s].
simhost::Options StepOptions(double step);

// A test with a fresh world; the world is shut down afterwards.
class WorldTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  virtual simhost::Options WorldOptions() const { return {}; }

  static simhost::Sim &sim() { return simhost::Sim::Get(); }
  // Positions in degrees, altitude in metres.
  static OBJHANDLE Landed(const std::string &name, double lonDeg, double latDeg, const std::string &cls = "",
                          const std::string &body = "Earth");
  static OBJHANDLE Flying(const std::string &name, double lonDeg, double latDeg, double alt, double airspeed,
                          double headingDeg = 0.0, const std::string &body = "Earth");
  // Moves a vessel (degrees, metres, m/s).
  static void Move(OBJHANDLE h, double lonDeg, double latDeg, double alt, double airspeed, double headingDeg = 0.0);
};

}  // namespace vtest
