// Scenario files as the stand-in reads and writes them: the parsed model, the reader with its
// checks (a bad file is refused before anything of the world changes) and the writer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "simhost/flight_recording.h"
#include "simhost/orbit.h"
#include "simhost/pilots.h"
#include "simhost/result.h"
#include "simhost/scenario_world.h"
#include "simhost/ship_items.h"
#include "simhost/text.h"
#include "simhost/vessel.h"

namespace simhost {

class ScenarioPlayer;
class Sim;

// A ship block, or a CREATE event's vessel.
struct ShipEntry {
  // What the world is given, angles in radians; an orbiting ship's state holds at time 0, with
  // its orbit worked out once while reading.
  VesselInit vessel;
  int line = 0;

  // What else the block gave, as the simulator writes it.
  ShipItems items;
  std::shared_ptr<const FlightRecording> recording;  // FLIGHTDATA with its recording found
  std::vector<const Body *> recordingBodies;         // the recording's references
  double recordingOffset = 0.0;                      // recording time at simulation time 0 [s]
};

// A BEGIN_MFD block. The instance reads its own lines from firstLine on, in Scenario::lines. A
// mode the host cannot run (the simulator's own TYPE, a plug-in that is not loaded, a display
// beyond Left and Right) keeps its lines for the save.
struct DisplayBlock {
  int side = MFD_LEFT;
  int number = 0;      // 3, 4, ... for the further displays; 0 for Left and Right
  std::string vessel;  // empty: the focus vessel's display
  std::string type = "User";
  bool runnable = true;  // a loaded plug-in's mode
  std::vector<std::string> keptLines;
  std::string mode;
  std::size_t firstLine = 0;  // the raw line after MODE
  std::size_t endLine = 0;    // the raw line END_MFD
  int line = 0;
};

struct FlightPlanSection {
  std::string vessel;
  double start = 0.0;  // simulation time at which the vessel sets off [s]
  std::vector<Waypoint> waypoints;
  int line = 0;
};

struct ReplaySection {
  std::string vessel;
  std::string file;                                          // the path that opened, as written back by a save
  double offset = 0.0;                                       // recording time at simulation time 0 [s]
  std::shared_ptr<const std::vector<ReplaySample>> samples;  // CSV rows; shared by replays of one file
  std::shared_ptr<const FlightRecording> recording;          // a .pos file instead, shared likewise
  std::vector<const Body *> recordingBodies;
  int line = 0;
};

// BEGIN_ENVIRONMENT: the date drives time; the playback folder names the recorded flights.
struct Environment {
  bool present = false;
  std::string system = "Sol";
  std::optional<double> mjd;  // the date at simulation time 0; none: the default date
  // A Date line that gives no date (a script may set it): flown at the default date and written
  // back as it came, in its place among otherLines.
  bool dateUnread = false;
  std::string playback;                 // Flights/<playback>/; empty: the file's base name
  std::vector<std::string> otherLines;  // Script, Help, Context, ...: written back
};

// A section the stand-in does not act on (HYPERDESC, CAMERA, HUD, PANEL, VC, ExtMFD, ...), or
// a plug-in's block (BEGIN_<plug-in> ... END), written back as it came. The first block of a
// loaded plug-in's name is that plug-in's: handed to its opcLoadState at the start, and written
// by its opcSaveState instead when it has one.
struct KeptSection {
  std::vector<std::string> lines;  // from its BEGIN line to its end line
  bool beforeShips = true;
  std::string plugin;        // a plug-in block's name, as written after BEGIN_; empty: not a block
  bool first = false;        // the first block of that name in the file
  std::size_t bodyLine = 0;  // a block's own lines: from this raw line of Scenario::lines
  std::size_t endLine = 0;   // to the one before this, its END
};

// A BEGIN_GHOST section: a recorded race flown again as a vessel of its own beside the racer.
struct GhostSection {
  std::string name;                     // the ghost vessel's
  std::string log;                      // the race log as written, below the root
  std::string racer;                    // the ship whose race timer it keeps step with
  std::shared_ptr<const GhostRun> run;  // the log read back, once for every ghost of it
  int line = 0;
};

enum class EventVerb { Open, Close, Key, Input, Button, Set, Focus, Delete, Create, Render, Save, Quit };
enum class SetItem { Pos, Alt, Airspeed, Heading, Mass };

// Many events make a scenario: each carries what its verb needs, the vessel of a CREATE apart.
struct ScenarioEvent {
  double time = 0.0;  // [s]
  EventVerb verb = EventVerb::Quit;
  std::string vessel;
  int side = MFD_LEFT;
  std::string text;  // OPEN: mode; INPUT: text; RENDER: label; SAVE: path
  DWORD key = 0;
  int button = 0;
  bool release = false;
  SetItem item = SetItem::Pos;
  double value = 0.0;                         // SET: the value; POS: longitude [deg]
  double value2 = 0.0;                        // SET POS: latitude [deg]
  std::shared_ptr<const VesselInit> created;  // CREATE: the vessel
  std::string_view source;                    // the line after its time, in Scenario::text
  int line = 0;
};

struct Scenario {
  std::string file;
  // The file's text, held once (shared: a copy of the scenario keeps its lines valid), and its
  // raw lines as views into it, a carriage return before each line feed dropped: the instances
  // read their blocks from them.
  std::shared_ptr<const std::string> text;
  std::vector<std::string_view> lines;
  std::vector<std::string> description;
  Environment environment;
  std::vector<KeptSection> kept;
  std::string focus;  // empty: the first ship
  std::vector<ShipEntry> ships;
  std::vector<DisplayBlock> displays;
  std::vector<FlightPlanSection> flightPlans;
  std::vector<ReplaySection> replays;
  std::vector<GhostSection> ghosts;
  std::vector<ScenarioEvent> events;  // in file order
  std::vector<Problem> warnings;
  std::vector<Problem> notes;  // what was kept without being acted on, for verbose output
};

// Ships docked or attached together, as groups: each ship's group is the index of its first ship
// in the file. `partner` gives the index of the ship a link of ship `self` names; none for a name
// that leads to no ship that counts.
using DockPartner = std::function<std::optional<std::size_t>(std::size_t self, const std::string &name)>;
std::vector<std::size_t> DockedGroups(const std::vector<ShipEntry> &ships, const DockPartner &partner);

// Parses and checks a whole scenario; bodies and MFD modes are checked against the world, which
// is not changed. Replay files are read here too: relative paths are tried from the working
// folder, then from the scenario's folder.
Result<Scenario> ParseScenario(std::string_view text, const std::string &file, const ScenarioWorld &world);
Result<Scenario> ReadScenario(const std::string &path, const ScenarioWorld &world);

// Recorded flights: CSV t,lon,lat,alt,airspeed,heading with an optional header line.
Result<std::vector<ReplaySample>> ParseReplayCsv(std::string_view text, const std::string &file);

// Key names of KEY events: a letter, a digit, LBRACKET or [, RBRACKET or ], or a code 0x...
std::optional<DWORD> KeyCode(std::string_view name);

// The world as a scenario that continues the run from this moment: ships with their state, the
// focus, every open display with its instance's lines, and, from the player, what is still to
// come (pilots' remaining plans and events, with times counted from now). A number the reader
// would refuse (one not finite, a state beyond its bounds) is named in `unreadable`; the writers
// below then write nothing, as they do for a text beyond the cap of a scenario file.
std::string ScenarioText(Sim &sim, const ScenarioPlayer *player, std::string *unreadable = nullptr);
Result<> WriteScenarioFile(Sim &sim, const ScenarioPlayer *player, const std::string &path);
// The same into file, which messages call name; a text longer than cap bytes is refused.
Result<> WriteScenarioFileAs(Sim &sim, const ScenarioPlayer *player, const std::string &file, const std::string &name,
                             std::uintmax_t cap);

}  // namespace simhost
