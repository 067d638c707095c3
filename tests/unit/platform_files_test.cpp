// Files as the commands read and replace them: what a read refuses and never waits on, what a
// write refuses and never writes through, and that a refused or failed write leaves nothing behind.
#include <gmock/gmock.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/files.h"
#include "tests/support/test_world.h"
#include "tests/support/watchdog.h"

namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using platform::FileProblem;

// Gives the bare names of a folder's entries, sorted because directory_iterator promises no order
// and the caller compares them position by position. It does not descend into subfolders, and it
// lists a link by its own name, even one that leads nowhere.
std::vector<std::string> Names(const fs::path &folder) {
  std::vector<std::string> names;
  for (const fs::directory_entry &e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(PlatformFiles, ReadsRegularFilesWithinTheirCapAndRefusesTheRestWithoutWaiting) {
  // Nothing writes to the pipe below, so a plain blocking open of it for reading would hang
  // instead of failing an expectation.
  vtest::Watchdog watchdog;
  vtest::ScratchDir dir;
  dir.Write("ten.txt", "0123456789");
  dir.Write("empty.txt", "");
  ASSERT_TRUE(vtest::MakeFifo(dir.Path() / "pipe"));
  fs::create_symlink(dir.Path() / "ten.txt", dir.Path() / "link.txt");
  fs::create_symlink(dir.Path() / "pipe", dir.Path() / "link-to-pipe");
  struct Case {
    std::string path;
    std::uintmax_t cap;
    FileProblem problem;
    std::string text;  // what was read, or in the reason
  };
  // The cap is inclusive: ten.txt holds 10 bytes, so a cap of 10 reads it and 9 refuses it, and an
  // empty file passes even a cap of 0. Relative paths resolve against the working folder, which is
  // the scratch folder here.
  const Case cases[] = {
      {"ten.txt", 10, FileProblem::None, "0123456789"},
      {"link.txt", 10, FileProblem::None, "0123456789"},  // a link to read through is the caller's choice
      {"empty.txt", 0, FileProblem::None, ""},
      {"ten.txt", 9, FileProblem::TooLarge, "it is larger than 9 bytes"},
      {"pipe", 10, FileProblem::NotRegular, "it is not a regular file"},
      {"link-to-pipe", 10, FileProblem::NotRegular, "it is not a regular file"},
      {"/dev/zero", 1 << 20, FileProblem::NotRegular, "it is not a regular file"},
      {".", 10, FileProblem::Folder, "it is a folder, not a regular file"},
      {"missing.txt", 10, FileProblem::Missing, "there is no such file"},
      // A regular file whose size says 0 is read to its end, and held to the cap all the same.
      {"/proc/self/status", 1 << 20, FileProblem::None, "Name:"},
      {"/proc/self/status", 16, FileProblem::TooLarge, "it is larger than 16 bytes"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.path + " cap " + std::to_string(c.cap));
    // Starting from a non-empty string shows that ReadFile sets text in each case: a success
    // replaces the old content instead of appending to it, and a refusal clears it.
    std::string text = "stale";
    const platform::FileResult r = platform::ReadFile(c.path, c.cap, text);
    EXPECT_EQ(r.problem, c.problem) << r.Text();
    if (c.problem == FileProblem::None) {
      if (c.path[0] == '/') {
        EXPECT_THAT(text, HasSubstr(c.text));
      } else {
        EXPECT_EQ(text, c.text);
      }
    } else {
      // With its size reported as 0, /proc/self/status can be found to exceed the 16-byte cap just
      // by reading it, so the bytes already taken must not reach the caller.
      EXPECT_EQ(text, "");
      EXPECT_EQ(r.Text(), c.text);
    }
  }
}

TEST(PlatformFiles, ReplacesAFileWholeAndRefusesLinksAndWhatIsNoRegularFile) {
  vtest::Watchdog watchdog;
  vtest::ScratchDir dir;
  const fs::path outside = dir.Write("outside.txt", "outside");
  fs::create_directories(dir.Path() / "out");
  struct Case {
    const char *name;
    std::function<void(const fs::path &target)> plant;
    FileProblem problem;
  };
  const Case cases[] = {
      {"new", [](const fs::path &) {}, FileProblem::None},
      {"over a file", [&](const fs::path &t) { dir.Write("out/" + t.filename().string(), "old"); }, FileProblem::None},
      {"a link", [&](const fs::path &t) { fs::create_symlink(outside, t); }, FileProblem::Link},
      {"a link to nothing", [&](const fs::path &t) { fs::create_symlink(dir.Path() / "none", t); }, FileProblem::Link},
      {"a FIFO", [](const fs::path &t) { ASSERT_TRUE(vtest::MakeFifo(t)); }, FileProblem::NotRegular},
      {"a folder", [](const fs::path &t) { fs::create_directory(t); }, FileProblem::Folder},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // Named after its case, so no case meets what another left, and the listing at the end shows
    // one entry per case.
    const fs::path target = dir.Path() / "out" / (std::string(c.name) + ".txt");
    c.plant(target);
    // symlink_status describes the link itself. With status, which follows links, the link to
    // nothing would look like a missing file, and a link replaced by a regular file would look
    // unchanged.
    const fs::file_type before = fs::symlink_status(target).type();
    const platform::FileResult r = platform::ReplaceFile(target, "new text");
    EXPECT_EQ(r.problem, c.problem) << r.Text();
    // A write through the planted link would turn this into "new text" while the target still
    // looked like a link.
    EXPECT_EQ(dir.Read("outside.txt"), "outside");
    if (c.problem == FileProblem::None) {
      EXPECT_EQ(vtest::ReadFile(target), "new text");
    } else {
      EXPECT_EQ(fs::symlink_status(target).type(), before) << "left as it was";
    }
  }
  // Only the targets are left: no temporary of a write, done or refused.
  EXPECT_THAT(Names(dir.Path() / "out"), ::testing::ElementsAre("a FIFO.txt", "a folder.txt", "a link to nothing.txt",
                                                                "a link.txt", "new.txt", "over a file.txt"));
  EXPECT_FALSE(fs::exists(dir.Path() / "none")) << "a link to nothing is not made something";
  // A folder that is not there is no place to write; nothing is made.
  EXPECT_EQ(platform::ReplaceFile(dir.Path() / "nowhere" / "x.txt", "x").problem, FileProblem::Failed);
  // ReplaceFile does not make the parent folder, unlike ReplaceFileBelow, which makes the missing
  // ones under its base.
  EXPECT_FALSE(fs::exists(dir.Path() / "nowhere"));
}

TEST(PlatformFiles, AReplacedFileKeepsItsPermissionsAndANewOneMayBeExecutable) {
  vtest::ScratchDir dir;
  const fs::path kept = dir.Write("kept.sh", "old");
  fs::permissions(kept, fs::perms::owner_read | fs::perms::owner_write | fs::perms::owner_exec);
  // Just sync is asked for here, so the execute bit has to come from the old file: plain.txt below
  // shows that a new file gets none by default.
  ASSERT_TRUE(platform::ReplaceFile(kept, "new", {.sync = true}));
  EXPECT_EQ(fs::status(kept).permissions(), fs::perms::owner_read | fs::perms::owner_write | fs::perms::owner_exec);
  const fs::path run = dir.Path() / "run.sh";
  ASSERT_TRUE(platform::ReplaceFile(run, "#!/bin/sh\n", {.executable = true}));
  EXPECT_NE(fs::status(run).permissions() & fs::perms::owner_exec, fs::perms::none);
  ASSERT_TRUE(platform::ReplaceFile(dir.Path() / "plain.txt", "x"));
  EXPECT_EQ(fs::status(dir.Path() / "plain.txt").permissions() & fs::perms::owner_exec, fs::perms::none);
}

TEST(PlatformFiles, BelowAFolderNoPartOfThePathIsALink) {
  vtest::ScratchDir dir;
  fs::create_directories(dir.Path() / "base" / "real");
  fs::create_directories(dir.Path() / "elsewhere");
  // The link sits inside base but leads out of it, so a write that followed it would land in
  // elsewhere, which must still be empty afterwards.
  fs::create_directory_symlink(dir.Path() / "elsewhere", dir.Path() / "base" / "linked");
  const fs::path base = dir.Path() / "base";
  // Folders that are missing are made.
  ASSERT_TRUE(platform::ReplaceFileBelow(base, "made/deeper/a.txt", "a"));
  EXPECT_EQ(dir.Read("base/made/deeper/a.txt"), "a");
  ASSERT_TRUE(platform::ReplaceFileBelow(base, "real/b.txt", "b"));
  const platform::FileResult linked = platform::ReplaceFileBelow(base, "linked/c.txt", "c");
  EXPECT_EQ(linked.problem, FileProblem::Link);
  EXPECT_EQ(linked.Text(), (base / "linked").string() + " is a link, which is never written through");
  EXPECT_TRUE(fs::is_empty(dir.Path() / "elsewhere"));
  // From base, ../escape.txt is escape.txt in the scratch folder, whose parent exists, so the
  // write could succeed if the .. were followed.
  EXPECT_EQ(platform::ReplaceFileBelow(base, "../escape.txt", "x").problem, FileProblem::Failed);
  EXPECT_FALSE(fs::exists(dir.Path() / "escape.txt"));
}

}  // namespace
