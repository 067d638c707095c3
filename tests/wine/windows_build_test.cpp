// The Windows build as its users get it, flown under wine: the same flights give the same files as
// on Linux, a taken race log name is never emptied, the modules take the host API from
// vantrel-sim.exe and nothing from msvcrt, and an import that the exe does not export fails a run.
#include <gmock/gmock.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e/sim_command.h"
#include "tests/support/drawn_text.h"

namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using vtest::Quote;
using vtest::SimResult;

// The program's output as written, and its exit code.
SimResult RunIn(const std::string &program, const std::string &args, const fs::path &cwd, const fs::path &capture) {
  const std::string command = "cd " + Quote(cwd.string()) + " && " + Quote(program) + " " + args + " >" +
                              Quote((capture / "stdout").string()) + " 2>" + Quote((capture / "stderr").string()) +
                              " </dev/null";
  const int status = std::system(command.c_str());
  SimResult r;
  r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  r.out = vtest::ReadFile(capture / "stdout");
  r.err = vtest::ReadFile(capture / "stderr");
  return r;
}

// Every file below dir by its path relative to dir, with its content. A race log's name and its
// timestamp fragment carry the wall-clock time of its start: both become "<stamp>", and the logs
// of one name are told apart by their content, in order.
std::map<std::string, std::string> Files(const fs::path &dir) {
  static const std::regex stamp("[0-9]+-[0-9]+-[0-9]+ [0-9]+-[0-9]+-[0-9]+(_[0-9]+)?");
  std::map<std::string, std::string> files;
  std::multiset<std::pair<std::string, std::string>> logs;
  for (const fs::directory_entry &e : fs::recursive_directory_iterator(dir)) {
    if (!e.is_regular_file()) continue;
    const std::string rel = fs::relative(e.path(), dir).generic_string();
    std::string text = vtest::ReadFile(e.path());
    if (rel.starts_with("checkpoints/logs/"))
      logs.insert({std::regex_replace(rel, stamp, "<stamp>"), std::regex_replace(text, stamp, "<stamp>")});
    else
      files[rel] = std::move(text);
  }
  int n = 0;
  for (const auto &[name, text] : logs) files[name + " #" + std::to_string(++n)] = text;
  return files;
}

class WindowsBuildTest : public vtest::SimCommandTest {
 protected:
  // A fresh folder laid out by the program's own init, with its modules.
  fs::path Lay(const std::string &program, const std::string &name) {
    EXPECT_EQ(RunIn(program, "init " + Quote(name), dir_.Path(), capture_.Path()).code, 0) << name;
    return dir_.Path() / name;
  }
};

// Whether two world dumps hold the same vessels with the same values. Its numbers have 17 digits,
// which show where the C libraries' sine, arc tangent and the like round differently in the last
// bits (glibc's and mingw-w64's do): those agree to 1e-12, everything else exactly.
bool SameWorld(const nlohmann::json &a, const nlohmann::json &b) {
  if (a.is_number() && b.is_number()) {
    const double x = a.get<double>(), y = b.get<double>();
    return std::abs(x - y) <= 1e-12 * std::max({1.0, std::abs(x), std::abs(y)});
  }
  if (a.type() != b.type() || a.size() != b.size()) return false;
  if (a.is_object()) {
    for (auto it = a.begin(); it != a.end(); ++it)
      if (!b.contains(it.key()) || !SameWorld(it.value(), b[it.key()])) return false;
    return true;
  }
  if (a.is_array()) {
    for (std::size_t i = 0; i < a.size(); ++i)
      if (!SameWorld(a[i], b[i])) return false;
    return true;
  }
  return a == b;
}

// Same scenario, same step, both builds: every log, save and render is the same file, byte for
// byte (what the C runtime's text mode does to line ends never reaches a file: the stand-in writes
// its files in binary, and race logs hold no line break); the world dumps agree as SameWorld says.
TEST_F(WindowsBuildTest, TheBundledScenariosLeaveTheSameFilesAsOnLinux) {
  const fs::path linux = Lay(VANTREL_SIM, "linux"), windows = Lay(vtest::SimProgram(), "windows");
  for (const char *scenario : {"Habana Sprint", "Brighton Hop", "Tharsis Canyon"}) {
    SCOPED_TRACE(scenario);
    const std::string args = "run " + Quote(std::string("Vantrel/") + scenario) +
                             " --render out/renders --save out/saved.scn --world out/world.json";
    for (const auto &[program, root] : {std::pair{std::string(VANTREL_SIM), linux}, {vtest::SimProgram(), windows}}) {
      fs::remove_all(root / "out");
      fs::remove_all(root / "checkpoints" / "logs");
      fs::create_directories(root / "checkpoints" / "logs");
      const SimResult r = RunIn(program, args, root, capture_.Path());
      ASSERT_EQ(r.code, 0) << program << ": " << r.err;
      fs::create_directories(root / "out" / "checkpoints");
      fs::rename(root / "checkpoints" / "logs", root / "out" / "checkpoints" / "logs");
    }
    const std::map<std::string, std::string> a = Files(linux / "out"), b = Files(windows / "out");
    EXPECT_GT(a.size(), 5u);
    std::vector<std::string> names, otherNames;
    for (const auto &[name, text] : a) names.push_back(name);
    for (const auto &[name, text] : b) otherNames.push_back(name);
    ASSERT_EQ(names, otherNames);
    for (const auto &[name, text] : a) {
      if (name.ends_with("world.json"))
        EXPECT_TRUE(SameWorld(nlohmann::json::parse(text), nlohmann::json::parse(b.at(name)))) << name << " differs";
      else
        EXPECT_TRUE(text == b.at(name)) << name << " differs";
    }
  }
}

// Wine's msvcrt ignores the "x" of "wx", so a build against it emptied an earlier session's log of
// the same name; the UCRT refuses the name, as on Linux, and the race takes the next one.
TEST_F(WindowsBuildTest, ATakenLogNameIsNeverEmptied) {
  const fs::path root = Lay(vtest::SimProgram(), "sim");
  std::vector<fs::path> taken;
  const std::time_t now = std::time(nullptr);
  for (std::time_t t = now - 2; t < now + 30; ++t) {
    std::tm tm{};
    localtime_r(&t, &tm);
    taken.push_back(root / "checkpoints" / "logs" /
                    vtest::Format("habana.chkpt_%d-%d-%d %d-%d-%d.html", tm.tm_mon + 1, tm.tm_mday, tm.tm_year + 1900,
                                  tm.tm_hour, tm.tm_min, tm.tm_sec));
    dir_.Write(fs::relative(taken.back(), dir_.Path()).string(), "an earlier session's log\n");
  }
  const SimResult r = RunIn(vtest::SimProgram(), "run " + Quote("Vantrel/Habana Sprint"), root, capture_.Path());
  ASSERT_EQ(r.code, 0) << r.err;
  for (const fs::path &file : taken) EXPECT_EQ(vtest::ReadFile(file), "an earlier session's log\n") << file;
  int complete = 0;
  for (const fs::directory_entry &e : fs::directory_iterator(root / "checkpoints" / "logs"))
    complete += vtest::ReadFile(e.path()).find("Race Complete") != std::string::npos;
  EXPECT_EQ(complete, 2) << "both racers' logs under names of their own";
}

// What each program imports, by DLL: the host API, the drawing calls and the local clock come from
// vantrel-sim.exe; the C runtime is the UCRT's api-ms-win-crt-*, never msvcrt.dll.
TEST_F(WindowsBuildTest, TheModulesTakeTheHostFromTheExeAndTheRuntimeIsTheUcrt) {
  struct Case {
    std::string file;
    std::vector<std::string> fromExe;  // imports that must come from vantrel-sim.exe
  };
  const fs::path build = VANTREL_WINDOWS_BUILD;
  for (const Case &c : std::vector<Case>{
           {"bin/vantrel-sim.exe", {}},
           {"root/Modules/Plugin/VantrelMFD.dll", {"TextOutA", "GetLocalTime", "_Z14oapiGetSimTimev"}},
           {"root/Modules/MERX_CHKPT.dll", {"_ZN7VESSEL2C2EPvi", "_ZN6VESSEL9AddBeaconEP15BEACONLIGHTSPEC"}}}) {
    SCOPED_TRACE(c.file);
    const SimResult dump =
        RunIn(VANTREL_OBJDUMP, "-p " + Quote((build / c.file).string()), dir_.Path(), capture_.Path());
    ASSERT_EQ(dump.code, 0) << dump.err;
    std::map<std::string, std::set<std::string>> imports;
    std::string dll;
    static const std::regex name("\tDLL Name: (.+)"), member("\t[0-9a-f]+\t +[0-9]+  (.+)");
    std::smatch m;
    std::istringstream lines(dump.out);
    for (std::string line; std::getline(lines, line);) {
      if (std::regex_match(line, m, name))
        dll = m[1];
      else if (!dll.empty() && std::regex_match(line, m, member))
        imports[dll].insert(m[1]);
      else if (line.empty())
        dll.clear();
    }
    for (const auto &[from, names] : imports)
      EXPECT_TRUE(from == "KERNEL32.dll" || from.starts_with("api-ms-win-crt-") ||
                  (from == "vantrel-sim.exe" && !c.fromExe.empty()))
          << "imports from " << from;
    for (const std::string &wanted : c.fromExe) EXPECT_EQ(imports["vantrel-sim.exe"].count(wanted), 1u) << wanted;
  }
}

// Every file and folder below dir, relative, folders with a trailing "/".
std::set<std::string> Tree(const fs::path &dir) {
  std::set<std::string> out;
  for (const fs::directory_entry &e : fs::recursive_directory_iterator(dir)) {
    const std::string rel = fs::relative(e.path(), dir).generic_string();
    out.insert(e.is_directory() ? rel + "/" : rel);
  }
  return out;
}

// The zip for track authors on Windows, unpacked anywhere: vantrel-sim.exe with its simulator
// folder in a folder of its own, which lays out a folder and flies the demo in it.
TEST_F(WindowsBuildTest, TheWindowsZipUnpackedLaysOutAFolderAndFliesTheDemo) {
  ASSERT_TRUE(fs::exists(VANTREL_WINDOWS_ZIP)) << VANTREL_WINDOWS_ZIP;
  fs::create_directories(dir_.Path() / "unpacked");
  ASSERT_EQ(
      RunIn(VANTREL_CMAKE, "-E tar xf " + Quote(VANTREL_WINDOWS_ZIP), dir_.Path() / "unpacked", capture_.Path()).code,
      0);
  const fs::path top = dir_.Path() / "unpacked" / fs::path(VANTREL_WINDOWS_ZIP).stem();
  const std::set<std::string> files = Tree(top);
  std::set<std::string> expected = {"bin/", "bin/vantrel-sim.exe", "share/", "share/vantrel/", "share/vantrel/LICENSE"};
  for (const std::string &rel : Tree(fs::path(VANTREL_WINDOWS_BUILD) / "root"))
    if (!rel.starts_with("checkpoints/logs/") || rel == "checkpoints/logs/")
      expected.insert("share/vantrel/root/" + rel);
  expected.insert("share/vantrel/root/");
  EXPECT_EQ(files, expected);

  const std::string exe = Quote((top / "bin" / "vantrel-sim.exe").string());
  ASSERT_EQ(RunIn(VANTREL_WINE_RUN, exe + " init races", dir_.Path(), capture_.Path()).code, 0);
  const SimResult r = RunIn(VANTREL_WINE_RUN, exe + " --root races", dir_.Path(), capture_.Path());
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.err, "");
  int complete = 0;
  for (const fs::directory_entry &e : fs::directory_iterator(dir_.Path() / "races" / "checkpoints" / "logs"))
    complete += vtest::ReadFile(e.path()).find("Race Complete") != std::string::npos;
  EXPECT_EQ(complete, 2) << "both racers of the demo finish";
}

// Under wine a DLL import that the exe does not export does not fail LoadLibrary: the run goes
// on, and only a warning says so. The tests' wine-run makes that a failure.
TEST_F(WindowsBuildTest, AnImportTheExeDoesNotExportFailsTheRun) {
  const fs::path root = Lay(vtest::SimProgram(), "sim");
  fs::copy_file(VANTREL_MISSING_IMPORT, root / "Modules" / "Plugin" / "VantrelMissingImport.dll");
  const SimResult r =
      RunIn(vtest::SimProgram(), "run " + Quote("Vantrel/Habana Sprint") + " --until 1", root, capture_.Path());
  EXPECT_THAT(r.out, HasSubstr("Flew ")) << "the run itself went on";
  EXPECT_EQ(r.code, 70);
  EXPECT_THAT(r.err, HasSubstr("No implementation for vantrel-sim.exe.oapiNoSuchCall"));
}

}  // namespace
