#include "tools/vst3host/Vst3Module.h"

#include <dlfcn.h>

#include <stdexcept>

namespace mv7::vst3host {

Vst3Module::Vst3Module(const std::filesystem::path& bundle) {
  const std::string name = bundle.stem().string();
  mLibrary = bundle / "Contents" / "x86_64-linux" / (name + ".so");
  mHandle = dlopen(mLibrary.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!mHandle) throw std::runtime_error(std::string("dlopen failed: ") + dlerror());
  auto entry = reinterpret_cast<bool (*)(void*)>(dlsym(mHandle, "ModuleEntry"));
  mModuleExit = reinterpret_cast<bool (*)()>(dlsym(mHandle, "ModuleExit"));
  mGetFactory = reinterpret_cast<GetFactoryFunction>(dlsym(mHandle, "GetPluginFactory"));
  if (!entry || !mModuleExit || !mGetFactory) {
    dlclose(mHandle);
    throw std::runtime_error("the module lacks ModuleEntry, ModuleExit or GetPluginFactory");
  }
  if (!entry(mHandle)) {
    dlclose(mHandle);
    throw std::runtime_error("ModuleEntry returned false");
  }
  mFactory = mGetFactory();
  if (!mFactory) {
    mModuleExit();
    dlclose(mHandle);
    throw std::runtime_error("GetPluginFactory returned null");
  }
}

Vst3Module::~Vst3Module() {
  if (mFactory) mFactory->release();
  if (mModuleExit) mModuleExit();
  if (mHandle) dlclose(mHandle);
}

void* Vst3Module::Symbol(const char* name) const { return dlsym(mHandle, name); }

}  // namespace mv7::vst3host
