// Vessel class set-up: the class file, the vessel module it names, the module's class caps,
// then the generic Size and Mass items.
#include <filesystem>
#include <system_error>

#include "libraries.h"
#include "simhost/host_files.h"
#include "simhost/modules.h"
#include "simhost/text.h"
#include "simhost/world.h"

namespace simhost {
namespace {

namespace fs = std::filesystem;

// A class or module name must not lead out of its folder.
bool SafeName(const std::string &name) {
  return !name.empty() && name.find('/') == std::string::npos && name.find('\\') == std::string::npos && name != "." &&
         name != "..";
}

// Windows file names ignore letter case; so does this lookup.
std::optional<fs::path> FindFileNoCase(const fs::path &dir, const std::string &fileName) {
  std::error_code ec;
  fs::path exact = dir / fileName;
  if (fs::is_regular_file(exact, ec)) return exact;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
    if (EqualsNoCase(it->path().filename().string(), fileName) && it->is_regular_file(ec)) return it->path();
  return std::nullopt;
}

}  // namespace

ClassConfig *Modules::ClassFile(const std::string &className) {
  // Read once per run: every marker of a course is of one of three classes.
  auto [it, isNew] = classFiles_.try_emplace(className);
  if (!isNew) return it->second.get();
  if (world_.Settings().root.empty() || !SafeName(className)) return nullptr;
  const fs::path root(world_.Settings().root);
  const std::string file = className + ".cfg";
  std::optional<fs::path> path = FindFileNoCase(root / "Config" / "Vessels", file);
  if (!path) path = FindFileNoCase(root / "Config", file);
  auto config = std::make_unique<ClassConfig>();
  if (path && config->Load(path->string())) it->second = std::move(config);
  return it->second.get();
}

void Modules::SetUpClass(Vessel &v) {
  v.iface = nullptr;
  v.vessel2 = false;
  v.module = nullptr;
  ClassConfig *config = ClassFile(v.className);
  if (config) {
    if (std::optional<std::string> moduleName = config->Find("Module"); moduleName && SafeName(*moduleName)) {
      if (VesselModule *m = LoadVesselModule(*moduleName); m && m->ovcInit) {
        if (VESSEL *iface = m->ovcInit(v.handle, 1)) {
          v.iface = iface;
          v.module = m;
        }
      }
    }
  }
  if (!v.iface) {
    v.iface = new VESSEL(v.handle, 1);
    v.vessel2 = false;
  }
  if (v.vessel2 && config) static_cast<VESSEL2 *>(v.iface)->clbkSetClassCaps(config->Handle());
  if (config) {
    double value = 0.0;
    if (config->ReadFloat("Size", value)) v.size = value;
    if (config->ReadFloat("Mass", value)) {
      v.emptyMass = value;
      v.mass = value;
    }
  }
  // Handles grow with the list, so appending keeps the list's order.
  if (v.vessel2 && PreStepWorthCalling(*static_cast<const VESSEL2 *>(v.iface))) preStepped_.push_back(v.handle);
}

VesselModule *Modules::LoadVesselModule(const std::string &name, std::string *error) {
  for (auto &m : vesselModules_)
    if (EqualsNoCase(m->name, name)) return m->dl ? m.get() : nullptr;
  auto m = std::make_unique<VesselModule>();
  m->name = name;
  if (!world_.Settings().root.empty()) {
    const std::string file = name + platform::kModuleSuffix;
    std::optional<fs::path> path = FindFileNoCase(fs::path(world_.Settings().root) / "Modules", file);
    if (path)
      m->dl = OpenLibrary(path->string(), error);
    else if (error)
      *error = "no module " + file + " in " + (fs::path(world_.Settings().root) / "Modules").string();
  }
  if (m->dl) {
    m->ovcInit = reinterpret_cast<VESSEL *(*)(OBJHANDLE, int)>(LibrarySymbol(m->dl, "ovcInit"));
    m->ovcExit = reinterpret_cast<void (*)(VESSEL *)>(LibrarySymbol(m->dl, "ovcExit"));
  }
  // A module that does not load is remembered, so it is not tried again for every vessel.
  vesselModules_.push_back(std::move(m));
  return vesselModules_.back()->dl ? vesselModules_.back().get() : nullptr;
}

void Modules::DestroyInterface(Vessel &v) {
  // A module's object is its module's to destroy: the host knows neither its type nor its
  // allocator, so without ovcExit it is left alone.
  if (!v.module) {
    delete v.iface;
  } else if (v.module->ovcExit) {
    v.module->ovcExit(v.iface);
  }
  v.iface = nullptr;
}

}  // namespace simhost
