// What a room gives back where it can refuse: a value, or the problem that stopped it, with the
// file and line it lies in. Every boundary between the stand-in's rooms, and of the tools, says
// so in this one form.
#pragma once

#include <string>
#include <utility>
#include <variant>

namespace simhost {

// Shown as "file:line: message", "file: message" for a file as a whole, or the message alone.
struct Problem {
  std::string file;
  int line = 0;  // 0: the file as a whole
  std::string message;
  // "file:line", "file", or nothing for a problem of no particular file.
  std::string Where() const {
    if (file.empty()) return {};
    return line > 0 ? file + ":" + std::to_string(line) : file;
  }
  std::string Text() const { return file.empty() ? message : Where() + ": " + message; }
};

// The value of a step that only succeeds or fails.
struct Done {};

template <class T = Done>
class [[nodiscard]] Result {
 public:
  Result(T value) : v_(std::move(value)) {}            // NOLINT(google-explicit-constructor): a value is a result
  Result(Problem problem) : v_(std::move(problem)) {}  // NOLINT(google-explicit-constructor)

  bool ok() const { return v_.index() == 0; }
  explicit operator bool() const { return ok(); }
  T &operator*() { return std::get<0>(v_); }
  const T &operator*() const { return std::get<0>(v_); }
  T *operator->() { return &std::get<0>(v_); }
  const T *operator->() const { return &std::get<0>(v_); }
  const Problem &problem() const { return std::get<1>(v_); }

 private:
  std::variant<T, Problem> v_;
};

// A problem of no particular file: "message".
inline Problem Refused(std::string message) { return Problem{{}, 0, std::move(message)}; }

}  // namespace simhost
