// Race logs known by their names.
#include "simhost/log_check.h"

#include <regex>

namespace simhost {

bool IsRaceLogName(std::string_view fileName) {
  static const std::regex name(".+_[0-9]{1,2}-[0-9]{1,2}-[0-9]+ [0-9]{1,2}-[0-9]{1,2}-[0-9]{1,2}(_[0-9]+)?\\.html");
  return std::regex_match(fileName.begin(), fileName.end(), name);
}

}  // namespace simhost
