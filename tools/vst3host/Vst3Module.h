// Loads a built VST 3 bundle the way a Linux host does: dlopen of
// <bundle>/Contents/x86_64-linux/<name>.so with its symbols kept local, ModuleEntry, then the
// factory from GetPluginFactory; ModuleExit and dlclose when the object goes.
#pragma once

#include <filesystem>
#include <string>

#include "pluginterfaces/base/ipluginbase.h"

namespace mv7::vst3host {

class Vst3Module {
 public:
  using GetFactoryFunction = Steinberg::IPluginFactory* (*)();

  // Throws std::runtime_error with the reason when the bundle cannot be loaded.
  explicit Vst3Module(const std::filesystem::path& bundle);
  ~Vst3Module();
  Vst3Module(const Vst3Module&) = delete;
  Vst3Module& operator=(const Vst3Module&) = delete;

  const std::filesystem::path& LibraryPath() const { return mLibrary; }
  // The module's GetPluginFactory, for calling it again.
  GetFactoryFunction GetFactory() const { return mGetFactory; }
  // The factory taken at load time (one reference, released when the module goes).
  Steinberg::IPluginFactory* Factory() const { return mFactory; }
  // A symbol the module exports, or null.
  void* Symbol(const char* name) const;

 private:
  std::filesystem::path mLibrary;
  void* mHandle = nullptr;
  bool (*mModuleExit)() = nullptr;
  GetFactoryFunction mGetFactory = nullptr;
  Steinberg::IPluginFactory* mFactory = nullptr;
};

}  // namespace mv7::vst3host
