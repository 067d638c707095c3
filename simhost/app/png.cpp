// rsvg-convert runs without a shell: render names hold blanks and whatever the vessel names hold.
#include "png.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>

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

bool ConvertToPng(const std::vector<std::string> &files, std::vector<std::string> &written, std::string &error) {
  for (const std::string &svg : files) {
    if (!svg.ends_with(".svg")) continue;
    const std::string png = svg.substr(0, svg.size() - 4) + ".png";
    std::string program = "rsvg-convert", format = "--format=png", out = "--output=" + png, in = svg;
    char *argv[] = {program.data(), format.data(), out.data(), in.data(), nullptr};
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, argv[0], nullptr, nullptr, argv, environ);
    if (spawned != 0) {
      error =
          std::string("option --png: cannot run rsvg-convert (Debian package librsvg2-bin): ") + std::strerror(spawned);
      return false;
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      error = "option --png: rsvg-convert did not convert " + svg;
      return false;
    }
    written.push_back(png);
  }
  return true;
}

}  // namespace vsim
