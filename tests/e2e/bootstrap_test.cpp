// script/bootstrap against stand-ins for dpkg-query, apt-get, sudo and id on its PATH: which
// packages it installs, how, and what it says where it cannot. Nothing of the machine's own
// packages is asked for or changed.
#include <gmock/gmock.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/test_world.h"

namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;
using vtest::Quote;

// The stand-ins: dpkg-query knows the packages in $INSTALLED, the others log their calls.
constexpr const char *kDpkgQuery =
    "#!/bin/bash\n"
    "for p in $INSTALLED; do [[ $p == \"${!#}\" ]] && { printf 'install ok installed'; exit 0; }; done\n"
    "echo \"dpkg-query: no packages found matching ${!#}\" >&2; exit 1\n";
constexpr const char *kAptGet =
    "#!/bin/bash\n"
    "echo \"apt-get $* (uid ${UID_SEEN:-$FAKE_UID}, frontend ${DEBIAN_FRONTEND:-none})\" >>\"$CALLS\"\n"
    "exit \"${APT_STATUS:-0}\"\n";
// sudo keeps little of the caller's environment: no DEBIAN_FRONTEND, say.
constexpr const char *kSudo =
    "#!/bin/bash\n"
    "echo \"sudo\" >>\"$CALLS\"\n"
    "unset DEBIAN_FRONTEND\n"
    "UID_SEEN=0 exec \"$@\"\n";
constexpr const char *kId = "#!/bin/bash\n[[ $1 == -u ]] && echo \"$FAKE_UID\"\n";

struct Outcome {
  int code = -1;
  std::string calls, err;
};

class BootstrapTest : public ::testing::Test {
 protected:
  // Runs the script with only the stand-ins (and env, which it runs apt-get through) on its PATH.
  Outcome Run(const std::string &args, const std::string &installed, int uid, bool sudo = true, bool debian = true,
              int aptStatus = 0) {
    const fs::path bin = dir_.Path() / "bin";
    fs::remove_all(bin);
    const auto shim = [&](const char *name, const char *text) {
      const fs::path p = dir_.Write("bin/" + std::string(name), text);
      fs::permissions(p, fs::perms::owner_all);
    };
    if (debian) shim("dpkg-query", kDpkgQuery), shim("apt-get", kAptGet);
    if (sudo) shim("sudo", kSudo);
    shim("id", kId);
    fs::create_symlink("/usr/bin/env", bin / "env");
    const fs::path calls = dir_.Path() / "calls", err = dir_.Path() / "err";
    fs::remove(calls);
    const std::string command = "env -i PATH=" + Quote(bin.string()) + " INSTALLED=" + Quote(installed) +
                                " FAKE_UID=" + std::to_string(uid) + " APT_STATUS=" + std::to_string(aptStatus) +
                                " CALLS=" + Quote(calls.string()) + " /bin/bash " +
                                Quote(std::string(VANTREL_SOURCE_DIR) + "/script/bootstrap") + " " + args +
                                " >/dev/null 2>" + Quote(err.string());
    const int status = std::system(command.c_str());
    Outcome o;
    o.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (fs::exists(calls)) o.calls = vtest::ReadFile(calls);
    o.err = vtest::ReadFile(err);
    return o;
  }

  vtest::ScratchDir dir_;
};

const std::string kBuild =
    "cmake ninja-build g++ googletest libgtest-dev libgmock-dev libbenchmark-dev libcli11-dev nlohmann-json3-dev";
const std::string kTest = "clang libclang-rt-14-dev llvm chromium librsvg2-bin g++-mingw-w64-x86-64-posix wine64";

TEST_F(BootstrapTest, InstallsWhatIsMissingAsRootOrThroughSudo) {
  struct Case {
    const char *what, *args;
    std::string installed;
    int uid;
    const char *calls;  // every call of sudo and apt-get, in order
  };
  const std::string withoutJson = kBuild.substr(0, kBuild.rfind(' '));
  const std::vector<Case> cases = {
      {"everything there", "--test", kBuild + " " + kTest, 1000, ""},
      {"the tests' packages are not asked for by the demo", "", kBuild, 1000, ""},
      {"two missing, as root", "", withoutJson.substr(0, withoutJson.find(" libcli11-dev")), 0,
       "apt-get update (uid 0, frontend noninteractive)\n"
       "apt-get install -y libcli11-dev nlohmann-json3-dev (uid 0, frontend noninteractive)\n"},
      {"one missing, through sudo", "", withoutJson, 1000,
       "sudo\napt-get update (uid 0, frontend noninteractive)\n"
       "sudo\napt-get install -y nlohmann-json3-dev (uid 0, frontend noninteractive)\n"},
      {"a test package missing", "--test", kBuild + " " + kTest.substr(0, kTest.rfind(' ')), 0,
       "apt-get update (uid 0, frontend noninteractive)\n"
       "apt-get install -y wine64 (uid 0, frontend noninteractive)\n"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    const Outcome o = Run(c.args, c.installed, c.uid);
    EXPECT_EQ(o.code, 0) << o.err;
    EXPECT_EQ(o.calls, c.calls);
  }
}

TEST_F(BootstrapTest, SaysWhatToInstallWhereItCannot) {
  // No sudo and not root: the packages and the command for root.
  const Outcome noSudo = Run("", "cmake", 1000, /*sudo=*/false);
  EXPECT_EQ(noSudo.code, 1);
  EXPECT_EQ(noSudo.calls, "");
  EXPECT_THAT(noSudo.err, HasSubstr("there is no sudo here. As root: apt-get install ninja-build g++ "));

  // Not Debian or Ubuntu: every package named, nothing run.
  const Outcome elsewhere = Run("--test", "", 1000, true, /*debian=*/false);
  EXPECT_EQ(elsewhere.code, 1);
  EXPECT_EQ(elsewhere.calls, "");
  EXPECT_THAT(elsewhere.err, HasSubstr("no Debian or Ubuntu system"));
  EXPECT_THAT(elsewhere.err, HasSubstr("  " + kBuild + " " + kTest + "\n"));
  EXPECT_THAT(elsewhere.err, HasSubstr("cmake --workflow --preset demo"));

  // apt-get fails: said, and the script fails with it.
  const Outcome failed = Run("", "", 0, true, true, /*aptStatus=*/100);
  EXPECT_EQ(failed.code, 1);
  EXPECT_THAT(failed.err, HasSubstr("apt-get could not install: " + kBuild));
  EXPECT_THAT(failed.calls, Not(HasSubstr("install -y")));

  EXPECT_EQ(Run("--everything", kBuild, 0).code, 2);
}

}  // namespace
