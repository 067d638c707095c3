// Why a race ended where it did: the first checkpoint never passed, the frame of closest approach
// after the last pass, and the pass tests (radius, band strictly inside, speed limit) at that frame.
#include "race_summary.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>

#include "simhost/host_files.h"
#include "simhost/instrument_lines.h"
#include "tools/course_gates.h"
#include "tools/instrument_paths.h"
#include "tools/race_log_reader.h"

namespace vsim {
namespace {

namespace fs = std::filesystem;

// A trajectory holds at most this many samples (10 MB, 87 minutes at 50 Hz); a longer run keeps
// every second one, and so on. Room for the first of them is taken at once, the rest as needed.
constexpr std::size_t kMaxSamples = std::size_t{1} << 18;
constexpr std::size_t kFirstRoom = std::size_t{1} << 15;

}  // namespace

RaceWatch::RaceWatch(long long frames)
    : room_(static_cast<std::size_t>(std::clamp<long long>(frames + 1, 1, static_cast<long long>(kMaxSamples)))) {}

void RaceWatch::Watch(const simhost::Sim &sim) {
  const long long frame = sim.world.FrameNumber();
  std::vector<Watched> live;
  live.reserve(watched_.size() + 1);
  for (const simhost::Vessel *v : sim.world.Vessels()) {
    auto it = byHandle_.find(v->handle);
    if (it == byHandle_.end()) {
      const std::array<simhost::Display, 2> *displays = sim.displays.DisplaysOf(v->handle);
      if (!displays || (!(*displays)[0].mfd && !(*displays)[1].mfd)) continue;
      Track track;
      track.name = v->name;
      track.bodyRadius = v->body ? v->body->radius : 0.0;
      track.samples.reserve(std::min(room_, kFirstRoom));
      track.next = frame;
      it = byHandle_.emplace(v->handle, tracks_.size()).first;
      tracks_.push_back(std::move(track));
    }
    live.push_back({v->handle, v, it->second});
  }
  watched_ = std::move(live);
}

void RaceWatch::Record(const simhost::Sim &sim) {
  if (sim.displays.Openings() != openings_) {
    openings_ = sim.displays.Openings();
    retirements_ = sim.world.Retirements();
    Watch(sim);
  } else if (sim.world.Retirements() != retirements_) {
    // Some vessel left: the addresses of the others still hold, the departed ones are dropped.
    retirements_ = sim.world.Retirements();
    std::erase_if(watched_, [&](const Watched &w) { return sim.world.Find(w.handle) == nullptr; });
  }
  const long long frame = sim.world.FrameNumber();
  for (const Watched &w : watched_) {
    Track &track = tracks_[w.track];
    if (frame < track.next) continue;
    if (track.samples.size() == kMaxSamples) {
      // Full: every second sample stays, and samples come half as often.
      std::size_t kept = 0;
      for (std::size_t i = 0; i < track.samples.size(); i += 2) track.samples[kept++] = track.samples[i];
      track.samples.resize(kept);
      track.stride *= 2;
    }
    const simhost::Vessel &v = *w.vessel;
    track.samples.push_back({sim.world.SimTime(), v.lon, v.lat, v.alt, v.airspeed});
    track.next = frame + track.stride;
  }
}

void RaceWatch::TakeInstruments(simhost::Sim &sim) {
  simhost::InstrumentLines lines;
  for (const simhost::Vessel *v : sim.world.Vessels()) {
    auto it = byHandle_.find(v->handle);
    if (it == byHandle_.end()) continue;
    Track &track = tracks_[it->second];
    const std::array<simhost::Display, 2> *displays = sim.displays.DisplaysOf(v->handle);
    if (!displays) continue;
    for (const simhost::Display &d : *displays) {
      if (!d.mfd) continue;
      simhost::ScenarioWriter writer;
      {
        simhost::World::ModuleCallScope scope(sim.world);
        d.mfd->WriteStatus(writer.Handle());
      }
      simhost::ReadInstrumentLines(writer.text, lines);
      if (lines.tracks.empty()) continue;  // another mode's display
      track.status = lines.status.value_or(-1);
      track.nextCheckpoint = lines.nextCheckpoint.value_or(-1);
      track.raceTime = lines.met.value_or(0.0);
      // The course the instrument shows, read back as it would read its own line.
      const vtools::SavedTrackRead read = vtools::ReadSavedTrack(lines.tracks.back().value, vtools::IsReadableTrack);
      if (read.verdict == vtools::SavedTrackRead::Verdict::Loads) track.trackPath = read.path;
      break;
    }
  }
}

bool RaceWatch::AnyRaceRan() const {
  return std::any_of(tracks_.begin(), tracks_.end(),
                     [](const Track &t) { return t.status == 1 || (std::isfinite(t.raceTime) && t.raceTime > 0.0); });
}

const RaceWatch::Track *RaceWatch::Find(const std::string &name) const {
  // The last vessel of that name: a vessel made again under an old name races anew.
  for (auto it = tracks_.rbegin(); it != tracks_.rend(); ++it)
    if (it->name == name) return &*it;
  return nullptr;
}

std::vector<std::string> RaceWatch::Summary(const std::vector<std::string> &logsWritten, const std::string &root,
                                            const vtools::ReadCourses &courses) const {
  // Each racer's last race of the run.
  std::map<std::string, vtools::RaceLogData> last;
  for (const std::string &path : logsWritten) {
    vtools::RaceLogData log = vtools::ReadRaceLog(path);
    if (!log.header) continue;
    auto it = last.find(log.vessel);
    if (it == last.end() || log.startTime >= it->second.startTime) last[log.vessel] = std::move(log);
  }
  std::vector<std::string> lines;
  char text[512];
  for (const auto &[vessel, log] : last) {
    std::string line = vessel + " (" + log.track + "): ";
    if (log.complete) {
      std::snprintf(text, sizeof text, "finished in %.2f s, average %.1f km/h", log.duration, log.average);
      lines.push_back(line + text);
      continue;
    }
    const Track *track = Find(vessel);
    // The course it raced: the instrument's track when it still shows one, else the log's file.
    std::string course = track && !track->trackPath.empty() ? track->trackPath : "checkpoints/" + log.track;
    if (fs::path(course).is_relative()) course = (fs::path(root) / course).string();
    simhost::Result<std::vector<vtools::CourseGate>> read = courses.Read(course);
    const bool loaded = read.ok();
    const std::vector<vtools::CourseGate> gates = loaded ? std::move(*read) : std::vector<vtools::CourseGate>{};
    const int count = static_cast<int>(gates.size());
    const bool racing = track && track->status == 1 && track->nextCheckpoint >= 0;
    const int next = racing ? track->nextCheckpoint : static_cast<int>(log.passes.size());
    if (!loaded || next < 0 || next >= count) {
      std::snprintf(text, sizeof text, "stopped with %zu checkpoints passed (course %s not readable)",
                    log.passes.size(), course.c_str());
      lines.push_back(line + text);
      continue;
    }
    const vtools::CourseGate &c = gates[static_cast<std::size_t>(next)];
    std::snprintf(text, sizeof text, "stopped before checkpoint %d of %d, \"%s\" (%d passed%s)", next + 1, count,
                  c.name.c_str(), next, racing ? "" : ", race stopped");
    line += text;
    // The closest approach after the last pass (or the race start) that the stand-in saw.
    const double after = log.passes.empty() ? log.startTime : log.passes.back().simTime;
    const Sample *closest = nullptr;
    double best = 0.0;
    if (track)
      for (const Sample &s : track->samples) {
        if (s.t < after) continue;
        const double d = vtools::DistanceToGate(c, s.lon, s.lat, track->bodyRadius);
        if (!closest || d < best) {
          closest = &s;
          best = d;
        }
      }
    if (!closest) {
      lines.push_back(line + "; its flight was not seen after the last pass");
      continue;
    }
    std::snprintf(text, sizeof text,
                  ": closest %s along the surface at %.2f s; failed there: ", vtools::Metres(best).c_str(), closest->t);
    lines.push_back(line + text + vtools::FailedPassTests(c, best, closest->alt, closest->airspeed));
  }
  return lines;
}

}  // namespace vsim
