// Any bytes as best.json, kept up to date with one finished run: a file that is not one of best
// times is left byte for byte as it was; one that is comes back a best-times file holding every
// course it held and the run's time, or a better one; no temporary file is left behind.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "tools/race_log_reader.h"
#include "tools/race_report.h"

namespace {

namespace fs = std::filesystem;

const vtools::Report &OneRun() {
  static const vtools::Report report = vtools::MakeReport(
      {vtools::ParseRaceLog("<center><b><h1>Fuzz.chkpt</h1></b></center><center><b>4-25-2006 13-5-9</b></center>"
                            "<p><h1><center><b>Race started: 0.000000 with V (Glider) </b></center></h1></p>"
                            "<p><b><h2><center>Timer started at 0.000000 seconds</center></h2></b></p>"
                            "<p><b><h1><center>Race Complete</center></h1></b></p>Total Distance:  1.000000 km <br/>"
                            "Average vel   :  360.000000 km/h <br/>Duration      :  10.000000 s <br/>")});
  return report;
}

// Entries of a best-times document, by course and class in lower case.
std::size_t Courses(const nlohmann::ordered_json &doc) {
  std::vector<std::string> seen;
  for (const nlohmann::ordered_json &e : doc["best"]) {
    std::string key = e["track"].get<std::string>() + '\n' + e["class"].get<std::string>();
    for (char &c : key)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (std::find(seen.begin(), seen.end(), key) == seen.end()) seen.push_back(key);
  }
  return seen.size();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  const fs::path folder = vfuzz::Scratch() / "best";
  fs::remove_all(folder);
  fs::create_directories(folder);
  const std::string input(vfuzz::AsText(data, size));
  const fs::path path = folder / "best.json";
  vfuzz::WriteFile("best/best.json", input);

  std::vector<std::string> messages;
  const simhost::Result<> updated = vtools::UpdateBestTimes(OneRun(), path.string(), messages);
  const bool kept = updated.ok();
  const std::string error = kept ? "" : updated.problem().message;
  const std::string after = vfuzz::ReadFile(path);
  std::size_t files = 0;
  for (const fs::directory_entry &e : fs::directory_iterator(folder)) files += e.path() != path;
  FUZZ_CHECK(files == 0, "a temporary file was left behind");
  if (!kept) {
    FUZZ_CHECK(after == input, "a file refused was changed: " + error);
    FUZZ_CHECK(!error.empty(), "a refusal without a reason");
    return 0;
  }
  // Accepted: the input was a best-times file (or empty of entries) and the result is one.
  const nlohmann::ordered_json before = nlohmann::ordered_json::parse(input, nullptr, false);
  const nlohmann::ordered_json doc = nlohmann::ordered_json::parse(after, nullptr, false);
  FUZZ_CHECK(doc.is_object() && doc.contains("best") && doc["best"].is_array(), "not a best-times file: " + after);
  bool found = false;
  for (const nlohmann::ordered_json &e : doc["best"]) {
    FUZZ_CHECK(e.is_object() && e.contains("track") && e["track"].is_string() && e.contains("class") &&
                   e["class"].is_string() && e.contains("race_time") && e["race_time"].is_number(),
               "an entry that is not one: " + e.dump());
    if (e["track"] == "Fuzz.chkpt" && e["class"] == "Glider") found = true;
  }
  const std::size_t held = before.is_object() && before.contains("best") ? Courses(before) : 0;
  FUZZ_CHECK(Courses(doc) == held || Courses(doc) == held + 1, "a course was lost or made up");
  FUZZ_CHECK(found || Courses(doc) == held, "the run's best is missing");
  return 0;
}
