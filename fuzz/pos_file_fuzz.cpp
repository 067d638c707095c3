// Any bytes as a recorder's trajectory file. A refused file names a line of itself; an accepted
// one plays back everywhere, before, between and past its samples, at places on the body that
// are finite (however large its numbers), longitudes in (-pi, pi] and latitudes no farther than
// a pole.
#include <cmath>
#include <memory>
#include <numbers>

#include "fuzz_support.h"
#include "simhost/catalogue.h"
#include "simhost/flight_recording.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  const std::string_view text = vfuzz::AsText(data, size);
  simhost::Result<simhost::FlightRecording> rec = simhost::ParsePosFile(text, "fuzz.pos");
  if (!rec) {
    const simhost::Problem &problem = rec.problem();
    FUZZ_CHECK(!problem.message.empty(), "a refusal without a reason");
    FUZZ_CHECK(problem.line >= 0 && static_cast<std::size_t>(problem.line) <= size, "a refusal beyond the file");
    return 0;
  }
  FUZZ_CHECK(!rec->samples.empty(), "an accepted recording without samples");
  FUZZ_CHECK(rec->refs.size() == rec->refLines.size(), "a reference without its line");
  const auto shared = std::make_shared<const simhost::FlightRecording>(std::move(*rec));
  std::vector<simhost::BodySpec> bodies(shared->refs.size(), *simhost::FindStockBody("Earth"));
  simhost::RecordedFlight flight(shared, bodies, 0.0, 55000.0);
  const double first = shared->samples.front().t, last = shared->samples.back().t;
  const double span = std::isfinite(last - first) ? last - first : 0.0;
  for (int k = -2; k <= 40; ++k) {
    const double t = first + span * k / 32.0;
    std::size_t ref = 99;
    const simhost::SurfaceFix f = flight.At(t, ref);
    FUZZ_CHECK(ref < shared->refs.size(), "a place over a body the recording does not name");
    FUZZ_CHECK(std::isfinite(f.lon) && std::isfinite(f.lat) && std::isfinite(f.alt) && std::isfinite(f.airspeed) &&
                   std::isfinite(f.heading) && std::isfinite(f.verticalSpeed),
               "a place that is not finite at t=" + std::to_string(t));
    FUZZ_CHECK(f.lon > -std::numbers::pi - 1e-12 && f.lon <= std::numbers::pi + 1e-12, "longitude out of range");
    FUZZ_CHECK(std::abs(f.lat) <= std::numbers::pi / 2, "latitude beyond a pole");
  }
  return 0;
}
