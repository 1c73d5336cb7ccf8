#include "plugin/PluginInstance.h"

#include <mutex>

namespace mv7::plugin {

namespace {
// Built on first use (thread-safe), destroyed at process exit.
std::mutex& CreationLock() {
  static std::mutex lock;
  return lock;
}
}  // namespace

std::unique_ptr<Morva7> CreatePluginInstance(const iplug::InstanceInfo& info) {
  std::lock_guard<std::mutex> hold(CreationLock());
  return std::make_unique<Morva7>(info);
}

}  // namespace mv7::plugin
