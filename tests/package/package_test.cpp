// The add-on package as a pilot gets it: the zip unpacked into an empty folder holds the
// simulator's layout and nothing of the stand-in's own, a race flies from it, the manual's worked
// example is a track that loads, and the manual shows in a browser with every picture.
#include <gmock/gmock.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "tests/e2e/sim_command.h"
#include "tests/support/browser.h"

namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;
using vtest::Quote;
using vtest::SimResult;

// Every file and folder below dir, relative, folders with a trailing "/".
std::set<std::string> Tree(const fs::path &dir) {
  std::set<std::string> out;
  for (const fs::directory_entry &e : fs::recursive_directory_iterator(dir)) {
    std::string rel = fs::relative(e.path(), dir).generic_string();
    out.insert(e.is_directory() ? rel + "/" : rel);
  }
  return out;
}

std::string Output(const std::string &command) {
  std::string out;
  if (std::FILE *p = popen(command.c_str(), "r")) {
    char buf[4096];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
    pclose(p);
  }
  return out;
}

class PackageTest : public vtest::SimCommandTest {
 protected:
  // The zip unpacked into a new empty folder below the scratch folder.
  fs::path Unpack(const std::string &name) {
    const fs::path dir = dir_.Path() / name;
    fs::create_directories(dir);
    EXPECT_TRUE(fs::is_empty(dir));
    const std::string command = "cd " + Quote(dir.string()) + " && " + Quote(VANTREL_CMAKE) + " -E tar xf " +
                                Quote(VANTREL_PACKAGE_ZIP) + " >/dev/null 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0) << VANTREL_PACKAGE_ZIP;
    return dir;
  }
};

TEST_F(PackageTest, UnpackedItIsTheSimulatorsFolderWithTheAddOnOnly) {
  ASSERT_TRUE(fs::exists(VANTREL_PACKAGE_ZIP)) << VANTREL_PACKAGE_ZIP;
  const fs::path dir = Unpack("simulator");
  std::set<std::string> expected = {"Modules/",
                                    "Modules/Plugin/",
                                    "Modules/Plugin/VantrelMFD.so",
                                    "Modules/MERX_CHKPT.so",
                                    "Config/",
                                    "Config/Vessels/",
                                    "Config/Vessels/MERX_Start.cfg",
                                    "Config/Vessels/MERX_CHKPT.cfg",
                                    "Config/Vessels/MERX_Finish.cfg",
                                    "checkpoints/",
                                    "checkpoints/logs/",
                                    "Doc/",
                                    "Doc/VantrelMFD.html",
                                    "Doc/VantrelMFD/",
                                    "Doc/VantrelMFD/LICENSE"};
  // The sample tracks, scenarios and the manual's pictures, whichever the source and build have.
  const fs::path addon = fs::path(VANTREL_SOURCE_DIR) / "addon";
  for (const std::string &rel : Tree(addon / "checkpoints"))
    if (rel.ends_with(".chkpt")) expected.insert("checkpoints/" + rel);
  for (const std::string &rel : Tree(addon / "Scenarios"))
    if (rel.ends_with(".scn") || rel.ends_with("/")) expected.insert("Scenarios/" + rel);
  expected.insert("Scenarios/");
  std::size_t pictures = 0;
  for (const std::string &rel : Tree(dir / "Doc" / "VantrelMFD"))
    if (rel.ends_with(".svg")) ++pictures, expected.insert("Doc/VantrelMFD/" + rel);
  EXPECT_GE(pictures, 8u);
  EXPECT_EQ(Tree(dir), expected);

  // Unpacked into a simulator folder these would overwrite its own files: its class files, and
  // whatever lies at its top (it has a LICENSE of its own).
  for (const char *stub : {"DeltaGlider.cfg", "ShuttlePB.cfg"}) EXPECT_FALSE(fs::exists(dir / "Config/Vessels" / stub));
  for (const fs::directory_entry &e : fs::directory_iterator(dir)) EXPECT_TRUE(e.is_directory()) << e.path();
  // Installed modules load wherever the folder lies: nothing points into the build tree.
  for (const char *module : {"Modules/Plugin/VantrelMFD.so", "Modules/MERX_CHKPT.so"}) {
    const std::string dynamic = Output("readelf -d " + Quote((dir / module).string()));
    EXPECT_THAT(dynamic, HasSubstr("NEEDED")) << module;
    EXPECT_THAT(dynamic, Not(HasSubstr("RUNPATH"))) << module;
    EXPECT_THAT(dynamic, Not(HasSubstr("RPATH"))) << module;
    // Stripped: neither debug information nor a symbol table beyond the exports.
    const std::string sections = Output("readelf -S " + Quote((dir / module).string()));
    EXPECT_THAT(sections, HasSubstr(".dynsym")) << module;
    EXPECT_THAT(sections, Not(HasSubstr(".debug_"))) << module;
    EXPECT_THAT(sections, Not(HasSubstr(".symtab"))) << module;
  }
  EXPECT_THAT(vtest::ReadFile(dir / "Doc/VantrelMFD/LICENSE"), HasSubstr("MIT License"));
}

// Brighton Hop used to fly a class, Hopper, that neither the simulator nor the add-on has: the
// simulator would have made a plain vessel of it. The classes named here are the simulator's own
// (its stock scenarios fly them).
TEST_F(PackageTest, EveryScenarioFliesAClassThatTheSimulatorOrThePackageShips) {
  const fs::path dir = Unpack("simulator");
  std::set<std::string> classes = {"DeltaGlider", "ShuttlePB", "ShuttleA"};
  for (const fs::directory_entry &e : fs::directory_iterator(dir / "Config" / "Vessels"))
    classes.insert(e.path().stem().string());
  int ships = 0;
  for (const fs::directory_entry &e : fs::recursive_directory_iterator(dir / "Scenarios")) {
    if (e.path().extension() != ".scn") continue;
    const std::string text = vtest::ReadFile(e.path());
    const std::size_t begin = text.find("BEGIN_SHIPS\n"), end = text.find("END_SHIPS\n");
    ASSERT_NE(begin, std::string::npos) << e.path();
    std::istringstream block(text.substr(begin, end - begin));
    static const std::regex ship("([^ :]+):([A-Za-z0-9_]+)\\s*");
    std::smatch m;
    for (std::string line; std::getline(block, line);)
      if (std::regex_match(line, m, ship)) {
        ++ships;
        EXPECT_EQ(classes.count(m[2]), 1u) << e.path().filename() << ": " << line;
      }
  }
  EXPECT_GE(ships, 3);
}

TEST_F(PackageTest, ARaceFliesFromTheUnpackedFolder) {
  const fs::path dir = Unpack("simulator");
  const SimResult r = Sim(Quote("Vantrel/Habana Sprint") + " --root .", dir);
  ASSERT_EQ(r.code, 0) << r.err;
  // The racers' class is the simulator's, which the add-on does not ship: the run says so and
  // flies them as plain vessels.
  EXPECT_THAT(r.err, ::testing::MatchesRegex("([^\n]*Habana Sprint.scn:[0-9]+: warning: ship GL-0[12] is "
                                             "of class DeltaGlider, which has no class file [^\n]*\n){2}"));
  int complete = 0, logs = 0;
  for (const fs::directory_entry &e : fs::directory_iterator(dir / "checkpoints" / "logs")) {
    ++logs;
    if (vtest::ReadFile(e.path()).find("Race Complete") != std::string::npos) ++complete;
  }
  EXPECT_EQ(logs, 2);
  EXPECT_EQ(complete, 2) << "both racers of the demo finish";
}

// The <pre> block after the manual's "A worked example" heading, unescaped.
std::string WorkedExample(const std::string &manual) {
  std::smatch m;
  if (!std::regex_search(manual, m, std::regex("A worked example</h3>[^]*?<pre>([^]*?)</pre>"))) return "";
  std::string text = m[1];
  for (const auto &[entity, c] : {std::pair{"&lt;", "<"}, {"&gt;", ">"}, {"&amp;", "&"}})
    for (std::size_t at; (at = text.find(entity)) != std::string::npos;) text.replace(at, std::strlen(entity), c);
  return text;
}

TEST_F(PackageTest, TheManualsWorkedExampleIsATrackThatLoads) {
  const fs::path dir = Unpack("simulator");
  const std::string track = WorkedExample(vtest::ReadFile(dir / "Doc" / "VantrelMFD.html"));
  ASSERT_THAT(track, HasSubstr("CheckpointCount = 3"));
  dir_.Write("simulator/checkpoints/harbour.chkpt", track);
  dir_.Write("simulator/harbour.scn",
             "BEGIN_SHIPS\nGL-01:DeltaGlider\n  STATUS Landed Earth\n  POS -82.40 23.00\nEND\nEND_SHIPS\n"
             "BEGIN_EVENTS\n  0.5 OPEN GL-01 Left Vantrel MFD\n  1.0 KEY GL-01 Left L\n  1.2 INPUT harbour\n"
             "  2.0 RENDER loaded\n  2.0 QUIT\nEND_EVENTS\n");
  const SimResult r = Sim("harbour.scn --root . --render renders --world world.json", dir);
  ASSERT_EQ(r.code, 0) << r.err;
  const std::string page = vtest::ReadFile(dir / "renders" / "loaded-GL-01-Left.trace");
  EXPECT_THAT(page, HasSubstr("\"Harbour Gate\""));
  EXPECT_THAT(page, HasSubstr("\"Checkpoint Count :  3\""));
  EXPECT_THAT(page, HasSubstr("\"Max Pass Vel.    :  250.00m/s\""));
  const std::string world = vtest::ReadFile(dir / "world.json");
  for (const char *marker : {"\"MERX_Start\"", "\"MERX_Checkpoint 1\"", "\"MERX_Finish\""})
    EXPECT_THAT(world, HasSubstr(marker));
}

// Run in the page once everything has loaded: which pictures did not show, and which elements
// stick out to the right of the window. The result goes into the page for --dump-dom.
constexpr const char *kCheckScript = R"(<script>
window.addEventListener('load', () => {
  const images = [...document.images];
  const broken = images.filter(i => !i.complete || i.naturalWidth === 0).map(i => i.getAttribute('src'));
  const width = document.documentElement.clientWidth;
  const over = [...document.body.querySelectorAll('*')]
      .filter(e => e.getBoundingClientRect().right > width + 0.5)
      .map(e => e.tagName + ' ' + (e.textContent || '').trim().slice(0, 40));
  const out = document.createElement('pre');
  out.id = 'vantrel-check';
  out.textContent = 'images=' + images.length + ' broken=' + JSON.stringify(broken) + ' scrolls=' +
      (document.documentElement.scrollWidth > width) + ' overflow=' + JSON.stringify(over);
  document.body.appendChild(out);
  const height = document.createElement('pre');
  height.id = 'vantrel-height';
  height.textContent = document.documentElement.scrollHeight;
  document.body.appendChild(height);
});
</script>)";

TEST_F(PackageTest, TheManualShowsInABrowserWithEveryPictureAndNothingOverflowing) {
  const std::optional<fs::path> chromium = vtest::FindChromium();
  if (!chromium) GTEST_SKIP() << "chromium is not on PATH and VANTREL_CHROMIUM is not set";
  const fs::path dir = Unpack("simulator");
  const fs::path doc = dir / "Doc";
  std::string manual = vtest::ReadFile(doc / "VantrelMFD.html");
  const std::regex img("<img ");
  const std::size_t pictures = static_cast<std::size_t>(
      std::distance(std::sregex_iterator(manual.begin(), manual.end(), img), std::sregex_iterator()));
  EXPECT_GE(pictures, 8u);
  // A copy beside the original, so the pictures' relative paths hold.
  const std::size_t end = manual.rfind("</body>");
  ASSERT_NE(end, std::string::npos);
  manual.insert(end, kCheckScript);
  dir_.Write("simulator/Doc/check.html", manual);

  const fs::path shots = VANTREL_MANUAL_SHOTS;
  fs::create_directories(shots);
  auto browse = [&](const std::string &what, const std::string &output, const std::string &page) {
    return vtest::Browse(*chromium, what, doc / page, dir_.Path() / output, dir_.Path() / ("profile-" + output));
  };
  // A desktop window and a narrow one.
  for (const int width : {1280, 720}) {
    SCOPED_TRACE(width);
    const std::string size = "--window-size=" + std::to_string(width) + ",900";
    const std::string dump = "dom-" + std::to_string(width) + ".html";
    ASSERT_EQ(browse(size + " --dump-dom", dump, "check.html"), 0);
    const std::string dom = dir_.Read(dump);
    std::smatch m;
    ASSERT_TRUE(std::regex_search(dom, m, std::regex("<pre id=\"vantrel-check\">([^<]*)</pre>"))) << "the check ran";
    EXPECT_EQ(m[1].str(), "images=" + std::to_string(pictures) + " broken=[] scrolls=false overflow=[]");
    ASSERT_TRUE(std::regex_search(dom, m, std::regex("<pre id=\"vantrel-height\">([0-9]+)</pre>")));
    const unsigned height = static_cast<unsigned>(std::stoul(m[1]));
    EXPECT_GT(height, 900u);

    // The whole manual as one picture, kept in the build tree to be looked at.
    const fs::path png = shots / ("manual-" + std::to_string(width) + ".png");
    fs::remove(png);
    ASSERT_EQ(browse("--window-size=" + std::to_string(width) + "," + std::to_string(height) +
                         " --screenshot=" + Quote(png.string()),
                     "shot-" + std::to_string(width) + ".txt", "VantrelMFD.html"),
              0);
    const std::string shot = vtest::ReadFile(png);
    ASSERT_GT(shot.size(), 24u);
    EXPECT_EQ(shot.substr(1, 3), "PNG");
    const auto be32 = [&](std::size_t at) {
      return (static_cast<unsigned>(static_cast<unsigned char>(shot[at])) << 24) |
             (static_cast<unsigned>(static_cast<unsigned char>(shot[at + 1])) << 16) |
             (static_cast<unsigned>(static_cast<unsigned char>(shot[at + 2])) << 8) |
             static_cast<unsigned>(static_cast<unsigned char>(shot[at + 3]));
    };
    EXPECT_EQ(be32(16), static_cast<unsigned>(width));
    EXPECT_EQ(be32(20), height);
  }
}

}  // namespace
