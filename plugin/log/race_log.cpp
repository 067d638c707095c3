// The HTML race log: file naming, the header of a race and the fragments of its events.
#include "plugin/log/race_log.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <unordered_map>

#include "host/orbiter_sdk.h"
#include "plugin/geo/geodesy.h"

namespace {

// Asked without opening the file: opening a FIFO that stands at the name would wait for ever. A
// link counts as taken even when it leads nowhere, since "wx" will not create through it.
bool FileExists(const char *path) {
  std::error_code error;
  const std::filesystem::file_status status = std::filesystem::symlink_status(path, error);
  return !error && std::filesystem::exists(status);
}

// The next suffix to try per track file name, for the second of the stamp: races started within
// one second go on from the last name taken instead of trying every taken name again.
class NextSuffixes {
 public:
  // The entry of the track file name within stamp's second; a new second forgets the last.
  unsigned long long &For(const char *stamp, const char *trackFileName) {
    if (stamp_ != stamp) {
      stamp_ = stamp;
      next_.clear();
    }
    return next_.try_emplace(trackFileName, 1).first->second;
  }

 private:
  std::string stamp_;
  std::unordered_map<std::string, unsigned long long> next_;
};

NextSuffixes &Suffixes() {
  static NextSuffixes suffixes;
  return suffixes;
}

// Creates a log file that no other race has: "wx" refuses a name that exists, so an earlier
// race's log is never emptied; a taken name moves on to the next suffix, however many there are.
// Without the folder (or any right to write there) there is none.
LogFile CreateLogFile(const char *trackFileName, const char *stamp) {
  unsigned long long &next = Suffixes().For(stamp, trackFileName);
  char path[256];
  const auto name = [&](unsigned long long n) {
    const int len = n == 1
                        ? std::snprintf(path, sizeof path, "checkpoints/logs/%s_%s.html", trackFileName, stamp)
                        : std::snprintf(path, sizeof path, "checkpoints/logs/%s_%s_%llu.html", trackFileName, stamp, n);
    return len >= 0 && static_cast<std::size_t>(len) < sizeof path;
  };
  // The name before the remembered one is gone when the logs folder is another now (or was
  // emptied): then the search starts over.
  if (next > 1 && (!name(next - 1) || !FileExists(path))) next = 1;
  for (;; ++next) {
    if (!name(next)) return nullptr;
    if (std::FILE *f = std::fopen(path, "wx")) {
      ++next;
      return LogFile(f);
    }
    if (!FileExists(path)) return nullptr;
  }
}

// The text after the last '/' or '\' of the track path.
void TakeTrackFileName(RaceState &race) {
  const char *name = race.trackPath;
  for (const char *p = race.trackPath; *p; ++p)
    if (*p == '/' || *p == '\\') name = p + 1;
  std::snprintf(race.trackFileName, sizeof race.trackFileName, "%s", name);
}

}  // namespace

const char *EscapeHtml(const char *text, char *buffer, std::size_t size) {
  if (!buffer || size == 0) return "";
  std::size_t out = 0;
  for (const char *p = text ? text : ""; *p; ++p) {
    const char *entity = nullptr;
    switch (*p) {
      case '&':
        entity = "&amp;";
        break;
      case '<':
        entity = "&lt;";
        break;
      case '>':
        entity = "&gt;";
        break;
      case '"':
        entity = "&quot;";
        break;
      case '\'':
        entity = "&#39;";
        break;
      default:
        break;
    }
    const std::size_t n = entity ? std::strlen(entity) : 1;
    if (out + n >= size) break;
    if (entity) {
      std::memcpy(buffer + out, entity, n);
    } else {
      buffer[out] = *p;
    }
    out += n;
  }
  buffer[out] = '\0';
  return buffer;
}

void MakeTimestamp(char *buffer, std::size_t size) {
  if (!buffer || size == 0) return;
  SYSTEMTIME now{};
  GetLocalTime(&now);
  std::snprintf(buffer, size, "%d-%d-%d %d-%d-%d", now.wMonth, now.wDay, now.wYear, now.wHour, now.wMinute,
                now.wSecond);
}

void CloseRaceLog(RaceState &race) { race.logFile.reset(); }

void OpenRaceLog(RaceState &race) {
  const double t = oapiGetSimTime();
  CloseRaceLog(race);
  char stamp[64];
  MakeTimestamp(stamp, sizeof stamp);
  TakeTrackFileName(race);
  race.logFile = CreateLogFile(race.trackFileName, stamp);

  char track[kEscapedTextSize];
  AppendLog(race, "<center><b><h1>%s</h1></b></center>", EscapeHtml(race.trackFileName, track, sizeof track));
  AppendLog(race, "<center><b>%s</b></center>", stamp);

  const VESSEL *v = oapiGetVesselInterface(race.vessel);
  const char *name = v ? v->GetName() : nullptr;
  const char *className = v ? v->GetClassName() : nullptr;
  char vesselText[kEscapedTextSize], classText[kEscapedTextSize];
  AppendLog(race, "<p><h1><center><b>Race started: %f with %s (%s) </b></center></h1></p>", t,
            EscapeHtml(name, vesselText, sizeof vesselText),
            className ? EscapeHtml(className, classText, sizeof classText) : " ");
}

void AppendLog(RaceState &race, const char *format, ...) {
  if (!race.logFile || !format) return;
  std::va_list args;
  va_start(args, format);
  std::vfprintf(race.logFile.get(), format, args);
  va_end(args);
}

void LogAutomaticStart(RaceState &race, double simTime) {
  AppendLog(race,
            "<p><b><h2><center>Race timer automatically started at %f with a 10 second penalty</center></h2></b></p>",
            simTime);
}

void LogTelemetry(RaceState &race, const TelemetrySample &s) {
  AppendLog(race, "<p><b>Simulation Time: %fs</b><br/>", s.simTime);
  AppendLog(race, "Mass     : %f kg<br/>", s.mass);
  AppendLog(race, "Altitude : %f km<br/>", s.altitude);
  AppendLog(race, "Velocity : %f m/s<br/>", s.airspeed);
  AppendLog(race, "Position : %f %f<br/>", s.longitude, s.latitude);
  AppendLog(race, "MET      : %f s</p>", s.raceTime);
}

void LogTimerStarted(RaceState &race, double simTime) {
  AppendLog(race, "<p><b><h2><center>Timer started at %f seconds</center></h2></b></p>", simTime);
}

void LogCheckpointPassed(RaceState &race, const char *name, double simTime) {
  char text[kEscapedTextSize];
  AppendLog(race, "<p><b><h2><center>%s passed at %f seconds</center></h2></b></p>",
            EscapeHtml(name, text, sizeof text), simTime);
}

void LogRaceComplete(RaceState &race, double lengthKm, double raceTime) {
  AppendLog(race, "<p><b><h1><center>Race Complete</center></h1></b></p>");
  AppendLog(race, "Total Distance:  %f km <br/>", lengthKm);
  AppendLog(race, "Average vel   :  %f km/h <br/>", AverageSpeed(lengthKm, raceTime));
  AppendLog(race, "Duration      :  %f s <br/>", raceTime);
}
