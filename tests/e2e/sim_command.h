// Running the built vantrel-sim as a user would, in scratch folders, for the end-to-end tests.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "tests/support/test_world.h"

namespace vtest {

struct SimResult {
  int code = -1;
  std::string out, err;
};

// The program the tests run: the built vantrel-sim, or what VANTREL_TEST_SIM names instead (the
// Windows build under wine, tests/wine).
inline std::string SimProgram() {
  const char *other = std::getenv("VANTREL_TEST_SIM");
  return other && *other ? other : VANTREL_SIM;
}

// Whether the program is the Windows build, which runs under wine: its modules end in ".dll", and
// what it prints names folders the Windows way.
inline bool UnderWine() {
  const char *other = std::getenv("VANTREL_TEST_SIM");
  return other && *other;
}

// The simulator folder that the program's own build laid out.
inline std::filesystem::path BuiltRoot() {
#ifdef VANTREL_WINE_ROOT
  if (UnderWine()) return VANTREL_WINE_ROOT;
#endif
  return VANTREL_ROOT_DIR;
}

// A module's file name as the program loads it: MERX_CHKPT.so, or MERX_CHKPT.dll for Windows.
inline std::string ModuleFile(const std::string &name) { return name + (UnderWine() ? ".dll" : ".so"); }

// What the program printed, in the form the Linux build prints it. The Windows build ends its
// lines with CR LF (the C runtime's text mode) and shows paths the Windows way: "Z:\tmp\x" for
// "/tmp/x" (wine's drive Z: is the root folder), a path running up to a quote, a parenthesis, a
// comma, a colon (which no Windows file name holds) or the line's end.
inline std::string AsPrintedOnLinux(std::string text) {
  if (!UnderWine()) return text;
  std::string out;
  out.reserve(text.size());
  bool inPath = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    if (c == 'Z' && i + 2 < text.size() && text[i + 1] == ':' && (text[i + 2] == '\\' || text[i + 2] == '/')) {
      inPath = true;
      ++i;
      continue;
    }
    if (inPath && std::string_view("\n\"'),:").find(c) != std::string_view::npos) inPath = false;
    out += inPath && c == '\\' ? '/' : c;
  }
  return out;
}

class SimCommandTest : public ::testing::Test {
 protected:
  // Runs the command in `cwd` (default: the scratch folder); args are passed to the shell as written.
  SimResult Sim(const std::string &args, const std::filesystem::path &cwd = {}) {
    const std::filesystem::path out = capture_.Path() / "stdout", err = capture_.Path() / "stderr";
    const std::string command = "cd " + Quote((cwd.empty() ? dir_.Path() : cwd).string()) + " && " +
                                Quote(SimProgram()) + " " + args + " >" + Quote(out.string()) + " 2>" +
                                Quote(err.string()) + " </dev/null";
    const int status = std::system(command.c_str());
    SimResult r;
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.out = AsPrintedOnLinux(ReadFile(out));
    r.err = AsPrintedOnLinux(ReadFile(err));
    return r;
  }

  // A fresh simulator folder below the scratch folder, laid out by `vantrel-sim init`.
  std::filesystem::path InitRoot(const std::string &name) {
    const SimResult r = Sim("init " + Quote(name));
    EXPECT_EQ(r.code, 0) << r.err;
    return dir_.Path() / name;
  }

  ScratchDir capture_;  // constructed first: the scratch folder below is the working one
  ScratchDir dir_;
};

}  // namespace vtest
