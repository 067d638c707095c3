/*
 * Gives tests a private working folder and a simulator world of their own. ScratchDir changes the
 * folder of the whole process and puts it back when destroyed, so nested ones must end in reverse
 * order. WorldTest resets the one shared Sim before a test and shuts it down after it.
 */
#include "tests/support/test_world.h"

#include <fstream>
#include <numbers>
#include <random>
#include <sstream>

namespace vtest {
namespace {

constexpr double kRad = std::numbers::pi / 180.0;

}  // namespace

ScratchDir::ScratchDir() {
  std::random_device rd;
  const auto base = std::filesystem::temp_directory_path();
  for (;;) {
    path_ = base / ("vantrel-test-" + std::to_string(rd()));
    // False means that the name is already taken, so another is drawn; other failures throw and
    // leave the loop.
    if (std::filesystem::create_directory(path_)) break;
  }
  previous_ = std::filesystem::current_path();
  std::filesystem::current_path(path_);
}

ScratchDir::~ScratchDir() {
  std::error_code ec;
  // The folder is left before it is removed, and errors are swallowed because a destructor must
  // not throw.
  std::filesystem::current_path(previous_, ec);
  std::filesystem::remove_all(path_, ec);
}

std::filesystem::path ScratchDir::Write(const std::string &relative, const std::string &content) const {
  const auto p = path_ / relative;
  std::filesystem::create_directories(p.parent_path());
  // The temporary stream closes at the end of this statement, so the content is written before the
  // path is returned.
  std::ofstream(p, std::ios::binary) << content;
  return p;
}

std::string ScratchDir::Read(const std::string &relative) const { return ReadFile(path_ / relative); }

std::string ReadFile(const std::filesystem::path &path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void PrepareRaceLogs() {
  simhost::Sim::Get().world.SetLocalClock(kLogClock);
  std::filesystem::create_directories("checkpoints/logs");
}

simhost::Options StepOptions(double step) {
  simhost::Options o;
  o.step = step;
  return o;
}

void WorldTest::SetUp() { sim().Reset(WorldOptions()); }

void WorldTest::TearDown() { sim().Shutdown(); }

OBJHANDLE WorldTest::Landed(const std::string &name, double lonDeg, double latDeg, const std::string &cls,
                            const std::string &body) {
  return sim().CreateVessel(simhost::LandedVessel(name, lonDeg, latDeg, cls, body));
}

OBJHANDLE WorldTest::Flying(const std::string &name, double lonDeg, double latDeg, double alt, double airspeed,
                            double headingDeg, const std::string &body) {
  return sim().CreateVessel(
      simhost::FlyingVessel(name, lonDeg, latDeg, alt, airspeed, headingDeg, "DeltaGlider", body));
}

void WorldTest::Move(OBJHANDLE h, double lonDeg, double latDeg, double alt, double airspeed, double headingDeg) {
  // A handle that finds no vessel is ignored. Place takes the heading before the airspeed, the
  // reverse of Move.
  if (simhost::Vessel *v = sim().world.Find(h))
    sim().world.Place(*v, lonDeg * kRad, latDeg * kRad, alt, headingDeg * kRad, airspeed);
}

}  // namespace vtest
