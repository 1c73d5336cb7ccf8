/*
 * Builds the factory check's render jobs from the generator's sound-check list. FactoryJobs turns
 * each listed entry (all of them, or one folder's) into a RenderJob. It then links each job to the
 * job before it in the same folder, wrapping around. FactoryFolders gives the folder names in list
 * order. InstallFactorySet syncs the embedded presets into the preset root, and MeasuredOnly
 * singles out Init's job by its path.
 */
#include "tools/factory-check/FactorySet.h"

#include <map>

#include "presets/FactoryPresets.h"
#include "presets/PresetLibrary.h"
#include "presets/PresetPaths.h"
#include "tools/factory-check/Report.h"
#include "tools/factory-presets/FactoryCalibration.h"
#include "tools/factory-presets/FactoryRecipes.h"

namespace mv7::factorycheck {

void InstallFactorySet() { presets::SyncFactoryPresets(presets::GetPresetRoot()); }

std::vector<std::string> FactoryFolders() {
  std::vector<std::string> out;
  for (const factory::SoundCheckEntry& e : factory::SoundCheckList())
    if (out.empty() || out.back() != FolderOf(e.path)) out.push_back(FolderOf(e.path));
  return out;
}

bool MeasuredOnly(const RenderJob& job) { return job.path == presets::kBuiltinInitPath; }

std::vector<RenderJob> FactoryJobs(const std::string& folder, bool withInit, std::string& error) {
  std::vector<RenderJob> jobs;
  if (withInit)
    jobs.push_back({presets::kBuiltinInitPath, "heldChord", Kind::Sustained, true, 60, true, 0.0, ""});
  std::map<std::string, std::vector<std::size_t>> byFolder;
  for (const factory::SoundCheckEntry& e : factory::SoundCheckList()) {
    if (!folder.empty() && FolderOf(e.path) != folder) continue;
    RenderJob job;
    job.path = e.path;
    job.phrase = e.phrase;
    // An unknown kind name falls back to Sustained instead of failing the set.
    job.kind = KindFromName(e.kind).value_or(Kind::Sustained);
    job.pitched = e.pitched;
    job.expectedNote = e.expectedNote;
    job.velocitySensitive = e.velocitySensitive;
    job.arpStepBeats = e.arpStepBeats;
    // A patch counts as levelled exactly when a calibrated volume exists for its path.
    job.levelled = factory::CalibratedVolume(e.path).has_value();
    // The index is recorded before the push, so it is the job's own position in `jobs`.
    byFolder[FolderOf(e.path)].push_back(jobs.size());
    jobs.push_back(std::move(job));
  }
  for (const auto& [name, members] : byFolder) {
    if (members.size() < 2) continue;
    for (std::size_t i = 0; i < members.size(); ++i)
      jobs[members[i]].previous = jobs[members[(i + members.size() - 1) % members.size()]].path;
  }
  // Only Init, or nothing at all, means the folder matched no entry. The result is then empty,
  // with `error` set.
  if (jobs.size() == (withInit ? 1u : 0u)) {
    error = "no factory folder \"" + folder + "\"";
    return {};
  }
  return jobs;
}

}  // namespace mv7::factorycheck
