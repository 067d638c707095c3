// The courses a scenario leads the instrument to, checked before the flight as `vantrel-sim
// check` checks them: the TRACK lines of its display blocks and the names its INPUT events type,
// each read as the instrument reads it.
#pragma once

#include <filesystem>
#include <functional>
#include <string>

#include "simhost/diagnostic.h"
#include "simhost/scenario.h"
#include "tools/course_gates.h"

namespace vsim {

struct CourseCheckOutput {
  std::function<void(simhost::Severity, const simhost::Problem &)> say;  // a finding, to standard error
  std::function<void(const std::string &)> note;                         // a course checked (verbose); may be empty
  vtools::ReadCourses *read = nullptr;  // where the courses read are kept for the run; may be null
};

// Runs in root (the current folder). Nothing outside root is opened or printed: a path the
// instrument refuses (absolute, "..") is reported as refused, and a file that a link takes out of
// root is named, not read. Each distinct file is read once, however many lines lead to it. The
// errors found in the courses, which the run ends with: the flight goes on as the instrument's would.
int CheckCourses(const simhost::Scenario &scenario, const std::filesystem::path &root, double step,
                 const CourseCheckOutput &output);

}  // namespace vsim
