// The module's class factory: the factory information, a list of classes each with the
// function that makes an instance, and instance creation through it. The system's copy of the
// VST 3 interfaces declares the factory interfaces but has no implementation of them.
// A factory is a process-lifetime object here: its reference count is kept, but the module
// owns it and never deletes it while loaded. Any thread.
#pragma once

#include <atomic>
#include <vector>

#include "pluginterfaces/base/ipluginbase.h"

namespace mv7::vst3 {

class PluginFactory final : public Steinberg::IPluginFactory3 {
 public:
  // Makes one instance of a class and returns it with one reference, or null on failure
  // (a create function never lets an exception out).
  using CreateFunction = Steinberg::FUnknown* (*)(void* context);

  explicit PluginFactory(const Steinberg::PFactoryInfo& info);

  // While the module sets up, before any host call.
  void RegisterClass(const Steinberg::PClassInfo2& info, CreateFunction create, void* context = nullptr);

  // --- FUnknown ---
  Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override;
  Steinberg::uint32 PLUGIN_API addRef() override;
  Steinberg::uint32 PLUGIN_API release() override;

  // --- IPluginFactory, 2 and 3 ---
  Steinberg::tresult PLUGIN_API getFactoryInfo(Steinberg::PFactoryInfo* info) override;
  Steinberg::int32 PLUGIN_API countClasses() override;
  Steinberg::tresult PLUGIN_API getClassInfo(Steinberg::int32 index, Steinberg::PClassInfo* info) override;
  Steinberg::tresult PLUGIN_API getClassInfo2(Steinberg::int32 index, Steinberg::PClassInfo2* info) override;
  Steinberg::tresult PLUGIN_API getClassInfoUnicode(Steinberg::int32 index,
                                                    Steinberg::PClassInfoW* info) override;
  // Creates an instance of class `cid` and asks it for interface `iid`.
  Steinberg::tresult PLUGIN_API createInstance(Steinberg::FIDString cid, Steinberg::FIDString iid,
                                               void** obj) override;
  Steinberg::tresult PLUGIN_API setHostContext(Steinberg::FUnknown* context) override;

 private:
  struct Entry {
    Steinberg::PClassInfo2 info;
    CreateFunction create;
    void* context;
  };
  Steinberg::PFactoryInfo mInfo;
  std::vector<Entry> mClasses;
  std::atomic<Steinberg::uint32> mRefCount{1};
};

}  // namespace mv7::vst3
