// The stand-in as `cmake --install` lays it out: bin/, lib/ and share/vantrel/ and nothing else in
// the prefix, the library under its versioned name, the manual with every picture it shows, and
// the installed command finding its library and folder from the prefix alone.
#include <gmock/gmock.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <set>
#include <string>

#include "tests/e2e/sim_command.h"

namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using vtest::Quote;

std::set<std::string> Entries(const fs::path &folder) {
  std::set<std::string> names;
  for (const fs::directory_entry &e : fs::directory_iterator(folder)) names.insert(e.path().filename().string());
  return names;
}

class InstallTest : public vtest::SimCommandTest {
 protected:
  // What a shell command printed, or "" when it failed.
  std::string Output(const std::string &command) {
    const fs::path out = dir_.Path() / "output.txt";
    if (std::system((command + " >" + Quote(out.string()) + " 2>&1").c_str()) != 0) return "";
    return vtest::ReadFile(out);
  }
};

TEST_F(InstallTest, APlainInstallIsTheCommandItsLibraryAndItsFolder) {
  const fs::path prefix = dir_.Path() / "prefix";
  const std::string log =
      Output(Quote(VANTREL_CMAKE) + " --install " + Quote(VANTREL_BUILD_DIR) + " --prefix " + Quote(prefix.string()));
  ASSERT_THAT(log, HasSubstr("Installing")) << "cmake --install failed";

  // The add-on's simulator layout (Modules/, Config/, Doc/, LICENSE ...) used to land in the prefix.
  EXPECT_THAT(Entries(prefix), ElementsAre("bin", "lib", "share"));
  EXPECT_THAT(Entries(prefix / "bin"), ElementsAre("vantrel-sim"));
  EXPECT_THAT(Entries(prefix / "share"), ElementsAre("vantrel"));
  EXPECT_THAT(Entries(prefix / "share" / "vantrel"), ElementsAre("LICENSE", "root"));
  EXPECT_THAT(Entries(prefix / "share" / "vantrel" / "root"),
              ElementsAre("Config", "Doc", "Modules", "Scenarios", "checkpoints"));

  // The library by its release: the file, and the name the command asks for, which is its SONAME.
  const std::set<std::string> lib = Entries(prefix / "lib");
  ASSERT_EQ(lib.size(), 2u);
  const std::string soname = *lib.begin(), file = *lib.rbegin();
  EXPECT_TRUE(std::regex_match(soname, std::regex("libsimhost\\.so\\.[0-9]+\\.[0-9]+"))) << soname;
  EXPECT_EQ(file.rfind(soname + ".", 0), 0u) << file;
  EXPECT_TRUE(fs::is_symlink(prefix / "lib" / soname));
  if (std::string(VANTREL_READELF).empty()) GTEST_SKIP() << "no readelf to read the SONAME with";
  EXPECT_THAT(Output(Quote(VANTREL_READELF) + " -d " + Quote((prefix / "lib" / file).string())),
              HasSubstr("Library soname: [" + soname + "]"));
  EXPECT_THAT(Output(Quote(VANTREL_READELF) + " -d " + Quote((prefix / "bin" / "vantrel-sim").string())),
              HasSubstr("Shared library: [" + soname + "]"));
}

TEST_F(InstallTest, TheManualComesWithItsPicturesAndTheCommandFliesFromThePrefix) {
  const fs::path prefix = dir_.Path() / "prefix";
  ASSERT_EQ(std::system((Quote(VANTREL_CMAKE) + " --install " + Quote(VANTREL_BUILD_DIR) + " --prefix " +
                         Quote(prefix.string()) + " >/dev/null")
                            .c_str()),
            0);
  const fs::path doc = prefix / "share" / "vantrel" / "root" / "Doc";
  const std::string manual = vtest::ReadFile(doc / "VantrelMFD.html");
  int pictures = 0;
  const std::regex src("src=\"([^\"]+)\"");
  for (std::sregex_iterator it(manual.begin(), manual.end(), src), end; it != end; ++it, ++pictures)
    EXPECT_TRUE(fs::is_regular_file(doc / (*it)[1].str())) << (*it)[1];
  EXPECT_GT(pictures, 5);

  // Nothing of the build tree: the command finds lib/ and share/vantrel/root from where it lies.
  const std::string sim = Quote((prefix / "bin" / "vantrel-sim").string());
  ASSERT_EQ(std::system((sim + " init races >/dev/null").c_str()), 0);
  const fs::path races = dir_.Path() / "races";
  EXPECT_TRUE(fs::is_directory(races / "checkpoints" / "logs"));
  const std::string flown = Output("cd " + Quote(races.string()) + " && " + sim);
  EXPECT_THAT(flown, HasSubstr("GL-01 (habana.chkpt): finished in "));
  EXPECT_THAT(flown, HasSubstr("GL-02 (habana.chkpt): finished in "));
}

}  // namespace
