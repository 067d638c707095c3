// The simulator's own files in the stand-in. Reading and starting a scenario of N ships (landed
// on pads, orbiting by state vector and by elements, with class lines) against its floor (goal:
// within 2x at 1,000 and 10,000 ships). A recorded flight of 100,000 samples read and played back
// frame by frame (goal: over 1,000 times real time). And files of many lines that each name
// something (a recording's references, a scenario's events): the time must grow as the file
// does, O(N).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "bench/bench_report.h"
#include "bench/bench_world.h"
#include "bench/track_floor.h"
#include "simhost/flight_recording.h"
#include "simhost/scenario.h"
#include "simhost/scenario_player.h"
#include "simhost/sim.h"

namespace {

namespace fs = std::filesystem;

vbench::ScratchFolder &Scratch() {
  static vbench::ScratchFolder folder;
  return folder;
}

// One generated scenario per size, written once per run.
std::string ScenarioFile(int ships) {
  static std::map<int, std::string> files;
  std::string &path = files[ships];
  if (!path.empty()) return path;
  path = (Scratch().Path() / ("ships-" + std::to_string(ships) + ".scn")).string();
  std::ofstream out(path, std::ios::binary);
  out << "BEGIN_HYPERDESC\n<h1>" << ships << " ships</h1>\nEND_HYPERDESC\n"
      << "BEGIN_ENVIRONMENT\n  System Sol\n  Date MJD 55245.75\nEND_ENVIRONMENT\n"
      << "BEGIN_FOCUS\n  Ship S-0\nEND_FOCUS\nBEGIN_SHIPS\n";
  char line[256];
  for (int i = 0; i < ships; ++i) {
    out << "S-" << i << ":DeltaGlider\n";
    switch (i % 3) {
      case 0:
        out << "  STATUS Landed Earth\n  BASE Habana:" << 1 + i % 4 << "\n  HEADING " << i % 360 << "\n";
        break;
      case 1:
        std::snprintf(line, sizeof line, "  STATUS Orbiting Earth\n  RPOS %.3f %.3f %.3f\n  RVEL %.4f %.4f %.4f\n",
                      6.8e6 + i, 1000.0 * (i % 17), -2.0e5, 12.5, 7600.0 - i % 50, 300.0);
        out << line;
        break;
      default:
        std::snprintf(line, sizeof line, "  STATUS Orbiting Earth\n  ELEMENTS %.1f 0.001 51.6 %d 80 %d 55200\n",
                      6.778e6 + 10.0 * i, i % 360, (7 * i) % 360);
        out << line;
    }
    out << "  AROT 10.00 20.00 30.00\n  PRPLEVEL 0:0.75 1:0.5\n  GEAR 1 1.0\n  NOSECONE 0 0.0000\n  SKIN BLUE\n"
        << "END\n";
  }
  out << "END_SHIPS\nBEGIN_MFD Left\n  TYPE Orbit\n  REF Earth\nEND_MFD\n";
  return path;
}

// The floor of reading and starting a scenario, written apart from the stand-in: what any reader
// of these files must do to put their ships into a world. It reads the file whole, splits it into
// lines, finds the ships' section, and for every ship takes its name and class (refusing a name
// taken: a set of the names), compares each item's name, converts every number of the generic
// items (one exact division for a short decimal, from_chars for the rest) and keeps the class's
// own lines as views into the text. Then it puts the ship where its items say, in a record of the
// size of the world's vessel: on its pad by the pad's offset, or from its state vector (or its
// elements, carried to the scenario's date by solving Kepler's equation once) over the turning
// body: latitude, longitude, height, heading and speed over the ground.
class FloorScenario {
 public:
  struct Ship {
    std::string name, className;
    double lon = 0.0, lat = 0.0, alt = 0.0, heading = 0.0, airspeed = 0.0;
    double r[3] = {}, v[3] = {}, arot[3] = {}, levels[4] = {};
    double elements[7] = {};
    int pad = 0, kept = 0, firstKept = 0;
    bool landed = true, byElements = false;
  };
  // The world's vessel is no smaller than what the floor keeps of a ship.
  static_assert(sizeof(Ship) <= sizeof(simhost::Vessel));
  struct Record {
    Ship ship;
    char rest[sizeof(simhost::Vessel) - sizeof(Ship) + 1];
  };

  std::size_t Read(const std::string &path) {
    std::FILE *f = std::fopen(path.c_str(), "rb");
    if (!f) return 0;
    std::fseek(f, 0, SEEK_END);
    text_.resize(static_cast<std::size_t>(std::ftell(f)));
    std::fseek(f, 0, SEEK_SET);
    text_.resize(std::fread(text_.data(), 1, text_.size(), f));
    std::fclose(f);
    records_.clear();
    names_.clear();
    kept_.clear();
    bool inShips = false;
    Ship *ship = nullptr;
    for (std::size_t at = 0; at < text_.size();) {
      std::size_t end = text_.find('\n', at);
      if (end == std::string::npos) end = text_.size();
      std::string_view line(text_.data() + at, end - at);
      at = end + 1;
      while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
      while (!line.empty() && (line.back() == ' ' || line.back() == '\r')) line.remove_suffix(1);
      if (!inShips) {
        if (line == "BEGIN_SHIPS") {
          inShips = true;
          records_.reserve(text_.size() / 200);
          names_.reserve(text_.size() / 200);
        } else if (line.starts_with("Date MJD ")) {
          vbench::FloorDecimal(line.data() + 9, line.data() + line.size(), mjd_);
        }
        continue;
      }
      if (line == "END_SHIPS") break;
      if (!ship) {
        const std::size_t colon = line.find(':');
        if (colon == std::string_view::npos) continue;
        records_.emplace_back();
        ship = &records_.back().ship;
        ship->name.assign(line.substr(0, colon));
        ship->className.assign(line.substr(colon + 1));
        if (!names_.insert(ship->name).second) return 0;  // a name taken
        ship->firstKept = static_cast<int>(kept_.size());
        continue;
      }
      if (line == "END") {
        Place(*ship);
        ship = nullptr;
        continue;
      }
      Item(*ship, line);
    }
    return records_.size();
  }

 private:
  static constexpr double kEarthRadius = 6.37101e6;            // [m]
  static constexpr double kMu = 6.67259e-11 * 5.973698968e24;  // [m^3/s^2]
  static constexpr double kDay = 86164.10132;                  // sidereal [s]
  static constexpr double kObliquity = 0.4090928023;
  static constexpr double kRad = 0.017453292519943295;

  // The numbers after the item's name, up to n of them.
  static int Numbers(std::string_view rest, double *out, int n) {
    int got = 0;
    const char *p = rest.data(), *end = p + rest.size();
    while (got < n && p != end) {
      while (p != end && *p == ' ') ++p;
      const char *word = p;
      while (p != end && *p != ' ') ++p;
      if (p == word) break;
      // "0:0.75" (a tank and its level) counts the level.
      const char *colon = static_cast<const char *>(std::memchr(word, ':', static_cast<std::size_t>(p - word)));
      vbench::FloorDecimal(colon ? colon + 1 : word, p, out[got++]);
    }
    return got;
  }

  void Item(Ship &s, std::string_view line) {
    const std::size_t space = line.find(' ');
    const std::string_view item = line.substr(0, space),
                           rest = space == std::string_view::npos ? "" : line.substr(space + 1);
    if (item == "STATUS") {
      s.landed = rest.starts_with("Landed");
    } else if (item == "BASE") {
      const std::size_t colon = rest.find(':');
      double pad = 0.0;
      vbench::FloorDecimal(rest.data() + colon + 1, rest.data() + rest.size(), pad);
      s.pad = static_cast<int>(pad);
    } else if (item == "HEADING") {
      Numbers(rest, &s.heading, 1);
    } else if (item == "RPOS") {
      Numbers(rest, s.r, 3);
    } else if (item == "RVEL") {
      Numbers(rest, s.v, 3);
    } else if (item == "ELEMENTS") {
      s.byElements = Numbers(rest, s.elements, 7) == 7;
    } else if (item == "AROT") {
      Numbers(rest, s.arot, 3);
    } else if (item == "PRPLEVEL") {
      Numbers(rest, s.levels, 4);
    } else {
      kept_.push_back(line);  // the class's own line, for a save
      ++s.kept;
    }
  }

  // The ship's place in the world at the scenario's date.
  void Place(Ship &s) const {
    if (s.landed) {
      // Habana's pads, as offsets east and north of its centre [m].
      static constexpr double kPads[4][2] = {{60, 0}, {60, 120}, {-60, 60}, {-60, 180}};
      const double *offset = kPads[(s.pad - 1) & 3];
      s.lat = 23.0 * kRad + offset[1] / kEarthRadius;
      s.lon = -82.4 * kRad + offset[0] / (kEarthRadius * std::cos(s.lat));
      s.heading *= kRad;
      return;
    }
    if (s.byElements) {
      const double a = s.elements[0], e = s.elements[1], i = s.elements[2] * kRad, node = s.elements[3] * kRad;
      const double varpi = s.elements[4] * kRad, omega = varpi - node;
      const double n = std::sqrt(kMu / (a * a * a));
      double M = std::remainder(s.elements[5] * kRad - varpi + n * (mjd_ - s.elements[6]) * 86400.0, 2 * M_PI);
      double E = M;
      for (int k = 0; k < 8; ++k) E -= (E - e * std::sin(E) - M) / (1 - e * std::cos(E));
      const double r = a * (1 - e * std::cos(E)), k = std::sqrt(kMu * a) / r, root = std::sqrt(1 - e * e);
      const double xp = a * (std::cos(E) - e), yp = a * root * std::sin(E);
      const double vxp = -k * std::sin(E), vyp = k * root * std::cos(E);
      const double cO = std::cos(node), sO = std::sin(node), cw = std::cos(omega), sw = std::sin(omega);
      const double ci = std::cos(i), si = std::sin(i);
      const double P[3] = {cO * cw - sO * sw * ci, sO * cw + cO * sw * ci, sw * si};
      const double Q[3] = {-cO * sw - sO * cw * ci, -sO * sw + cO * cw * ci, cw * si};
      for (int j = 0; j < 3; ++j) {
        s.r[j] = P[j] * xp + Q[j] * yp;
        s.v[j] = P[j] * vxp + Q[j] * vyp;
      }
      std::swap(s.r[1], s.r[2]);
      std::swap(s.v[1], s.v[2]);
    }
    // Ecliptic (left-handed, y north) to the body's equator, then turned by its rotation.
    const double co = std::cos(kObliquity), so = std::sin(kObliquity);
    const double spin = std::remainder(2 * M_PI * (mjd_ - 51544.5) * 86400.0 / kDay, 2 * M_PI);
    const double cs = std::cos(spin), ss = std::sin(spin);
    const auto equatorial = [&](const double *x, double *out) {
      const double y = x[2] * co + x[1] * so, z = x[1] * co - x[2] * so;
      out[0] = x[0] * cs + y * ss;
      out[1] = y * cs - x[0] * ss;
      out[2] = z;
    };
    double r[3], v[3];
    equatorial(s.r, r);
    equatorial(s.v, v);
    const double w = 2 * M_PI / kDay;  // the ground moves under the ship
    v[0] += w * r[1];
    v[1] -= w * r[0];
    const double radius = std::sqrt(r[0] * r[0] + r[1] * r[1] + r[2] * r[2]);
    s.lon = std::atan2(r[1], r[0]);
    s.lat = std::asin(r[2] / radius);
    s.alt = radius - kEarthRadius;
    const double sl = std::sin(s.lon), cl = std::cos(s.lon), sb = std::sin(s.lat), cb = std::cos(s.lat);
    const double east = -sl * v[0] + cl * v[1], north = -sb * cl * v[0] - sb * sl * v[1] + cb * v[2];
    const double up = cb * cl * v[0] + cb * sl * v[1] + sb * v[2];
    s.heading = std::atan2(east, north);
    s.airspeed = std::sqrt(east * east + north * north + up * up);
  }

  std::string text_;
  double mjd_ = 51544.5;
  std::vector<Record> records_;
  std::unordered_set<std::string_view> names_;
  std::vector<std::string_view> kept_;  // the class lines of every ship, in order
};

// Reading, checking and starting: every vessel created where its items put it, the orbiting ones
// with their coasts, against the floor. The world is made afresh and torn down outside the timing.
void AddScenarios() {
  for (const int ships : {100, 1000, 10000}) {
    auto floor = std::make_shared<FloorScenario>();
    vbench::Figure f;
    f.family = "ships";
    f.unit = "ship";
    f.size = ships;
    f.goal = ships >= 1000 ? 2.0 : 0.0;
    f.floorDoes =
        "the file read, split and converted, each ship placed by the same math, in records of the vessel's size";
    f.rounds = ships >= 10000 ? 9 : 15;
    f.setUp = [ships, floor] { return floor->Read(ScenarioFile(ships)) == static_cast<std::size_t>(ships); };
    // The player, like the floor's records, outlives the timing: tearing a world down is no part
    // of reading and starting it.
    auto player = std::make_shared<std::unique_ptr<simhost::ScenarioPlayer>>();
    f.beforeRun = [] { simhost::Sim::Get().Reset(); };
    f.afterRun = [player] {
      player->reset();
      simhost::Sim::Get().Shutdown();
    };
    f.product = [ships, player] {
      simhost::Sim &sim = simhost::Sim::Get();
      const std::string path = ScenarioFile(ships);
      bool ok = false;
      const double t = vbench::Seconds([&] {
        simhost::Result<simhost::Scenario> scenario = simhost::ReadScenario(path, sim);
        if (!scenario) return;
        *player = std::make_unique<simhost::ScenarioPlayer>(sim, std::move(*scenario));
        (*player)->Start();
        ok = sim.world.Vessels().size() == static_cast<std::size_t>(ships);
      });
      return ok ? t : -1.0;
    };
    f.floor = [ships, floor] {
      const std::string path = ScenarioFile(ships);
      return vbench::Seconds([&] { benchmark::DoNotOptimize(floor->Read(path)); });
    };
    vbench::Add(f);
  }
}

// A flight east over Earth, sampled every 0.1 s, climbing and weaving: 100,000 samples.
std::string RecordingFolder(int samples) {
  const fs::path dir = Scratch().Path() / "Flights" / "long";
  if (fs::exists(dir / "LONG.pos")) return dir.string();
  fs::create_directories(dir);
  std::ofstream out(dir / "LONG.pos", std::ios::binary);
  out << "STARTMJD 55245.7500000\nREF Earth\nFRM EQUATORIAL\nCRD POLAR\n";
  char line[256];
  const double R = 6.37101e6;
  for (int i = 0; i < samples; ++i) {
    const double t = 0.1 * i;
    std::snprintf(line, sizeof line, "%.4f %.6f %.12f %.12f %.6f %.12g %.12g\n", t, R + 2000 + 500 * std::sin(t / 40),
                  -1.4 + 200.0 / R * t, 0.4 + 1e-4 * std::sin(t / 90), 500 / 40.0 * std::cos(t / 40), 200.0 / R,
                  1e-4 / 90 * std::cos(t / 90));
    out << line;
  }
  return dir.string();
}

double g_recorded = 0.0;  // seconds of recording played back

// Reading the recording and flying the whole of it at the command's 0.02 s step.
void BM_PlaybackRecording(benchmark::State &state) {
  RecordingFolder(static_cast<int>(state.range(0)));
  const fs::path scenario = Scratch().Path() / "long.scn";
  if (!fs::exists(scenario)) {
    std::ofstream(scenario) << "BEGIN_ENVIRONMENT\n  System Sol\n  Date MJD 55245.75\nEND_ENVIRONMENT\n"
                               "BEGIN_SHIPS\nLONG:DeltaGlider\n  STATUS Landed Earth\n  FLIGHTDATA\nEND\nEND_SHIPS\n";
  }
  simhost::Sim &sim = simhost::Sim::Get();
  for (auto _ : state) {
    state.PauseTiming();
    sim.Reset();
    state.ResumeTiming();
    simhost::Result<simhost::Scenario> s = simhost::ReadScenario(scenario.string(), sim);
    if (!s || !s->ships[0].recording) {
      state.SkipWithError("the recording did not load");
      break;
    }
    g_recorded = s->ships[0].recording->samples.back().t;
    simhost::ScenarioPlayer player(sim, std::move(*s));
    player.Start();
    const long long frames = static_cast<long long>(g_recorded / sim.world.Step());
    for (long long k = 0; k < frames; ++k) sim.StepFrame();
    benchmark::DoNotOptimize(sim.world.Vessels().front()->lon);
    state.PauseTiming();
    sim.Shutdown();
    state.ResumeTiming();
  }
  state.counters["rtf"] = benchmark::Counter(g_recorded, benchmark::Counter::kIsIterationInvariantRate);
}

BENCHMARK(BM_PlaybackRecording)->Arg(100000)->Unit(benchmark::kMillisecond);

// A recording that names N references, each once, then flies at the last.
void BM_ReadRecordingOfManyReferences(benchmark::State &state) {
  const int refs = static_cast<int>(state.range(0));
  std::string text = "FRM EQUATORIAL\nCRD POLAR\n";
  for (int k = 0; k < refs; ++k) text += "REF Body" + std::to_string(k) + "\n";
  text += "REF Earth\n0 6372000 -1.4 0.4 0 0 0\n";
  for (auto _ : state) {
    simhost::Result<simhost::FlightRecording> rec = simhost::ParsePosFile(text, "refs.pos");
    if (!rec) {
      state.SkipWithError(rec.problem().Text().c_str());
      break;
    }
    benchmark::DoNotOptimize(rec->refs.data());
  }
  state.SetComplexityN(refs);
}

// A scenario of N KEY events for one ship.
void BM_ReadScenarioOfManyEvents(benchmark::State &state) {
  const int events = static_cast<int>(state.range(0));
  std::string text = "BEGIN_SHIPS\nA\n  STATUS Landed Earth\nEND\nEND_SHIPS\nBEGIN_EVENTS\n";
  for (int k = 0; k < events; ++k) text += "  5 KEY A Left P\n";
  text += "END_EVENTS\n";
  simhost::Sim &sim = simhost::Sim::Get();
  sim.Reset();
  for (auto _ : state) {
    simhost::Result<simhost::Scenario> s = simhost::ParseScenario(text, "events.scn", sim);
    if (!s) {
      state.SkipWithError(s.problem().Text().c_str());
      break;
    }
    benchmark::DoNotOptimize(s->events.data());
  }
  sim.Shutdown();
  state.SetComplexityN(events);
}

BENCHMARK(BM_ReadRecordingOfManyReferences)
    ->Arg(25000)
    ->Arg(100000)
    ->Arg(200000)
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadScenarioOfManyEvents)
    ->Arg(100000)
    ->Arg(1000000)
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char **argv) {
  Scratch();
  AddScenarios();
  return vbench::Main(argc, argv, [](const vbench::SummaryReporter &r) {
    const double t = r.Time("BM_PlaybackRecording", 100000);
    if (t > 0.0)
      std::printf("\nplayback of 100,000 samples (%.0f s recorded), read and flown: %.0f times real time\n", g_recorded,
                  g_recorded / (t * 1e-9));
  });
}
