// host/orbiter_api.h: the oapi* calls on vessels, bodies and time, MFD modes, the input box,
// scenario items and class file items.
#include "host/orbiter_api.h"

#include "host/vessel_api.h"
#include "simhost/host_files.h"
#include "simhost/sim.h"

using simhost::Sim;
using simhost::Vessel;

using simhost::ClassConfig;
using simhost::HostFile;
using simhost::ScenarioLines;
using simhost::ScenarioWriter;

namespace {

// Translates the flat oapi calls into calls on the Sim singleton: its world for vessels, bodies
// and time, its module table for vessel interfaces, and its displays for MFD modes and the input
// box. Handles are resolved anew at each call, and one that does not resolve gives null, zero or
// false instead of an error. File handles carry a kind tag, so a call meant for a scenario writer
// does nothing when given a class file.
simhost::World &world() { return Sim::Get().world; }

Vessel *VesselOf(OBJHANDLE h) { return world().Find(h); }

// The file behind a handle, if it is of that kind.
template <class File>
File *As(FILEHANDLE f, HostFile::Kind kind) {
  // The kind can be read only because the handle points at a HostFile; the cast down to the
  // concrete type waits until the tag matches.
  auto *h = static_cast<HostFile *>(f);
  return h && h->kind == kind ? static_cast<File *>(h) : nullptr;
}

ScenarioWriter *Writer(FILEHANDLE f) { return As<ScenarioWriter>(f, HostFile::Kind::ScenarioWriter); }
ScenarioLines *Lines(FILEHANDLE f) { return As<ScenarioLines>(f, HostFile::Kind::ScenarioLines); }
const ClassConfig *Config(FILEHANDLE f) { return As<ClassConfig>(f, HostFile::Kind::ClassConfig); }

}  // namespace

DWORD oapiGetVesselCount() { return static_cast<DWORD>(world().Vessels().size()); }

OBJHANDLE oapiGetVesselByIndex(int index) {
  const auto &list = world().Vessels();
  // With three vessels, 0 to 2 are accepted, while -1 and 3 give null.
  if (index < 0 || static_cast<std::size_t>(index) >= list.size()) return nullptr;
  return list[static_cast<std::size_t>(index)]->handle;
}

bool oapiIsVessel(OBJHANDLE hVessel) { return VesselOf(hVessel) != nullptr; }

VESSEL *oapiGetVesselInterface(OBJHANDLE hVessel) { return Sim::Get().modules.Interface(hVessel); }

VESSEL *oapiGetFocusInterface() { return oapiGetVesselInterface(world().Focus()); }

OBJHANDLE oapiCreateVessel(const char *name, const char *classname, const VESSELSTATUS &status) {
  // No vessel is created when the name, class and status do not yield a usable start state.
  const std::optional<simhost::VesselInit> init = world().InitFromStatus(name, classname, status);
  return init ? Sim::Get().CreateVessel(*init) : nullptr;
}

bool oapiDeleteVessel(OBJHANDLE hVessel, OBJHANDLE) { return world().DeleteVessel(hVessel); }

double oapiGetSize(OBJHANDLE hObj) {
  const simhost::World &w = world();
  // Vessels are tried before bodies: a vessel answers with its set size, a body with its radius,
  // and an unknown handle with 0.
  if (const Vessel *v = w.Find(hObj)) return v->size;
  if (const simhost::Body *b = w.FindBody(hObj)) return b->radius;
  return 0.0;
}

BOOL oapiGetEquPos(OBJHANDLE hVessel, double *longitude, double *latitude, double *radius) {
  const Vessel *v = VesselOf(hVessel);
  if (!v) return FALSE;
  // Each output is optional, so a caller may pass null for values it does not need.
  if (longitude) *longitude = v->lon;
  if (latitude) *latitude = v->lat;
  // Measured from the body's centre: a body radius of 6000000 and an altitude of 1000 give
  // 6001000.
  if (radius) *radius = v->body->radius + v->alt;
  return TRUE;
}

BOOL oapiGetHeading(OBJHANDLE hVessel, double *heading) {
  const Vessel *v = VesselOf(hVessel);
  // Unlike the position query, this one has a single output, so a null pointer for it counts as
  // failure.
  if (!v || !heading) return FALSE;
  *heading = v->heading;
  return TRUE;
}

double oapiGetSimTime() { return world().SimTime(); }

int oapiRegisterMFDMode(MFDMODESPEC &spec) { return Sim::Get().displays.RegisterMode(spec); }

bool oapiUnregisterMFDMode(int mode) { return Sim::Get().displays.UnregisterMode(mode); }

void oapiOpenInputBox(char *title, bool (*Clbk)(void *id, char *str, void *usrdata), char *buf, int vislen,
                      void *usrdata) {
  simhost::InputBox box;
  // A null title or start text is taken as an empty string.
  box.title = title ? title : "";
  // Nothing is called yet: EnterInput runs the callback with usrdata once text is entered.
  box.callback = Clbk;
  box.usrdata = usrdata;
  box.initial = buf ? buf : "";
  box.visibleLength = vislen;
  Sim::Get().displays.OpenInputBox(box);
}

void oapiWriteScenario_string(FILEHANDLE scn, char *item, char *string) {
  // A handle of another kind is ignored without a report, and a null item or text is written as an
  // empty string.
  if (ScenarioWriter *w = Writer(scn)) w->WriteItem(item ? item : "", string ? string : "");
}

void oapiWriteScenario_int(FILEHANDLE scn, char *item, int i) {
  if (ScenarioWriter *w = Writer(scn)) w->WriteItem(item ? item : "", std::to_string(i));
}

void oapiWriteScenario_float(FILEHANDLE scn, char *item, double d) {
  if (ScenarioWriter *w = Writer(scn)) w->WriteItem(item ? item : "", simhost::FormatScenarioFloat(d));
}

bool oapiReadScenario_nextline(FILEHANDLE scn, char *&line) {
  ScenarioLines *lines = Lines(scn);
  // A handle that is not a scenario reader gives false and leaves line as it was.
  return lines && lines->Next(line);
}

bool oapiReadItem_string(FILEHANDLE f, char *item, char *string) {
  const ClassConfig *c = Config(f);
  // The tests run from left to right, so a wrong handle or a null item name gives false before the
  // reader is asked, and the output stays untouched. The other item readers follow the same order.
  return c && item && c->ReadString(item, string);
}

bool oapiReadItem_float(FILEHANDLE f, char *item, double &d) {
  const ClassConfig *c = Config(f);
  return c && item && c->ReadFloat(item, d);
}

bool oapiReadItem_int(FILEHANDLE f, char *item, int &i) {
  const ClassConfig *c = Config(f);
  return c && item && c->ReadInt(item, i);
}

bool oapiReadItem_vec(FILEHANDLE f, char *item, VECTOR3 &vec) {
  const ClassConfig *c = Config(f);
  return c && item && c->ReadVector(item, vec);
}
