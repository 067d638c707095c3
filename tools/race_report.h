// Race logs turned into results: splits per checkpoint in race time, leg times and speeds, and
// for several runs of one course the places and what each run lost to the best.
#pragma once

#include <cmath>
#include <iosfwd>
#include <string>
#include <vector>

#include "simhost/result.h"
#include "tools/course_gates.h"
#include "tools/race_log_reader.h"

namespace vtools {

constexpr double kNone = NAN;  // a value the log does not give

struct Split {
  int number = 0;    // checkpoint number along the course, 1 the start gate
  std::string name;  // as the log names it; the finish, which the log does not name: the course's, else "Finish"
  bool finish = false;
  double simTime = kNone;      // [s]
  double raceTime = kNone;     // [s]
  double legTime = kNone;      // from the split before [s]
  double legAirspeed = kNone;  // mean of the samples' airspeeds over the leg [m/s]
  double behind = kNone;       // race time behind the best run of the course at this checkpoint [s]
};

struct Run {
  RaceLogData log;
  // Simulation time at which the race time was 0: from the timer start, the automatic start's
  // penalty, or the race times of the samples (a race continued from a saved scenario).
  double timerStart = kNone;
  bool resumed = false;  // the log does not begin at the start gate
  std::vector<Split> splits;
  bool finished = false;
  double raceTime = kNone;         // at the finish [s]
  int place = 0;                   // among the finished runs of the course, 1 the best; 0 unplaced
  double behind = kNone;           // race time behind the course's best [s]
  std::vector<std::string> notes;  // what does not add up, for the reader
  // Where an unfinished run stopped, from its last sample, and with the course known why: the
  // checkpoint it never passed and its closest approach to it after the last pass.
  struct Stop {
    double simTime = kNone;  // of the last sample [s]
    int next = 0;            // the checkpoint never passed, 1 the start gate; 0 not known
    std::string nextName;
    double closest = kNone;      // [m] along the surface, at the closest sample
    double closestTime = kNone;  // [s] simulation time of that sample
    std::string failed;          // the pass tests failed there
  } stop;
};

struct Course {
  std::string track;      // the track's file name, as the logs head it
  std::vector<Run> runs;  // by place, then the unfinished ones by progress
  // The track file the runs flew, when one was found and agrees with the logs: the checkpoints'
  // own names, their bands and limits.
  std::string coursePath;
  std::vector<CourseGate> gates;
  double bodyRadius = kNone;  // [m] the sphere distances are measured on
  std::string body;           // how the radius was found: from a finished run's log, or the body named
  std::vector<std::string> notes;
};

struct Report {
  std::vector<Course> courses;
  std::vector<RaceLogData> unreadable;  // logs without a header: nothing of them is reported
};

// Race times, splits and the samples' race times of one log.
Run AnalyseRun(RaceLogData log);
// Groups logs by course, places the runs and works out each split behind the best.
Report MakeReport(std::vector<RaceLogData> logs);

// The course the runs flew, read from path: names the finish, tells where each unfinished run
// stopped and why. A file that disagrees with the logs' passes is not taken (a note says why).
// The sphere's radius comes from a finished run's course length where there is one, else it is
// bodyRadius [m] of the body named `body`.
void AttachCourse(Course &course, const std::string &path, std::vector<CourseGate> gates, double bodyRadius,
                  const std::string &body);

// Where an unfinished run stopped, for people: after which checkpoint, when its log ends and,
// with the course known, before which one and why it was not passed.
std::string StopReason(const Run &run);

// The tables for people, as CSV and as JSON.
void WriteText(const Report &report, std::ostream &out);
void WriteCsv(const Report &report, std::ostream &out);
void WriteJson(const Report &report, std::ostream &out);
// A page that needs no script: the splits tables, the course map with each run's ground track and
// the altitude and speed against race time, one line per run.
void WriteHtml(const Report &report, std::ostream &out);

// Personal bests per course and vessel class, kept in a JSON file that is replaced whole (a temporary
// file renamed over it), so that a crash leaves the old file or the new one. Refused when the file
// exists but is not a best-times file (it is then left alone) or cannot be written; messages gets
// one line per new best.
simhost::Result<> UpdateBestTimes(const Report &report, const std::string &path, std::vector<std::string> &messages);

}  // namespace vtools
