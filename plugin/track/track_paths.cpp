// The instrument's rules for the paths of courses, apart from the host.
#include "plugin/track/track_paths.h"

#include <cstdio>

bool HasParentComponent(const char *text) {
  const char *component = text;
  for (const char *p = text;; ++p) {
    if (*p == '/' || *p == '\\' || *p == '\0') {
      if (p - component == 2 && component[0] == '.' && component[1] == '.') return true;
      if (*p == '\0') return false;
      component = p + 1;
    }
  }
}

bool IsAbsoluteTrackPath(std::string_view path) {
  if (path.empty()) return false;
  const char c = path[0];
  if (c == '/' || c == '\\') return true;
  return ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) && path.size() > 1 && path[1] == ':';
}

bool TypedTrackPath(const char *typed, char (&path)[kTrackPathSize]) {
  if (!typed || typed[0] == '\0' || HasParentComponent(typed)) return false;
  // A full stop after the first character means the name carries its extension.
  const bool hasExtension = std::strchr(typed + 1, '.') != nullptr;
  char formed[kTrackPathSize];
  const int length = hasExtension ? std::snprintf(formed, sizeof formed, "checkpoints/%s", typed)
                                  : std::snprintf(formed, sizeof formed, "checkpoints/%s.chkpt", typed);
  if (length < 0 || static_cast<std::size_t>(length) >= sizeof formed) return false;
  std::memcpy(path, formed, static_cast<std::size_t>(length) + 1);
  return true;
}
