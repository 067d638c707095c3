// The modules the stand-in loads: plug-ins, and vessel modules with the class set-up that picks
// them; each is reached only through its exports.
#pragma once

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "host/orbiter_sdk.h"
#include "simhost/host_files.h"

namespace simhost {

struct Vessel;
class World;

struct PluginExports {
  std::string name;
  void (*init)(HINSTANCE) = nullptr;
  void (*exit)(HINSTANCE) = nullptr;
  void (*preStep)(double simt, double simdt, double mjd) = nullptr;
  void *library = nullptr;  // the loaded shared library, if any
};

// A vessel module loaded for a class; kept for the run.
struct VesselModule {
  std::string name;
  void *dl = nullptr;
  VESSEL *(*ovcInit)(OBJHANDLE, int) = nullptr;
  void (*ovcExit)(VESSEL *) = nullptr;
};

class Modules {
 public:
  explicit Modules(World &world) : world_(world) {}
  Modules(const Modules &) = delete;
  Modules &operator=(const Modules &) = delete;

  // Plug-ins.
  void AddPlugin(const PluginExports &exports, void *dl = nullptr);
  bool LoadPlugin(const std::string &path, std::string *error = nullptr);
  const std::vector<PluginExports> &Plugins() const { return pluginExports_; }
  // The end of a run: every plug-in's exit, then the libraries closed.
  void Shutdown();

  // Vessel modules, loaded once per name from <root>/Modules/<name>.so.
  VesselModule *LoadVesselModule(const std::string &name, std::string *error = nullptr);
  // Class set-up: the class file, the module it names and its class caps, then the generic
  // Size and Mass items.
  void SetUpClass(Vessel &v);
  // Whether a class has a class file (Config/Vessels/<class>.cfg or Config/<class>.cfg); one
  // without flies as a plain vessel.
  bool HasClassFile(const std::string &className) { return ClassFile(className) != nullptr; }
  // The vessel's interface object destroyed by whoever made it.
  void DestroyInterface(Vessel &v);

  // Frame stage 2: every plug-in's opcPreStep, then the clbkPreStep of every VESSEL2 whose
  // module gave it one that can have an effect (the others cannot be told from uncalled).
  void CallPreSteps(double t);

 private:
  // The class file of a class, read at its first vessel of the run; null when it has none.
  ClassConfig *ClassFile(const std::string &className);

  World &world_;
  std::vector<PluginExports> pluginExports_;
  std::vector<std::unique_ptr<VesselModule>> vesselModules_;
  std::unordered_map<std::string, std::unique_ptr<ClassConfig>> classFiles_;
  std::vector<OBJHANDLE> preStepped_;  // vessels whose pre-step is called, in list order
};

// Whether a frame calls this vessel's clbkPreStep. Every VESSEL2 gets it in the simulator, but a
// call that cannot have an effect cannot be told from none: VESSEL2's own empty default and an
// override whose code is a bare return are left out, so that a crowd of such vessels (the
// markers of a long course) costs a frame nothing.
bool PreStepWorthCalling(const VESSEL2 &vessel);

// Modules/Plugin/<Name>.so of the root: those named in Orbiter.cfg's ACTIVE_MODULES block, or
// all of them when the root has no Orbiter.cfg. Paths in load order.
std::vector<std::string> DiscoverPlugins(const std::string &root);
// The names in Orbiter.cfg's ACTIVE_MODULES block that have no Modules/Plugin/<Name>.so.
std::vector<std::string> MissingPlugins(const std::string &root);

}  // namespace simhost
