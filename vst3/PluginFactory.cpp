/*
 * Implements the module's class factory. Classes are registered with their create functions, and
 * the host reads them back by index in three info forms. createInstance finds a class by id, makes
 * one instance and hands back the interface asked for. Reference counting only counts: release
 * stops at zero and never deletes, as the module owns the factory. Registration appends to the
 * vector unguarded, so it must finish before host calls read the list.
 */
#include "vst3/PluginFactory.h"

#include <cstring>

namespace mv7::vst3 {

using namespace Steinberg;

PluginFactory::PluginFactory(const PFactoryInfo& info) : mInfo(info) {}

void PluginFactory::RegisterClass(const PClassInfo2& info, CreateFunction create, void* context) {
  mClasses.push_back(Entry{info, create, context});
}

tresult PLUGIN_API PluginFactory::queryInterface(const TUID iid, void** obj) {
  if (!obj) return kInvalidArgument;
  // All three factory levels and FUnknown resolve to the IPluginFactory3 base, which derives from
  // the older two, so one pointer serves all four ids.
  if (FUnknownPrivate::iidEqual(iid, IPluginFactory3::iid) ||
      FUnknownPrivate::iidEqual(iid, IPluginFactory2::iid) ||
      FUnknownPrivate::iidEqual(iid, IPluginFactory::iid) || FUnknownPrivate::iidEqual(iid, FUnknown::iid)) {
    addRef();
    *obj = static_cast<IPluginFactory3*>(this);
    return kResultOk;
  }
  *obj = nullptr;
  return kNoInterface;
}

uint32 PLUGIN_API PluginFactory::addRef() { return mRefCount.fetch_add(1) + 1; }

uint32 PLUGIN_API PluginFactory::release() {
  // Never below zero, never deleted: the module owns the factory.
  uint32 count = mRefCount.load();
  // compare_exchange_weak reloads count on failure. With count 1 and two racing calls, one stores
  // 0 and returns 0, and the other sees 0, stops and returns 0.
  while (count > 0 && !mRefCount.compare_exchange_weak(count, count - 1)) {
  }
  return count > 0 ? count - 1 : 0;
}

tresult PLUGIN_API PluginFactory::getFactoryInfo(PFactoryInfo* info) {
  if (!info) return kInvalidArgument;
  *info = mInfo;
  return kResultOk;
}

int32 PLUGIN_API PluginFactory::countClasses() { return static_cast<int32>(mClasses.size()); }

tresult PLUGIN_API PluginFactory::getClassInfo(int32 index, PClassInfo* info) {
  if (!info || index < 0 || index >= countClasses()) return kInvalidArgument;
  const PClassInfo2& c = mClasses[static_cast<std::size_t>(index)].info;
  *info = PClassInfo(c.cid, c.cardinality, c.category, c.name);
  return kResultOk;
}

tresult PLUGIN_API PluginFactory::getClassInfo2(int32 index, PClassInfo2* info) {
  if (!info || index < 0 || index >= countClasses()) return kInvalidArgument;
  *info = mClasses[static_cast<std::size_t>(index)].info;
  return kResultOk;
}

tresult PLUGIN_API PluginFactory::getClassInfoUnicode(int32 index, PClassInfoW* info) {
  if (!info || index < 0 || index >= countClasses()) return kInvalidArgument;
  info->fromAscii(mClasses[static_cast<std::size_t>(index)].info);
  return kResultOk;
}

tresult PLUGIN_API PluginFactory::createInstance(FIDString cid, FIDString iid, void** obj) {
  if (!obj) return kInvalidArgument;
  *obj = nullptr;
  if (!cid || !iid) return kInvalidArgument;
  for (const Entry& entry : mClasses) {
    // The first registered entry with a matching id wins; a later duplicate is never made.
    if (!FUnknownPrivate::iidEqual(cid, entry.info.cid)) continue;
    FUnknown* instance = entry.create(entry.context);
    if (!instance) return kOutOfMemory;
    // The instance came with one reference; the interface the host asked for takes its own.
    const tresult result = instance->queryInterface(iid, obj);
    // When the host's iid is unsupported, this release leaves the instance with no reference at
    // all.
    instance->release();
    if (result != kResultOk) *obj = nullptr;
    return result;
  }
  return kNoInterface;
}

tresult PLUGIN_API PluginFactory::setHostContext(FUnknown*) { return kResultOk; }

}  // namespace mv7::vst3
