// init --update file by file: what init laid out and nobody changed is replaced, what the user
// changed stays with the build's file beside it, and nothing is written through a link.
#include "folder_update.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string_view>
#include <system_error>

#include "platform/files.h"

namespace vsim {
namespace {

namespace fs = std::filesystem;

constexpr const char *kRefreshed[] = {"Modules", "Config"};
// A module of a sanitizer build is some tens of MiB; this is far beyond any.
constexpr std::uintmax_t kMaxFileBytes = std::uintmax_t{1} << 30;
constexpr std::uintmax_t kMaxRecordBytes = std::uintmax_t{16} << 20;
constexpr const char *kRecordHeading =
    "# What vantrel-sim init laid out in Modules/ and Config/: FNV-1a hash:size path. init --update\n"
    "# replaces a file only while it still matches this.\n";

// Tells a file init wrote from one changed since: an accidental match of both hash and size is
// out of reach, and whoever could forge one could as well write the file itself.
std::string Fingerprint(std::string_view bytes) {
  std::uint64_t h = 14695981039346656037ull;
  for (const char c : bytes) {
    h ^= static_cast<unsigned char>(c);
    h *= 1099511628211ull;
  }
  char text[48];
  std::snprintf(text, sizeof text, "%016llx:%zu", static_cast<unsigned long long>(h), bytes.size());
  return text;
}

using Record = std::map<std::string, std::string>;  // path below the folder -> fingerprint

Record ReadRecord(const fs::path &dir) {
  Record record;
  std::string text;
  if (!platform::ReadFile(dir / kLaidOutRecord, kMaxRecordBytes, text)) return record;
  std::size_t from = 0;
  while (from < text.size()) {
    std::size_t end = text.find('\n', from);
    if (end == std::string::npos) end = text.size();
    const std::string_view line(text.data() + from, end - from);
    from = end + 1;
    const std::size_t blank = line.find(' ');
    if (line.empty() || line.front() == '#' || blank == std::string_view::npos) continue;
    record[std::string(line.substr(blank + 1))] = std::string(line.substr(0, blank));
  }
  return record;
}

bool WriteRecord(const fs::path &dir, const Record &record, std::string &error) {
  std::string text = kRecordHeading;
  for (const auto &[path, fingerprint] : record) text += fingerprint + " " + path + "\n";
  const platform::FileResult written = platform::ReplaceFile(dir / kLaidOutRecord, text);
  if (!written) error = "cannot write " + (dir / kLaidOutRecord).string() + ": " + written.Text();
  return static_cast<bool>(written);
}

// The build's regular files of Modules/ and Config/, relative to source, in name order.
std::vector<fs::path> BuildFiles(const fs::path &source) {
  std::vector<fs::path> files;
  std::error_code ec;
  for (const char *sub : kRefreshed)
    for (fs::recursive_directory_iterator it(source / sub, ec), end; !ec && it != end; it.increment(ec))
      if (it->symlink_status(ec).type() == fs::file_type::regular)
        files.push_back(it->path().lexically_relative(source));
  std::sort(files.begin(), files.end());
  return files;
}

// The first part of dir / relative (relative's own parts, the file included) that is a link.
std::string LinkOnTheWay(const fs::path &dir, const fs::path &relative) {
  fs::path walked;
  std::error_code ec;
  for (const fs::path &part : relative) {
    walked /= part;
    if (fs::is_symlink(fs::symlink_status(dir / walked, ec))) return walked.generic_string();
  }
  return {};
}

}  // namespace

simhost::Result<> RecordLaidOut(const fs::path &dir, const fs::path &source) {
  Record record;
  for (const fs::path &relative : BuildFiles(source)) {
    std::string bytes;
    if (platform::ReadFile(source / relative, kMaxFileBytes, bytes))
      record[relative.generic_string()] = Fingerprint(bytes);
  }
  if (std::string error; !WriteRecord(dir, record, error)) return simhost::Refused(error);
  return simhost::Done{};
}

FolderUpdate UpdateFromBuild(const fs::path &dir, const fs::path &source) {
  FolderUpdate out;
  Record record = ReadRecord(dir);
  for (const fs::path &relative : BuildFiles(source)) {
    const std::string name = relative.generic_string();
    std::string fresh;
    if (const platform::FileResult read = platform::ReadFile(source / relative, kMaxFileBytes, fresh); !read) {
      out.refused.push_back({name, 0, "the build's file cannot be read: " + read.Text()});
      continue;
    }
    const std::string freshPrint = Fingerprint(fresh);
    std::error_code ec;
    platform::WriteOptions options;
    options.executable = (fs::status(source / relative, ec).permissions() & fs::perms::owner_exec) != fs::perms::none;
    if (const std::string link = LinkOnTheWay(dir, relative); !link.empty()) {
      out.refused.push_back({name, 0, link + " is a link, which is never written through"});
      continue;
    }
    const fs::path target = dir / relative;
    const fs::file_status status = fs::symlink_status(target, ec);
    const auto write = [&](const fs::path &to) {
      const platform::FileResult written = platform::ReplaceFileBelow(dir, to, fresh, options);
      if (!written) out.refused.push_back({to.generic_string(), 0, written.Text()});
      return static_cast<bool>(written);
    };
    if (!fs::exists(status)) {
      if (!write(relative)) continue;
      out.added.push_back(name);
      record[name] = freshPrint;
      continue;
    }
    std::string current;
    if (const platform::FileResult read = platform::ReadFile(target, kMaxFileBytes, current); !read) {
      out.refused.push_back({name, 0, read.Text()});
      continue;
    }
    const std::string currentPrint = Fingerprint(current);
    if (currentPrint == freshPrint) {
      ++out.upToDate;
      record[name] = freshPrint;
      continue;
    }
    const auto laidOut = record.find(name);
    if (laidOut != record.end() && laidOut->second == currentPrint) {
      if (!write(relative)) continue;
      out.replaced.push_back(name);
      record[name] = freshPrint;
      continue;
    }
    // Changed here (or laid out before init kept a record): the user's, left where it works.
    fs::path beside = relative;
    beside += ".new";
    if (write(beside)) out.kept.push_back(name);
  }
  WriteRecord(dir, record, out.error);
  return out;
}

}  // namespace vsim
