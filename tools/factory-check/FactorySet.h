// The factory set as the check's jobs: the embedded documents installed by SyncFactoryPresets into
// the preset root of the process's (private) home, the user's own install path, and a job per
// patch from the generator's sound-check list, optionally one folder's. Each job's previous patch
// (the load check) is the one before it in its folder, the folder's last for its first. Init
// (fixed values) is measured with the whole set and never failed. Owner's thread.
// Tests: tests/tools/factory-check/patches/FactorySet_test.cpp.
#pragma once

#include <string>
#include <vector>

#include "tools/factory-check/RenderDriver.h"

namespace mv7::factorycheck {

// Installs the embedded factory documents into the preset root (once per home).
void InstallFactorySet();

// The jobs of the factory set, or of the folder named; empty with `error` for a folder that holds
// no factory patch. `withInit` adds Init's job first.
std::vector<RenderJob> FactoryJobs(const std::string& folder, bool withInit, std::string& error);

// The factory folders, in the list's order.
std::vector<std::string> FactoryFolders();

// Init's values are fixed: its figures are shown, its bounds never fail a run.
bool MeasuredOnly(const RenderJob& job);

}  // namespace mv7::factorycheck
