/*
 * Finds a Chromium executable and runs it once, headless, on a local page. The path from
 * FindChromium is meant to be handed to Browse, which joins it with the caller's flags into one
 * shell command and blocks until that command ends.
 */
#include "tests/support/browser.h"

#ifndef _WIN32
#include <unistd.h>
#endif

#include <cstdlib>

#include "tests/support/test_world.h"

namespace vtest {

std::optional<std::filesystem::path> FindChromium() {
  if (const char *given = std::getenv("VANTREL_CHROMIUM"); given && *given) return std::filesystem::path(given);
#ifdef _WIN32
  return std::nullopt;
#else
  const char *path = std::getenv("PATH");
  const std::string dirs = path ? path : "";
  // The bound includes size() itself, so an empty PATH still takes one pass. With "/a:/b", size 5,
  // from goes 0, 3, 6 and the loop ends.
  for (std::size_t from = 0; from <= dirs.size();) {
    std::size_t colon = dirs.find(':', from);
    if (colon == std::string::npos) colon = dirs.size();
    for (const char *name : {"chromium", "chromium-browser"}) {
      const std::filesystem::path candidate = std::filesystem::path(dirs.substr(from, colon - from)) / name;
      std::error_code ec;
      // An empty entry (colon == from) is skipped, and the error_code keeps an unreadable folder
      // from throwing.
      if (colon > from && std::filesystem::is_regular_file(candidate, ec) && access(candidate.c_str(), X_OK) == 0)
        return candidate;
    }
    from = colon + 1;
  }
  return std::nullopt;
#endif
}

int Browse(const std::filesystem::path &chromium, const std::string &flags, const std::filesystem::path &page,
           const std::filesystem::path &output, const std::filesystem::path &profile) {
  // No network, no updates, no scrollbars to take width from the page; the sandbox refuses to run
  // as root. The virtual time lets a page's load handlers run before the dump.
  std::string command = "timeout 120 " + Quote(chromium.string()) +
                        " --headless --disable-gpu --disable-quic --no-first-run --disable-background-networking"
                        " --disable-component-update --disable-sync --hide-scrollbars --virtual-time-budget=10000"
                        " --user-data-dir=" +
                        Quote(profile.string());
#ifndef _WIN32
  if (geteuid() == 0) command += " --no-sandbox";
#endif
  // The flags stay unquoted so that the shell splits them into separate options, while the paths
  // are quoted to remain one word each.
  command += " " + flags + " " + Quote("file://" + std::filesystem::absolute(page).string()) + " >" +
             Quote(output.string()) + " 2>/dev/null </dev/null";
  return std::system(command.c_str());
}

}  // namespace vtest
