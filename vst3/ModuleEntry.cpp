// The module's exported entry points on Linux: ModuleEntry and ModuleExit (the reference-counted
// module initialisation a host calls around its use of the module) and GetPluginFactory. These
// three are all the module exports (exports.map); everything else stays inside it.
#include <exception>
#include <mutex>

#include "plugin/Morva7.h"
#include "pluginterfaces/base/ipluginbase.h"
#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "support/Logger.h"
#include "vst3/ClassInfo.h"
#include "vst3/HostedPlugin.h"
#include "vst3/IPlugVST3.h"
#include "vst3/ModuleHandle.h"
#include "vst3/PluginFactory.h"

namespace mv7::vst3 {
namespace {

// The module's log has a name of its own, so neither the other module nor a standalone program
// running beside the host ever moves it aside. Set when the module is loaded, before any line.
[[maybe_unused]] const bool gLogNamed =
    Logger::Instance().SetName(plugin::kInstrumentBuild ? "morva7-vst3" : "morva7-fx-vst3");

std::mutex gModuleLock;
int gModuleEntries = 0;
void* gModuleHandle = nullptr;

// One construction at a time in the process: the constructor's once-per-process steps and the
// building of the shared parameter table must never run in two threads at once.
std::mutex& CreationLock() {
  static std::mutex lock;
  return lock;
}

// The factory's create function: one plug-in object behind its VST 3 wrapper, with one
// reference, or null. An exception from the constructor is logged and stops here: it must
// never cross into the host.
Steinberg::FUnknown* CreateVst3PluginInstance(void*) {
  std::lock_guard<std::mutex> hold(CreationLock());
  try {
    auto* instance = new iplug::IPlugVST3([](const iplug::InstanceInfo& info, iplug::Vst3HostSink& sink) {
      return std::make_unique<iplug::HostedPlugin<plugin::Morva7>>(info, sink);
    });
    return static_cast<Steinberg::Vst::IAudioProcessor*>(instance);
  } catch (const std::exception& e) {
    Logger::Instance().Log("Vst3: creating an instance failed: %s", e.what());
  } catch (...) {
    Logger::Instance().Log("Vst3: creating an instance failed: unknown exception");
  }
  return nullptr;
}

PluginFactory& TheFactory() {
  static PluginFactory* factory = nullptr;
  static std::once_flag once;
  std::call_once(once, [] {
    // Lives as long as the module: hosts may hold it across ModuleExit and ModuleEntry.
    static PluginFactory instance(PluginFactoryInfo());
    instance.RegisterClass(PluginClassInfo(), CreateVst3PluginInstance);
    factory = &instance;
  });
  return *factory;
}

}  // namespace

void* ModuleHandle() {
  std::lock_guard<std::mutex> hold(gModuleLock);
  return gModuleHandle;
}

}  // namespace mv7::vst3

extern "C" {

// The first call stores the module's handle (for loading its own resources); later calls only
// count. Always true.
SMTG_EXPORT_SYMBOL bool ModuleEntry(void* sharedLibraryHandle) {
  std::lock_guard<std::mutex> hold(mv7::vst3::gModuleLock);
  if (mv7::vst3::gModuleEntries++ == 0) mv7::vst3::gModuleHandle = sharedLibraryHandle;
  return true;
}

// Counts down; false without a matching ModuleEntry.
SMTG_EXPORT_SYMBOL bool ModuleExit() {
  std::lock_guard<std::mutex> hold(mv7::vst3::gModuleLock);
  if (mv7::vst3::gModuleEntries <= 0) return false;
  if (--mv7::vst3::gModuleEntries == 0) mv7::vst3::gModuleHandle = nullptr;
  return true;
}

// The same factory every time, with one more reference for the caller.
SMTG_EXPORT_SYMBOL Steinberg::IPluginFactory* PLUGIN_API GetPluginFactory() {
  mv7::vst3::PluginFactory& factory = mv7::vst3::TheFactory();
  factory.addRef();
  return &factory;
}

}  // extern "C"
