// rsvg-convert runs without a shell: render names hold blanks and whatever the vessel names hold.
#include "png.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "platform/files.h"

extern char **environ;

namespace vsim {

bool PngConverterFound() {
  const char *path = std::getenv("PATH");
  std::string_view dirs = path ? path : "";
  while (true) {
    const std::size_t colon = dirs.find(':');
    const std::string dir(dirs.substr(0, colon));
    if (!dir.empty() && access((dir + "/rsvg-convert").c_str(), X_OK) == 0) return true;
    if (colon == std::string_view::npos) return false;
    dirs.remove_prefix(colon + 1);
  }
}

namespace {

// The PNG of one SVG as rsvg-convert prints it; false with error. The converter writes to a pipe,
// not to the file: the file is written here, through the same rules as every other render.
bool RunConverter(const std::string &svg, std::string &png, std::string &error) {
  int pipeEnds[2];
  if (::pipe2(pipeEnds, O_CLOEXEC) != 0) {
    error = std::string("option --png: cannot run rsvg-convert: ") + std::strerror(errno);
    return false;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
  std::string program = "rsvg-convert", format = "--format=png", in = svg;
  char *argv[] = {program.data(), format.data(), in.data(), nullptr};
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipeEnds[1]);
  if (spawned != 0) {
    ::close(pipeEnds[0]);
    error =
        std::string("option --png: cannot run rsvg-convert (Debian package librsvg2-bin): ") + std::strerror(spawned);
    return false;
  }
  png.clear();
  char buffer[1 << 16];
  for (;;) {
    const ssize_t n = ::read(pipeEnds[0], buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    png.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(pipeEnds[0]);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    error = "option --png: rsvg-convert did not convert " + svg;
    return false;
  }
  return true;
}

}  // namespace

simhost::Result<> ConvertToPng(const std::vector<std::string> &files, std::vector<std::string> &written) {
  for (const std::string &svg : files) {
    if (!svg.ends_with(".svg")) continue;
    const std::string path = svg.substr(0, svg.size() - 4) + ".png";
    std::string png, error;
    if (!RunConverter(svg, png, error)) return simhost::Refused(error);
    if (const platform::FileResult done = platform::ReplaceFile(path, png); !done)
      return simhost::Refused("option --png: cannot write " + path + ": " + done.Text());
    written.push_back(path);
  }
  return simhost::Done{};
}

}  // namespace vsim
