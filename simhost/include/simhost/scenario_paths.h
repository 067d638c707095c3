// Files that a scenario names (SAVE targets, replay recordings, and any other file a scenario
// line points at): they stay below the simulator's folder, are regular files and have a size cap.
// Paths given on the command line are the user's own and do not come here.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "simhost/result.h"

namespace simhost {

inline constexpr std::uintmax_t kScenarioFileCap = std::uintmax_t{64} << 20;  // [bytes] read or written

enum class ScenarioFileUse { Read, Write };

// What is wrong with a name as the scenario wrote it (empty, absolute, or with a ".." part), or
// nothing. The reader reports it with the scenario's file and line.
std::optional<std::string> ScenarioPathProblem(std::string_view name);

// Whether the name, links followed as far as they lead, points out of root (the current folder
// when root is empty).
bool LeadsOutOf(std::string_view name, const std::filesystem::path &root);

// The file that name stands for below root (the current folder when root is empty): after links
// it must lie below root, and be a regular file (for Write: or not exist yet).
Result<std::filesystem::path> ResolveScenarioPath(std::string_view name, const std::filesystem::path &root,
                                                  ScenarioFileUse use);

// Reads a regular file whole, at most cap bytes, without ever waiting: a FIFO or device that
// stands at the name by the time it is opened is refused, not read.
Result<std::string> ReadScenarioFile(const std::filesystem::path &path, std::uintmax_t cap = kScenarioFileCap);

}  // namespace simhost
