// The file handles that the host hands to modules: a scenario being written, the lines of a
// scenario being read, and a vessel class configuration file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "host/orbiter_api.h"
#include "simhost/result.h"

namespace simhost {

struct HostFile {
  enum class Kind { ScenarioWriter, ScenarioLines, ClassConfig };
  explicit HostFile(Kind k) : kind(k) {}
  Kind kind;
  FILEHANDLE Handle() { return static_cast<FILEHANDLE>(this); }
};

// Collects the lines that oapiWriteScenario_* write.
class ScenarioWriter : public HostFile {
 public:
  ScenarioWriter() : HostFile(Kind::ScenarioWriter) {}
  void WriteItem(std::string_view item, std::string_view value);
  std::string text;
};

// Hands lines to oapiReadScenario_nextline: comment (from ';') and surrounding blanks removed,
// false at the end or at a line that is exactly END (any case). It does not stop at END_MFD.
class ScenarioLines : public HostFile {
 public:
  // A scenario's raw lines from `start` on, or a ship's class lines.
  ScenarioLines(std::span<const std::string_view> lines, std::size_t start = 0)
      : HostFile(Kind::ScenarioLines), views_(lines), next_(start) {}
  bool Next(char *&line);
  std::size_t NextIndex() const { return next_; }  // the raw line the next call looks at

 private:
  std::span<const std::string_view> views_;
  std::size_t next_ = 0;
  std::string buffer_;
};

// What a class file or Orbiter.cfg may hold [bytes]: as every other file a run reads, it is a
// regular file, read without waiting and within a cap.
inline constexpr std::uintmax_t kConfigFileCap = std::uintmax_t{64} << 20;

// A vessel class file: "item = value" lines, ';' comments, END_PARSE ends the search. Indexed
// when it is read, so that every item is found in constant time however long the file is.
class ClassConfig : public HostFile {
 public:
  ClassConfig() : HostFile(Kind::ClassConfig) {}
  Result<> Load(const std::string &path);
  void SetText(std::string_view text);
  // The value of the first line whose item matches (ASCII case ignored), trimmed; none when
  // the item is absent or its value is empty.
  std::optional<std::string> Find(std::string_view item) const;
  // The item as oapiReadItem_* give it; false when absent or not of the type.
  bool ReadString(std::string_view item, char *string) const;  // at most 255 characters and a NUL
  bool ReadFloat(std::string_view item, double &d) const;
  bool ReadInt(std::string_view item, int &i) const;  // clamped to int
  bool ReadVector(std::string_view item, VECTOR3 &vec) const;
  const std::string &Path() const { return path_; }

 private:
  // The value as Find gives it, without a copy: null when absent or empty.
  const std::string *Lookup(std::string_view item) const;

  struct NoCaseHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const;
  };
  struct NoCaseEqual {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const;
  };
  // The first line of each item before END_PARSE, its value trimmed (possibly empty).
  std::unordered_map<std::string, std::string, NoCaseHash, NoCaseEqual> items_;
  std::string path_;
};

// "30.5", "0.0": fixed notation, trailing zeros dropped, one digit kept after the point.
std::string FormatScenarioFloat(double value);

}  // namespace simhost
