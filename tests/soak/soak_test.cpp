// The soak test: a long session in which racers load tracks, start, stop, finish and are deleted
// while hundreds of other vessels come and go. Afterwards no file is left open, every log is a
// run of whole fragments, every finished race's log holds that whole race, and (in the
// sanitizer build) nothing leaked.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <numbers>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "plugin/log/race_log.h"
#include "plugin/mfd/vantrel_mfd.h"
#include "plugin/race/registry.h"
#include "tests/support/test_world.h"

#if defined(__SANITIZE_ADDRESS__)
#define VANTREL_LEAK_CHECK 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VANTREL_LEAK_CHECK 1
#endif
#endif
#ifdef VANTREL_LEAK_CHECK
#include <sanitizer/lsan_interface.h>
#endif

namespace {

namespace fs = std::filesystem;
using simhost::Sim;

// The session's length in frames: VANTREL_SOAK_FRAMES (the test presets set it), else 100,000.
long long Frames() {
  static const long long frames = [] {
    const char *text = std::getenv("VANTREL_SOAK_FRAMES");
    char *end = nullptr;
    const long long n = text ? std::strtoll(text, &end, 10) : 0;
    return n >= 1000 && end && *end == '\0' ? n : 100000LL;
  }();
  return frames;
}
constexpr int kRacers = 20;
constexpr int kOthers = 200;
constexpr double kRad = std::numbers::pi / 180.0;

struct Gate {
  std::string name;
  double lon, lat;  // [deg]
};

struct Course {
  std::string file;  // below checkpoints/
  std::vector<Gate> gates;
};

// Gates 800 m wide, 1300 to 1700 m high, below 250 m/s.
const std::vector<Course> &Courses() {
  static const std::vector<Course> courses = {
      {"habana.chkpt", {{"Start", -82.40, 23.00}, {"Morro", -82.35, 23.05}, {"Finish", -82.30, 23.10}}},
      {"sprint.chkpt", {{"Go", 10.0, 45.0}, {"Stop", 10.1, 45.0}}},
      {"solo.chkpt", {{"Only", 0.0, 0.0}}},
      {"tags.chkpt",
       {{"<Start>", 30.0, -10.0},
        {"Tom & \"Jerry\"", 30.05, -10.0},
        {"it's", 30.1, -10.0},
        {"</h2>", 30.1, -10.05},
        {"End", 30.15, -10.05}}},
  };
  return courses;
}

std::string TrackText(const Course &c) {
  std::string text = "CheckpointCount = " + std::to_string(c.gates.size()) + "\n";
  for (std::size_t i = 0; i < c.gates.size(); ++i) {
    const std::string k = "Checkpoint_" + std::to_string(i + 1) + "_";
    text += k + "Name = " + c.gates[i].name + "\n" + k + "Lon = " + std::to_string(c.gates[i].lon) + "\n" + k +
            "Lat = " + std::to_string(c.gates[i].lat) + "\n" + k + "Alt = 1500\n" + k + "AltThresh = 200\n" + k +
            "Radius = 800\n" + k + "MaxSpeed = 250\n";
  }
  return text;
}

std::size_t OpenFiles() {
  std::size_t n = 0;
  for ([[maybe_unused]] const auto &entry : fs::directory_iterator("/proc/self/fd")) ++n;
  return n;
}

constexpr std::size_t kNoMatch = std::string_view::npos;

// Matches a fragment's format at text[i...] and returns where the match ends (kNoMatch when it
// does not match): %f is a printf %f, %d a decimal, %s a text without '<' (an escaped name),
// shortest first. The texts of %s are appended to captures.
std::size_t Match(std::string_view text, std::size_t i, std::string_view format,
                  std::vector<std::string_view> &captures) {
  for (std::size_t f = 0; f < format.size(); ++f) {
    if (format[f] != '%') {
      if (i >= text.size() || text[i] != format[f]) return kNoMatch;
      ++i;
      continue;
    }
    const char kind = format[++f];
    if (kind == 's') {
      for (std::size_t j = i; j <= text.size(); ++j) {
        const std::size_t mark = captures.size();
        captures.push_back(text.substr(i, j - i));
        const std::size_t end = Match(text, j, format.substr(f + 1), captures);
        if (end != kNoMatch) return end;
        captures.resize(mark);
        if (j == text.size() || text[j] == '<') break;
      }
      return kNoMatch;
    }
    if (i < text.size() && text[i] == '-') ++i;
    if (kind == 'f' && (text.compare(i, 3, "nan") == 0 || text.compare(i, 3, "inf") == 0)) {
      i += 3;
      continue;
    }
    const std::size_t digits = i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
    if (i == digits) return kNoMatch;
    if (kind == 'f') {
      if (i >= text.size() || text[i] != '.') return kNoMatch;
      ++i;
      for (int d = 0; d < 6; ++d, ++i)
        if (i >= text.size() || text[i] < '0' || text[i] > '9') return kNoMatch;
    }
  }
  return i;
}

enum class Fragment { Title, Stamp, Started, AutoStart, Sample, TimerStarted, Passed, Complete };

struct Log {
  std::vector<Fragment> fragments;
  std::string track;                // from the title
  std::vector<std::string> passed;  // escaped names, in order
};

// Reads a log as its fragments; none when any part of it is not a whole fragment.
std::optional<Log> ReadLog(std::string_view text) {
  static const std::pair<Fragment, const char *> kFormats[] = {
      {Fragment::Title, "<center><b><h1>%s</h1></b></center>"},
      {Fragment::Stamp, "<center><b>%d-%d-%d %d-%d-%d</b></center>"},
      {Fragment::Started, "<p><h1><center><b>Race started: %f with %s (%s) </b></center></h1></p>"},
      {Fragment::AutoStart,
       "<p><b><h2><center>Race timer automatically started at %f with a 10 second penalty</center></h2></b></p>"},
      {Fragment::Sample,
       "<p><b>Simulation Time: %fs</b><br/>Mass     : %f kg<br/>Altitude : %f km<br/>Velocity : %f m/s<br/>"
       "Position : %f %f<br/>MET      : %f s</p>"},
      {Fragment::TimerStarted, "<p><b><h2><center>Timer started at %f seconds</center></h2></b></p>"},
      {Fragment::Passed, "<p><b><h2><center>%s passed at %f seconds</center></h2></b></p>"},
      {Fragment::Complete,
       "<p><b><h1><center>Race Complete</center></h1></b></p>Total Distance:  %f km <br/>"
       "Average vel   :  %f km/h <br/>Duration      :  %f s <br/>"},
  };
  Log log;
  std::size_t at = 0;
  while (at < text.size()) {
    bool matched = false;
    for (const auto &[kind, format] : kFormats) {
      std::vector<std::string_view> texts;
      const std::size_t end = Match(text, at, format, texts);
      if (end == kNoMatch) continue;
      if (kind == Fragment::Title) log.track = std::string(texts[0]);
      if (kind == Fragment::Passed) log.passed.emplace_back(texts[0]);
      log.fragments.push_back(kind);
      at = end;
      matched = true;
      break;
    }
    if (!matched) return std::nullopt;
  }
  return log;
}

// One racer as the test flies it.
struct Racer {
  OBJHANDLE handle = nullptr;
  int wait = 0;  // frames until its next action
  int statusBefore = -1;
};

class Soak {
 public:
  explicit Soak(const vtest::ScratchDir &dir) : dir_(dir), rng_(20240611) {}

  void Run() {
    for (const Course &c : Courses()) dir_.Write("checkpoints/" + c.file, TrackText(c));
    fs::create_directories(dir_.Path() / "checkpoints/logs");

    simhost::Options options;
    options.root = VANTREL_ROOT_DIR;  // markers get the real vessel module and class files
    sim().Reset(options);
    sim().modules.AddPlugin(simhost::PluginExports{"VantrelMFD", InitPlugin, ExitPlugin,
                                                   [](double, double, double) { RegistryPreStep(); }});
    for (int i = 0; i < kOthers; ++i) others_.push_back(NewOther());
    for (int i = 0; i < kRacers; ++i) racers_.push_back(NewRacer());

    const long long frames = Frames();
    for (long long frame = 0; frame < frames; ++frame) {
      // Half the session with a host that removes deleted vessels at once.
      if (frame == frames / 2) sim().world.SetDeletion(simhost::Deletion::Immediate);
      SetClock();
      if (frame % 3 == 0) ReplaceAnOther();
      for (Racer &r : racers_) Act(r);
      for (Racer &r : racers_) r.statusBefore = Race(r) ? Race(r)->status : -1;
      sim().StepFrame();
      // Within a frame only the engine changes a race: a finish makes it idle and finished, an
      // idle racer in the start gate starts it.
      for (Racer &r : racers_) {
        const RaceState *race = Race(r);
        if (!race) continue;
        if (r.statusBefore == 1 && race->status == 0 && race->finished == 1) ++finishes_;
        if (r.statusBefore == 0 && race->status == 1) ++starts_;
      }
    }
  }

  int Finishes() const { return finishes_; }
  int Starts() const { return starts_; }
  int Loads() const { return loads_; }
  int RacersDeleted() const { return racersDeleted_; }

 private:
  static Sim &sim() { return Sim::Get(); }

  int Roll(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }
  double Uniform(double a, double b) { return std::uniform_real_distribution<double>(a, b)(rng_); }

  // The local clock follows simulated time, so log names are those of the session.
  void SetClock() {
    const auto s = static_cast<WORD>(static_cast<long long>(sim().world.SimTime()));
    sim().world.SetLocalClock(SYSTEMTIME{2006, 4, 2, 25, static_cast<WORD>(s / 3600), static_cast<WORD>(s / 60 % 60),
                                         static_cast<WORD>(s % 60), 0});
  }

  OBJHANDLE NewOther() {
    simhost::VesselInit init;
    init.name = "V-" + std::to_string(serial_++);
    init.className = Roll(4) == 0 ? "DeltaGlider" : "";
    init.lon = Uniform(-180.0, 180.0) * kRad;
    init.lat = Uniform(-80.0, 80.0) * kRad;
    init.landed = Roll(2) == 0;
    init.alt = 2000.0;
    init.airspeed = 150.0;
    return sim().CreateVessel(init);
  }

  void ReplaceAnOther() {
    const std::size_t i = static_cast<std::size_t>(Roll(static_cast<int>(others_.size())));
    sim().world.DeleteVessel(others_[i]);
    others_[i] = NewOther();
  }

  Racer NewRacer() {
    // Some racers carry markup in their names, which their logs must escape.
    const int n = serial_++;
    const std::string name = n % 5 == 0 ? "R<" + std::to_string(n) + ">&'co'" : "R-" + std::to_string(n);
    Racer r;
    r.handle = sim().CreateVessel(simhost::FlyingVessel(name, -82.4, 23.0, 1500.0, 120.0));
    sim().displays.OpenDisplay(r.handle, MFD_LEFT, "Vantrel MFD");
    if (Roll(3) == 0) sim().displays.OpenDisplay(r.handle, MFD_RIGHT, "Vantrel MFD");
    r.wait = Roll(50);
    return r;
  }

  static RaceState *Race(const Racer &r) {
    RacerView *view = FindRacerView(r.handle);
    return view && oapiIsVessel(r.handle) ? view->race.get() : nullptr;
  }

  // A race command, given on the race page as a pilot would: back to it first.
  void Command(const Racer &r, DWORD key) {
    for (int i = 0; i < 3 && FindRacerView(r.handle)->page != 0; ++i)
      sim().displays.SendKey(r.handle, MFD_LEFT, OAPI_KEY_P);
    ASSERT_TRUE(sim().displays.SendKey(r.handle, MFD_LEFT, key));
  }

  void LoadAny(const Racer &r) {
    Command(r, OAPI_KEY_L);
    const std::string &file = Courses()[static_cast<std::size_t>(Roll(static_cast<int>(Courses().size())))].file;
    sim().displays.EnterInput(Roll(2) ? file : file.substr(0, file.size() - 6));
    ASSERT_FALSE(sim().displays.PendingInput().has_value()) << file << " did not load";
    ++loads_;
  }

  // Into the checkpoint's space, or (now and then) just outside its altitude band.
  void FlyInto(const Racer &r, const Checkpoint &c) {
    simhost::Vessel *v = sim().world.Find(r.handle);
    const double alt = Roll(10) == 0 ? 2500.0 : 1500.0 + Uniform(-150.0, 150.0);
    sim().world.Place(*v, c.longitude * kRad, c.latitude * kRad, alt, Uniform(0.0, 6.28), Uniform(80.0, 240.0));
  }

  void Act(Racer &r) {
    if (r.wait-- > 0) return;
    r.wait = 10 + Roll(100);
    RaceState *race = Race(r);
    if (!race) return;  // deleted, gone at the end of this frame
    const int dice = Roll(100);
    if (dice < 2) {
      // A racer leaves; another one takes its place.
      sim().world.DeleteVessel(r.handle);
      ++racersDeleted_;
      r = NewRacer();
      return;
    }
    if (dice < 5) sim().displays.SendKey(r.handle, MFD_LEFT, OAPI_KEY_P);  // another page, drawn at the next refresh
    if (race->checkpoints.empty() || dice < 8) return LoadAny(r);
    if (race->status == 1) {
      if (dice < 10) return Command(r, OAPI_KEY_S);  // stopped: everything cleared
      if (race->nextCheckpoint >= 0 && static_cast<std::size_t>(race->nextCheckpoint) < race->checkpoints.size())
        FlyInto(r, race->checkpoints[static_cast<std::size_t>(race->nextCheckpoint)]);
      return;
    }
    if (race->finished == 1 && dice < 40) return Command(r, OAPI_KEY_R);
    if (dice < 60 || race->finished == 1) {
      Command(r, OAPI_KEY_S);  // from a completed race too: the next finish pass completes it again
      if (race->status == 1) ++starts_;
      return;
    }
    FlyInto(r, race->checkpoints.front());  // an automatic start at the gate
  }

  const vtest::ScratchDir &dir_;
  std::mt19937 rng_;
  std::vector<OBJHANDLE> others_;
  std::vector<Racer> racers_;
  int serial_ = 0;
  int finishes_ = 0;
  int starts_ = 0;
  int loads_ = 0;
  int racersDeleted_ = 0;
};

// The escaped names of the course whose file a log is titled with.
std::vector<std::string> CourseNames(const std::string &title) {
  for (const Course &c : Courses()) {
    char escaped[kEscapedTextSize];
    if (EscapeHtml(c.file.c_str(), escaped, sizeof escaped) != title) continue;
    std::vector<std::string> names;
    for (const Gate &g : c.gates) names.emplace_back(EscapeHtml(g.name.c_str(), escaped, sizeof escaped));
    return names;
  }
  return {};
}

TEST(Soak, ManyRacersAndVesselsComingAndGoing) {
  vtest::ScratchDir dir;
  const std::size_t filesBefore = OpenFiles();
  Soak soak(dir);
  soak.Run();
  Sim::Get().Shutdown();  // the plug-in's exit frees every record and closes its log
  EXPECT_EQ(OpenFiles(), filesBefore);

  int complete = 0, logs = 0;
  for (const auto &entry : fs::directory_iterator(dir.Path() / "checkpoints/logs")) {
    ++logs;
    const std::string text = vtest::ReadFile(entry.path());
    const std::optional<Log> log = ReadLog(text);
    ASSERT_TRUE(log.has_value()) << entry.path() << " is not a run of whole fragments:\n" << text;
    ASSERT_GE(log->fragments.size(), 3u) << entry.path();
    EXPECT_EQ(log->fragments[0], Fragment::Title);
    EXPECT_EQ(log->fragments[1], Fragment::Stamp);
    EXPECT_EQ(log->fragments[2], Fragment::Started);
    const auto done = std::count(log->fragments.begin(), log->fragments.end(), Fragment::Complete);
    if (done == 0) continue;
    ++complete;
    EXPECT_EQ(done, 1) << entry.path();
    EXPECT_EQ(log->fragments.back(), Fragment::Complete) << entry.path();
    // Every gate from where the race stood to the last before the finish, in order.
    const std::vector<std::string> names = CourseNames(log->track);
    ASSERT_FALSE(names.empty()) << "a log of an unknown track " << log->track;
    const std::size_t first = names.size() - 1 - log->passed.size();
    EXPECT_EQ(log->passed,
              std::vector<std::string>(names.begin() + static_cast<std::ptrdiff_t>(first), names.end() - 1))
        << entry.path();
  }
  EXPECT_EQ(complete, soak.Finishes());
  // The session is what it claims to be (counts per 100,000 frames).
  const double scale = static_cast<double>(Frames()) / 100000.0;
  EXPECT_GT(soak.Finishes(), 1000 * scale);
  EXPECT_GT(soak.Loads(), 500 * scale);
  EXPECT_GT(soak.RacersDeleted(), 50 * scale);
  EXPECT_EQ(logs, soak.Starts()) << "a log for every race started";
  std::printf("%lld frames: %d loads, %d starts, %d finishes, %d racers deleted, %d logs\n", Frames(), soak.Loads(),
              soak.Starts(), soak.Finishes(), soak.RacersDeleted(), logs);

#ifdef VANTREL_LEAK_CHECK
  EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0) << "leaks, listed above";
#endif
}

}  // namespace
