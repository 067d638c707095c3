// Headless chromium, for the tests that look at a page as a reader's browser shows it.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace vtest {

// Where the browser is: VANTREL_CHROMIUM, else chromium on PATH.
std::optional<std::filesystem::path> FindChromium();

// Opens `page` with `flags` (a window size, --dump-dom, --screenshot=...) in a fresh profile at
// `profile`; what the browser prints goes to `output`. Returns the shell's status.
int Browse(const std::filesystem::path &chromium, const std::string &flags, const std::filesystem::path &page,
           const std::filesystem::path &output, const std::filesystem::path &profile);

}  // namespace vtest
