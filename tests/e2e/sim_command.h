// Running the built vantrel-sim as a user would, in scratch folders, for the end-to-end tests.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/support/test_world.h"

namespace vtest {

struct SimResult {
  int code = -1;
  std::string out, err;
};

class SimCommandTest : public ::testing::Test {
 protected:
  // Runs the command in `cwd` (default: the scratch folder); args are passed to the shell as written.
  SimResult Sim(const std::string &args, const std::filesystem::path &cwd = {}) {
    const std::filesystem::path out = capture_.Path() / "stdout", err = capture_.Path() / "stderr";
    const std::string command = "cd " + Quote((cwd.empty() ? dir_.Path() : cwd).string()) + " && " +
                                Quote(VANTREL_SIM) + " " + args + " >" + Quote(out.string()) + " 2>" +
                                Quote(err.string()) + " </dev/null";
    const int status = std::system(command.c_str());
    SimResult r;
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.out = ReadFile(out);
    r.err = ReadFile(err);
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
