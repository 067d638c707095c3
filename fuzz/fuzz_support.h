// Shared pieces of the fuzz targets: a private scratch folder as the working folder, a fresh world
// with the plug-in started for every input, and the checks that must hold after any input.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "plugin/mfd/vantrel_mfd.h"
#include "plugin/race/race_state.h"
#include "simhost/sim.h"

namespace vfuzz {

// Stops the run (so the fuzzer keeps the input) when a property does not hold.
[[noreturn]] void Fail(const char *file, int line, const std::string &what);
#define FUZZ_CHECK(cond, what) \
  ((cond) ? static_cast<void>(0) : ::vfuzz::Fail(__FILE__, __LINE__, std::string(#cond " -- ") + (what)))

// The first call makes a fresh folder, chdirs into it and lays out checkpoints/ and
// checkpoints/logs/; the folder is removed at exit. Later calls only return it.
const std::filesystem::path &Scratch();
// Writes a file below the scratch folder, making its parents.
void WriteFile(const std::string &relative, std::string_view content);
// Every log gone, so that inputs stay independent and the folder small.
void ClearLogs();
std::vector<std::filesystem::path> Logs();
std::string ReadFile(const std::filesystem::path &path);

// A fresh world with the plug-in started the way the simulator starts it: its init now, its
// per-frame step before every frame, its exit when the world shuts down.
void FreshWorld(const simhost::Options &options = {});
// Shuts the world down; the plug-in's exit frees every record and closes the logs.
void EndWorld();

// Positions in degrees, altitude in metres, airspeed in m/s.
OBJHANDLE AddFlying(const std::string &name, double lonDeg, double latDeg, double alt, double airspeed,
                    double headingDeg = 0.0);
OBJHANDLE AddLanded(const std::string &name, double lonDeg, double latDeg, const std::string &className = "");
// The instrument opened on a display of the vessel, or null.
VantrelMFD *OpenInstrument(OBJHANDLE vessel, int side);
simhost::Display &DisplayOf(OBJHANDLE vessel, int side);

// The lines of a text split at line feeds (the host's scenario reader removes a CR itself).
std::vector<std::string> Lines(std::string_view text);
std::string_view AsText(const std::uint8_t *data, std::size_t size);
// A small reader of the input's bytes for targets that take an input as a program.
class Bytes {
 public:
  Bytes(const std::uint8_t *data, std::size_t size) : data_(data), size_(size) {}
  bool Empty() const { return pos_ >= size_; }
  std::uint8_t Byte() { return pos_ < size_ ? data_[pos_++] : 0; }
  std::uint32_t Word() {
    std::uint32_t w = 0;
    for (int i = 0; i < 4; ++i) w = w << 8 | Byte();
    return w;
  }
  // Up to n bytes as text (stops early at the end of the input).
  std::string Text(std::size_t n);

 private:
  const std::uint8_t *data_;
  std::size_t size_;
  std::size_t pos_ = 0;
};

// The race holds only values a race can hold: flags 0 or 1, a terminated track path that is
// "none" or one that stays below the working folder, racing only with a course.
void CheckRace(const RaceState &race);
// True when the path names a place below the working folder (relative, no ".." part).
bool StaysBelowWorkingFolder(const char *path);

// What drawing must leave as it was: pages only read the race.
struct RaceFields {
  explicit RaceFields(const RaceState &race);
  bool operator==(const RaceFields &) const = default;
  int status, finished, timerRunning, nextCheckpoint;
  std::uint64_t raceTime, timerStart, nextSampleTime;  // bit patterns, so NaN equals itself
  std::string trackPath;
  std::size_t checkpoints;
};

// The last redraw of the display drew only where the instrument may: text and the frame inside
// the display, the map's shapes no farther off than a bounded distance; every pen made during
// the redraw was released and the display's own pen is selected again.
void CheckRedraw(const simhost::Display &display);
// Redraws every open display now and checks each redraw; no race is changed by it.
void RedrawAndCheck();

// The checkpoint lists hold the same values, byte for byte (NaN included).
bool SameCourse(const std::vector<Checkpoint> &a, const std::vector<Checkpoint> &b);

}  // namespace vfuzz
