// The README, the changelog and the pages in doc/ link to one another and into the manual: every
// such link must lead to a file that is there and, after a '#', to a heading of that Markdown file
// or an id of that HTML file, and the README must lead to every page.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace {

namespace fs = std::filesystem;

std::string ReadFile(const fs::path &path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The anchor that the repository's web pages give a heading: lower case, punctuation dropped
// (hyphens and underscores kept), every blank a hyphen; bytes of other scripts stay.
std::string HeadingAnchor(std::string_view heading) {
  std::string anchor;
  for (const char c : heading) {
    const auto byte = static_cast<unsigned char>(c);
    if (std::isalnum(byte) != 0 || c == '-' || c == '_' || byte >= 0x80) {
      anchor += static_cast<char>(std::tolower(byte));
    } else if (c == ' ') {
      anchor += '-';
    }
  }
  return anchor;
}

bool IsFence(const std::string &line) {
  const auto start = line.find_first_not_of(' ');
  return start != std::string::npos && start <= 3 && line.compare(start, 3, "```") == 0;
}

// A Markdown file's prose (what lies outside fenced code) and the anchors of its headings, the
// second of two equal headings with "-1" added, as the web pages do.
struct Markdown {
  std::string prose;
  std::set<std::string> anchors;
};

Markdown ReadMarkdown(const std::string &text) {
  Markdown md;
  std::map<std::string, int> seen;
  std::istringstream lines(text);
  bool fenced = false;
  for (std::string line; std::getline(lines, line);) {
    if (IsFence(line)) {
      fenced = !fenced;
      continue;
    }
    if (fenced) continue;
    md.prose += line + '\n';
    static const std::regex kHeading(R"(^#{1,6} +(.*?)[ #]*$)");
    std::smatch m;
    if (std::regex_match(line, m, kHeading)) {
      std::string anchor = HeadingAnchor(m[1].str());
      const int n = seen[anchor]++;
      if (n > 0) anchor += "-" + std::to_string(n);
      md.anchors.insert(anchor);
    }
  }
  return md;
}

// The targets of the inline links in prose; code spans are no links, and a link's text may run
// over a line end.
std::vector<std::string> LinkTargets(const std::string &prose) {
  static const std::regex kCode("`[^`]*`");
  const std::string text = std::regex_replace(prose, kCode, "");
  static const std::regex kLink(R"(\[[^\]]*\]\(([^)\s]+)\))");
  std::vector<std::string> targets;
  for (std::sregex_iterator it(text.begin(), text.end(), kLink), end; it != end; ++it) {
    targets.push_back((*it)[1].str());
  }
  return targets;
}

std::set<std::string> HtmlIds(const std::string &text) {
  static const std::regex kId(R"(\bid="([^"]+)\")");
  std::set<std::string> ids;
  for (std::sregex_iterator it(text.begin(), text.end(), kId), end; it != end; ++it) {
    ids.insert((*it)[1].str());
  }
  return ids;
}

// What is wrong with a link from the file `from`, or nothing.
std::string BrokenLink(const fs::path &from, const std::string &target) {
  static const std::regex kScheme("^[a-zA-Z][a-zA-Z0-9+.-]*:");
  if (std::regex_search(target, kScheme)) return "";  // a web page: not followed
  const auto hash = target.find('#');
  const std::string file = target.substr(0, hash);
  const fs::path path = file.empty() ? from : from.parent_path() / file;
  if (!fs::exists(path)) return "no such file";
  if (hash == std::string::npos) return "";
  const std::string anchor = target.substr(hash + 1);
  const std::string ext = path.extension().string();
  if (ext == ".md") {
    return ReadMarkdown(ReadFile(path)).anchors.count(anchor) != 0 ? "" : "no such heading";
  }
  if (ext == ".html") return HtmlIds(ReadFile(path)).count(anchor) != 0 ? "" : "no such id";
  return "an anchor into a file that has none";
}

std::vector<fs::path> Pages() {
  const fs::path source = VANTREL_SOURCE_DIR;
  std::vector<fs::path> pages = {source / "README.md", source / "CHANGELOG.md"};
  for (const auto &entry : fs::directory_iterator(source / "doc")) {
    if (entry.path().extension() == ".md") pages.push_back(entry.path());
  }
  std::sort(pages.begin() + 2, pages.end());
  return pages;
}

TEST(DocLinksTest, HeadingsGetTheAnchorsOfTheRepositorysPages) {
  const struct {
    const char *heading;
    const char *anchor;
  } cases[] = {
      {"Quick start", "quick-start"},
      {"The simulator's scenarios and recorded flights", "the-simulators-scenarios-and-recorded-flights"},
      {"The check for the MSVC ABI (`ctest -L sdk`)", "the-check-for-the-msvc-abi-ctest--l-sdk"},
      {"Race logs, files and the checks before a flight", "race-logs-files-and-the-checks-before-a-flight"},
      {"vantrel-sim: the command reference", "vantrel-sim-the-command-reference"},
      {"snake_case and UPPER", "snake_case-and-upper"},
  };
  for (const auto &c : cases) EXPECT_EQ(HeadingAnchor(c.heading), c.anchor) << c.heading;
}

TEST(DocLinksTest, LinksAreFoundInProseOnly) {
  const Markdown md = ReadMarkdown(
      "# Title\n"
      "See [the\nbuild](building.md#the-workflows), not `[code](x.md)`.\n"
      "```sh\n"
      "# a shell comment, no heading\n"
      "echo [fenced](y.md)\n"
      "```\n"
      "## Title\n");
  EXPECT_EQ(LinkTargets(md.prose), std::vector<std::string>{"building.md#the-workflows"});
  EXPECT_EQ(md.anchors, (std::set<std::string>{"title", "title-1"}));
}

TEST(DocLinksTest, EveryLinkLeadsToAFileAndAHeadingThatAreThere) {
  for (const fs::path &page : Pages()) {
    ASSERT_TRUE(fs::is_regular_file(page)) << page;
    for (const std::string &target : LinkTargets(ReadMarkdown(ReadFile(page)).prose)) {
      EXPECT_EQ(BrokenLink(page, target), "") << page.filename() << ": (" << target << ")";
    }
  }
}

TEST(DocLinksTest, TheReadmeLeadsToEveryPageAndTheManual) {
  const fs::path source = VANTREL_SOURCE_DIR;
  std::set<std::string> linked;
  for (const std::string &target : LinkTargets(ReadMarkdown(ReadFile(source / "README.md")).prose)) {
    linked.insert(target.substr(0, target.find('#')));
  }
  std::vector<fs::path> pages = Pages();
  pages.push_back(source / "doc" / "VantrelMFD.html");
  for (const fs::path &page : pages) {
    if (page.filename() == "README.md") continue;
    const std::string relative = fs::relative(page, source).generic_string();
    EXPECT_TRUE(linked.count(relative) != 0) << "README.md does not link to " << relative;
  }
}

}  // namespace
