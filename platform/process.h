// The running process and the programs it starts.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace platform {

long ProcessId();

// The running program's own file, or nothing when the system does not tell.
std::optional<std::filesystem::path> ExecutablePath();

// Whether a program of that name (on Windows also with an ending of PATHEXT) lies on the PATH.
bool ProgramOnPath(const std::string &name);

// A line to type into the system's usual shell (sh; cmd on Windows) that runs argv in folder,
// every word quoted as that shell takes it, for hints that work as printed.
std::string ShellCommandIn(const std::filesystem::path &folder, const std::vector<std::string> &argv);

// Runs argv[0], found on the PATH, with the rest as its arguments, without a shell (names hold
// blanks and whatever else), and waits for it; what it writes to its standard output is gathered
// in output. Its exit code (-1 when it did not end by itself), or nothing with error when it could
// not be started.
std::optional<int> RunProgram(const std::vector<std::string> &argv, std::string &output, std::string &error);

}  // namespace platform
