// Instance creation: one plug-in object at a time per process, under the process-wide creation
// lock, so that the constructor's once-per-process steps and the building of the parameter
// table never run in two threads at once (a host may create several instances side by side).
#pragma once

#include <memory>

#include "plugin/Morva7.h"
#include "plugin/framework/InstanceInfo.h"

namespace mv7::plugin {

// The owner's thread. An exception from the constructor leaves the lock and frees the memory
// before it passes on.
std::unique_ptr<Morva7> CreatePluginInstance(const iplug::InstanceInfo& info);

}  // namespace mv7::plugin
