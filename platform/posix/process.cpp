// Processes on POSIX systems.
#include "platform/process.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <system_error>

// Reports on the running process and starts other programs. RunProgram hands an argument vector
// straight to posix_spawnp with this environment, drains the child's standard output through a
// pipe and only then reaps it. ShellCommandIn starts nothing: it builds text for a shell to parse,
// hence the quoting by ShellWord.
extern char **environ;

namespace platform {

long ProcessId() { return static_cast<long>(::getpid()); }

std::optional<std::filesystem::path> ExecutablePath() {
  std::error_code ec;
  std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return std::nullopt;
  return exe;
}

bool ProgramOnPath(const std::string &name) {
  const char *path = std::getenv("PATH");
  std::string_view dirs = path ? path : "";
  while (true) {
    const std::size_t colon = dirs.find(':');
    const std::string dir(dirs.substr(0, colon));
    // Empty entries, as in "/bin::/usr/bin", are skipped, not taken as the current folder.
    if (!dir.empty() && ::access((dir + "/" + name).c_str(), X_OK) == 0) return true;
    if (colon == std::string_view::npos) return false;
    dirs.remove_prefix(colon + 1);
  }
}

namespace {

// In single quotes, which keep every byte; a quote itself ends them, is escaped and opens anew.
std::string ShellWord(const std::string &word) {
  std::string out = "'";
  // The word it's comes out as 'it'\''s'.
  for (const char c : word) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

}  // namespace

std::string ShellCommandIn(const std::filesystem::path &folder, const std::vector<std::string> &argv) {
  std::string line = "cd " + ShellWord(folder.string()) + " &&";
  for (const std::string &word : argv) line += " " + ShellWord(word);
  return line;
}

std::optional<int> RunProgram(const std::vector<std::string> &argv, std::string &output, std::string &error) {
  if (argv.empty()) {
    error = "no program";
    return std::nullopt;
  }
  // A copy, since posix_spawnp takes non-const pointers; args points into it, so words must stay
  // unchanged until the spawn.
  std::vector<std::string> words = argv;
  std::vector<char *> args;
  for (std::string &w : words) args.push_back(w.data());
  args.push_back(nullptr);
  int pipeEnds[2];
  // Close-on-exec keeps both ends out of the program; the dup2 copy on its standard output lacks
  // the flag and survives.
  if (::pipe2(pipeEnds, O_CLOEXEC) != 0) {
    error = std::strerror(errno);
    return std::nullopt;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipeEnds[1]);
  if (spawned != 0) {
    ::close(pipeEnds[0]);
    error = std::strerror(spawned);
    return std::nullopt;
  }
  output.clear();
  char buffer[1 << 16];
  // End of file comes only once every write end is closed, the parent's own included.
  for (;;) {
    const ssize_t n = ::read(pipeEnds[0], buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    output.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(pipeEnds[0]);
  int status = 0;
  // Reaped after the reading: a child facing a full pipe would block and never exit.
  while (waitpid(pid, &status, 0) < 0)
    if (errno != EINTR) return -1;
  // Exit code 3 gives 3; death by a signal gives -1.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace platform
