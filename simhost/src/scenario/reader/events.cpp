// BEGIN_EVENTS: one timed event a line.
#include "reader.h"
#include "simhost/scenario_paths.h"
#include "simhost/units.h"

namespace simhost::scenario_reader {
namespace {

// The VESSEL SIDE that display events begin with.
void VesselAndSide(Words &w, ScenarioEvent &e) {
  // Whether the vessel exists is not checked here, since an earlier event may create or delete it;
  // ScenarioPlayer::Apply looks the name up when the event is due.
  e.vessel = w.Need("vessel name");
  e.side = SideFrom(w);
}

}  // namespace

void Reader::Events() {
  const std::size_t open = i_;
  while (const std::optional<std::string_view> line = SectionView("END_EVENTS", open, "BEGIN_EVENTS")) {
    const int n = Number(i_);
    try {
      // Events stay in file order, whatever their times; ScenarioPlayer sorts indices to them and
      // applies those due in one frame in file order.
      out_.events.push_back(Event(*line, n));
    } catch (Failure &f) {
      if (f.line == 0) f.line = n;
      throw;
    }
  }
}

ScenarioEvent Reader::Event(std::string_view line, int n) {
  Words w(line, n);
  ScenarioEvent e;
  e.line = n;
  e.time = w.Number("event time");
  if (e.time < 0.0) throw Failure{n, "event time must not be negative"};
  // Taken after the time and before the verb is read, so it holds the event without its time.
  // WriteEvents puts the time left in front: "100 QUIT" saved at t=40 becomes "60 QUIT".
  e.source = w.RestView();
  const std::string verb = w.Need("event");
  if (EqualsNoCase(verb, "OPEN")) {
    e.verb = EventVerb::Open;
    VesselAndSide(w, e);
    e.text = w.Rest();
    if (e.text.empty()) throw Failure{n, "missing mode name"};
    // An unknown mode fails the reading here; a known one can still fail to open when the event is
    // due, which only gives a warning.
    if (!world_.HasMode(e.text)) throw Failure{n, UnknownMode(e.text)};
    return e;
  }
  if (EqualsNoCase(verb, "CLOSE")) {
    e.verb = EventVerb::Close;
    VesselAndSide(w, e);
  } else if (EqualsNoCase(verb, "KEY")) {
    e.verb = EventVerb::Key;
    VesselAndSide(w, e);
    const std::string key = w.Need("key");
    const std::optional<DWORD> code = KeyCode(key);
    if (!code) throw Failure{n, "unknown key " + Quote(key) + " (a letter, a digit, LBRACKET, RBRACKET or 0x..)"};
    e.key = *code;
  } else if (EqualsNoCase(verb, "INPUT")) {
    e.verb = EventVerb::Input;
    e.text = w.Rest();
    return e;
  } else if (EqualsNoCase(verb, "BUTTON")) {
    e.verb = EventVerb::Button;
    VesselAndSide(w, e);
    const std::string number = w.Need("button number");
    const std::optional<int> button = ParseInt(number);
    if (!button) throw Failure{n, "button number is not an integer: " + Quote(number)};
    e.button = *button;
    // Without the flag the event is a press; ScenarioPlayer::Apply sends the button-up code only
    // when release is set.
    if (std::optional<std::string> flag = w.Next()) {
      if (!EqualsNoCase(*flag, "RELEASE")) throw Failure{n, "unexpected " + Quote(*flag) + " (RELEASE?)"};
      e.release = true;
    }
  } else if (EqualsNoCase(verb, "SET")) {
    e.verb = EventVerb::Set;
    SetEvent(w, e, n);
  } else if (EqualsNoCase(verb, "FOCUS")) {
    e.verb = EventVerb::Focus;
    e.vessel = w.Need("vessel name");
  } else if (EqualsNoCase(verb, "DELETE")) {
    e.verb = EventVerb::Delete;
    e.vessel = w.Need("vessel name");
  } else if (EqualsNoCase(verb, "CREATE")) {
    e.verb = EventVerb::Create;
    Create(w, e, n);
  } else if (EqualsNoCase(verb, "RENDER")) {
    e.verb = EventVerb::Render;
    e.text = w.Rest();
    if (!SafeFileName(e.text)) throw Failure{n, "a render label must be a plain file name: " + Quote(e.text)};
    return e;
  } else if (EqualsNoCase(verb, "SAVE")) {
    e.verb = EventVerb::Save;
    e.text = w.Rest();
    if (e.text.empty()) throw Failure{n, "missing scenario file name"};
    // The first of two checks: TakeOutputs resolves the path again when the save is due.
    if (std::optional<std::string> problem = ScenarioPathProblem(e.text))
      throw Failure{n, "SAVE " + Quote(e.text) + ": " + *problem};
    return e;
  } else if (EqualsNoCase(verb, "QUIT")) {
    e.verb = EventVerb::Quit;
  } else {
    throw Failure{n, "unknown event " + Quote(verb) +
                         " (OPEN, CLOSE, KEY, INPUT, BUTTON, SET, FOCUS, DELETE, CREATE, RENDER, SAVE, QUIT)"};
  }
  // OPEN, INPUT, RENDER and SAVE took the rest of the line as their text and have returned; the
  // other verbs come here to have the line's end checked.
  w.End(verb);
  return e;
}

// SET VESSEL POS|ALT|AIRSPEED|HEADING|MASS VALUE...
void Reader::SetEvent(Words &w, ScenarioEvent &e, int n) {
  // Values stay in the units of the file: ApplySet turns degrees into radians when the event is
  // due, while Create converts as it reads.
  e.vessel = w.Need("vessel name");
  const std::string item = w.Need("item (POS, ALT, AIRSPEED, HEADING or MASS)");
  if (EqualsNoCase(item, "POS")) {
    e.item = SetItem::Pos;
    e.value = w.Number("longitude");
    e.value2 = Latitude(w);
  } else if (EqualsNoCase(item, "ALT")) {
    e.item = SetItem::Alt;
    e.value = w.Number("altitude");
  } else if (EqualsNoCase(item, "AIRSPEED")) {
    e.item = SetItem::Airspeed;
    e.value = w.Number("airspeed");
    if (e.value < 0.0) throw Failure{n, "airspeed must not be negative"};
  } else if (EqualsNoCase(item, "HEADING")) {
    e.item = SetItem::Heading;
    e.value = w.Number("heading");
  } else if (EqualsNoCase(item, "MASS")) {
    e.item = SetItem::Mass;
    e.value = w.Number("mass");
    if (e.value <= 0.0) throw Failure{n, "mass must be positive"};
  } else {
    throw Failure{n, "unknown SET item " + Quote(item) + " (POS, ALT, AIRSPEED, HEADING or MASS)"};
  }
}

// CREATE NAME[:CLASS] Landed|Flying BODY LON LAT [HEADING [ALT [AIRSPEED]]]
void Reader::Create(Words &w, ScenarioEvent &e, int n) {
  const std::string id = w.Need("NAME:CLASS");
  const std::size_t colon = id.find(':');
  auto created = std::make_shared<VesselInit>();
  VesselInit &v = *created;
  // With no colon, substr(0, npos) takes the whole word and the class keeps its default. "A:B"
  // gives name A and class B; only the first colon splits.
  v.name = id.substr(0, colon);
  if (colon != std::string::npos) v.className = id.substr(colon + 1);
  if (v.name.empty()) throw Failure{n, "a vessel needs a name"};
  const std::string status = w.Need("Landed or Flying");
  if (EqualsNoCase(status, "Landed")) {
    v.landed = true;
  } else if (EqualsNoCase(status, "Flying")) {
    v.landed = false;
  } else {
    throw Failure{n, "unknown status " + Quote(status) + " (Landed or Flying)"};
  }
  v.body = w.Need("body");
  if (!world_.FindBody(v.body)) throw Failure{n, "unknown body " + Quote(v.body)};
  v.lon = w.Number("longitude") * kRadPerDeg;
  v.lat = Latitude(w) * kRadPerDeg;
  // The optional values go by position, so an altitude needs a heading before it; those left out
  // keep VesselInit's defaults.
  if (!w.AtEnd()) v.heading = WrapTwoPi(w.Number("heading") * kRadPerDeg);
  if (!w.AtEnd()) v.alt = w.Number("altitude");
  if (!w.AtEnd()) v.airspeed = w.Number("airspeed");
  e.vessel = v.name;
  e.created = std::move(created);
}

}  // namespace simhost::scenario_reader
