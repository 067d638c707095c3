// Vessel class set-up: the class file, the vessel module it names, the module's class caps,
// then the generic Size and Mass items.
#include <algorithm>
#include <filesystem>
#include <functional>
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
  if (path && config->Load(path->string())) it->second = std::move(config);  // else the class has no file
  return it->second.get();
}

void Modules::SetUpClass(Vessel &v) {
  // The entry is there, without an interface, while the module builds one (see NoteVessel2).
  VesselInstance &in = instances_[v.handle];
  in = VesselInstance{};
  ClassConfig *config = ClassFile(v.className);
  if (config) {
    if (std::optional<std::string> moduleName = config->Find("Module"); moduleName && SafeName(*moduleName)) {
      if (const Result<VesselModule *> m = LoadVesselModule(*moduleName); m && (*m)->ovcInit) {
        if (VESSEL *iface = (*m)->ovcInit(v.handle, 1)) {
          in.iface = iface;
          in.module = *m;
        }
      }
    }
  }
  if (!in.iface) {
    in.iface = new VESSEL(v.handle, 1);
    in.vessel2 = false;
  }
  VESSEL *iface = in.iface;
  const bool vessel2 = in.vessel2;
  if (vessel2 && config) static_cast<VESSEL2 *>(iface)->clbkSetClassCaps(config->Handle());
  if (config) {
    double value = 0.0;
    if (config->ReadFloat("Size", value)) v.size = value;
    if (config->ReadFloat("Mass", value)) {
      v.emptyMass = value;
      v.mass = value;
    }
  }
  // Handles grow with the list, so appending keeps the list's order.
  if (vessel2 && !in.retired) {
    preStepped_.push_back(static_cast<VESSEL2 *>(iface));
    preSteppedVessels_.push_back(v.handle);
  }
}

void Modules::NoteVessel2(OBJHANDLE vessel) {
  // Only the object a module builds while the vessel is set up becomes its interface.
  const auto it = instances_.find(vessel);
  if (it != instances_.end() && !it->second.iface && !it->second.retired) it->second.vessel2 = true;
}

VESSEL *Modules::Interface(OBJHANDLE vessel) const {
  const auto it = instances_.find(vessel);
  return it == instances_.end() || it->second.retired ? nullptr : it->second.iface;
}

VESSEL2 *Modules::Vessel2(OBJHANDLE vessel) const {
  const auto it = instances_.find(vessel);
  if (it == instances_.end() || it->second.retired || !it->second.vessel2) return nullptr;
  return static_cast<VESSEL2 *>(it->second.iface);
}

VesselInstance *Modules::Instance(OBJHANDLE vessel) {
  const auto it = instances_.find(vessel);
  return it == instances_.end() || it->second.retired ? nullptr : &it->second;
}

void Modules::Retire(OBJHANDLE vessel) {
  const auto it = instances_.find(vessel);
  if (it == instances_.end() || it->second.retired) return;
  it->second.retired = true;
  if (!it->second.vessel2) return;
  const auto at = std::lower_bound(preSteppedVessels_.begin(), preSteppedVessels_.end(), vessel, std::less<>());
  if (at == preSteppedVessels_.end() || *at != vessel) return;
  VESSEL2 *&iface = preStepped_[static_cast<std::size_t>(at - preSteppedVessels_.begin())];
  if (iface) {
    iface = nullptr;
    ++retiredPreSteps_;
  }
}

Result<VesselModule *> Modules::LoadVesselModule(const std::string &name) {
  for (auto &m : vesselModules_)
    if (EqualsNoCase(m->name, name)) {
      if (m->ovcInit || m->dl) return m.get();
      return Refused("the module " + name + " did not load");
    }
  auto m = std::make_unique<VesselModule>();
  m->name = name;
  std::string error = "no simulator folder to load the module " + name + " from";
  if (!world_.Settings().root.empty()) {
    const std::string file = name + platform::kModuleSuffix;
    std::optional<fs::path> path = FindFileNoCase(fs::path(world_.Settings().root) / "Modules", file);
    if (path)
      m->dl = OpenLibrary(path->string(), &error);
    else
      error = "no module " + file + " in " + (fs::path(world_.Settings().root) / "Modules").string();
  }
  if (m->dl) {
    m->ovcInit = reinterpret_cast<VESSEL *(*)(OBJHANDLE, int)>(LibrarySymbol(m->dl, "ovcInit"));
    m->ovcExit = reinterpret_cast<void (*)(VESSEL *)>(LibrarySymbol(m->dl, "ovcExit"));
  }
  // A module that does not load is remembered, so it is not tried again for every vessel.
  vesselModules_.push_back(std::move(m));
  if (!vesselModules_.back()->dl) return Refused(error);
  return vesselModules_.back().get();
}

void Modules::AddVesselModule(const VesselModule &module) {
  vesselModules_.push_back(std::make_unique<VesselModule>(module));
}

void Modules::DestroyInterface(OBJHANDLE vessel) {
  const auto it = instances_.find(vessel);
  if (it == instances_.end()) return;
  const VesselInstance instance = it->second;
  instances_.erase(it);
  // A module's object is its module's to destroy: the host knows neither its type nor its
  // allocator, so without ovcExit it is left alone.
  if (!instance.module) {
    delete instance.iface;
  } else if (instance.module->ovcExit) {
    instance.module->ovcExit(instance.iface);
  }
}

}  // namespace simhost
