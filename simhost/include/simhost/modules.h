// The modules the stand-in loads: plug-ins, and vessel modules with the class set-up that picks
// them; each is reached only through its exports.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "host/orbiter_sdk.h"
#include "simhost/host_files.h"
#include "simhost/result.h"

namespace simhost {

struct Vessel;
class World;

struct PluginExports {
  std::string name;  // the library's path, or a name given by a test
  void (*init)(HINSTANCE) = nullptr;
  void (*exit)(HINSTANCE) = nullptr;
  void (*preStep)(double simt, double simdt, double mjd) = nullptr;
  void *library = nullptr;  // the loaded shared library, if any
  // The plug-in's scenario block BEGIN_<module> ... END: read at the start, written by a save.
  void (*loadState)(FILEHANDLE scn) = nullptr;
  void (*saveState)(FILEHANDLE scn) = nullptr;
  std::string module{};  // the file name without its extension; AddPlugin fills it from `name`
};

// A vessel module loaded for a class; kept for the run.
struct VesselModule {
  std::string name;
  void *dl = nullptr;
  VESSEL *(*ovcInit)(OBJHANDLE, int) = nullptr;
  void (*ovcExit)(VESSEL *) = nullptr;
};

// A vessel's interface object and who made it.
struct VesselInstance {
  VESSEL *iface = nullptr;
  bool vessel2 = false;            // iface was built as a VESSEL2
  VesselModule *module = nullptr;  // null: iface is the host's own VESSEL
  bool retired = false;            // out of the world: no longer handed out, waiting to be destroyed
};

class Modules {
 public:
  explicit Modules(World &world) : world_(world) {}
  Modules(const Modules &) = delete;
  Modules &operator=(const Modules &) = delete;

  // Plug-ins.
  void AddPlugin(const PluginExports &exports, void *dl = nullptr);
  Result<> LoadPlugin(const std::string &path);
  const std::vector<PluginExports> &Plugins() const { return pluginExports_; }
  // The plug-in of that module name, letter case ignored as Windows compares file names.
  const PluginExports *PluginNamed(std::string_view module) const;
  // The end of a run: every plug-in's exit, then the libraries closed.
  void Shutdown();

  // Vessel modules, loaded once per name from <root>/Modules/<name>.so.
  Result<VesselModule *> LoadVesselModule(const std::string &name);
  // A vessel module given by its entry points, found by its name as a loaded one is (tests).
  void AddVesselModule(const VesselModule &module);
  // Class set-up: the class file, the module it names and its class caps, then the generic
  // Size and Mass items.
  void SetUpClass(Vessel &v);
  // Whether a class has a class file (Config/Vessels/<class>.cfg or Config/<class>.cfg); one
  // without flies as a plain vessel.
  bool HasClassFile(const std::string &className) { return ClassFile(className) != nullptr; }
  // The vessel has left the world: its interface is no longer handed out nor pre-stepped.
  void Retire(OBJHANDLE vessel);
  // The vessel's interface object destroyed by whoever made it.
  void DestroyInterface(OBJHANDLE vessel);
  // A VESSEL2 is being built for the vessel: while its class is set up, that makes it the kind
  // of its interface.
  void NoteVessel2(OBJHANDLE vessel);

  // The interface of a vessel in the world; null for any other handle.
  VESSEL *Interface(OBJHANDLE vessel) const;
  // The interface as a VESSEL2; null when the vessel has a plain VESSEL or is not in the world.
  VESSEL2 *Vessel2(OBJHANDLE vessel) const;
  // What made the interface of a vessel in the world; null for any other handle.
  VesselInstance *Instance(OBJHANDLE vessel);

  // Frame stage 2: every plug-in's opcPreStep, then every VESSEL2's clbkPreStep in list order,
  // as the simulator calls them.
  void CallPreSteps(double t);

 private:
  void DropRetiredPreSteps();
  // The class file of a class, read at its first vessel of the run; null when it has none.
  ClassConfig *ClassFile(const std::string &className);

  World &world_;
  std::vector<PluginExports> pluginExports_;
  std::vector<std::unique_ptr<VesselModule>> vesselModules_;
  std::unordered_map<std::string, std::unique_ptr<ClassConfig>> classFiles_;
  std::unordered_map<OBJHANDLE, VesselInstance> instances_;
  // The VESSEL2 interfaces in list order, for the frame's walk without a lookup per vessel, and
  // beside them their vessels' handles (the walk reads only the interfaces). A retired one is
  // left as a null until the walk is over: a pre-step may delete vessels.
  std::vector<VESSEL2 *> preStepped_;
  std::vector<OBJHANDLE> preSteppedVessels_;
  std::size_t retiredPreSteps_ = 0;
};

// Modules/Plugin/<Name>.so of the root: those named in Orbiter.cfg's ACTIVE_MODULES block, or
// all of them when the root has no Orbiter.cfg. Paths in load order.
std::vector<std::string> DiscoverPlugins(const std::string &root);
// The names in Orbiter.cfg's ACTIVE_MODULES block that have no Modules/Plugin/<Name>.so.
std::vector<std::string> MissingPlugins(const std::string &root);

}  // namespace simhost
