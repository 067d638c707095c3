// The HTML race log: file naming, the header of a race and the fragments of its events.
#include "plugin/log/race_log.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "host/orbiter_sdk.h"

namespace {

// Enough for any two races of one track started within one second.
constexpr int kMaxLogNameTries = 1000;

bool FileExists(const char *path) {
  std::FILE *f = std::fopen(path, "r");
  if (!f) return false;
  std::fclose(f);
  return true;
}

// Creates a log file that no other race has: "wx" refuses a name that exists, so an earlier
// race's log is never emptied. Without the folder (or any right to write there) there is none.
LogFile CreateLogFile(const char *trackFileName, const char *stamp) {
  char path[256];
  for (int n = 1; n <= kMaxLogNameTries; ++n) {
    const int len = n == 1
                        ? std::snprintf(path, sizeof path, "checkpoints/logs/%s_%s.html", trackFileName, stamp)
                        : std::snprintf(path, sizeof path, "checkpoints/logs/%s_%s_%d.html", trackFileName, stamp, n);
    if (len < 0 || static_cast<std::size_t>(len) >= sizeof path) return nullptr;
    if (std::FILE *f = std::fopen(path, "wx")) return LogFile(f);
    if (!FileExists(path)) return nullptr;
  }
  return nullptr;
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
  // A race time of 0 (a one-checkpoint course) gives a non-finite speed, printed as printf does.
  AppendLog(race, "Average vel   :  %f km/h <br/>", lengthKm / raceTime * 3600.0);
  AppendLog(race, "Duration      :  %f s <br/>", raceTime);
}
