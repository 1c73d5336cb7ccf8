// The controller map's files: saving and loading a map through the file choosers, the default
// map in the settings folder, and its application when an instrument is made. The format and
// its readers are midilink/MidiMapFile.h. User-interface thread (the constructor for the default
// map); each request answers the page with one result (tag 220).
#include <filesystem>
#include <string>
#include <system_error>

#include "midilink/MidiMapFile.h"
#include "params/ParamId.h"
#include "platform/FileDialogs.h"
#include "plugin/Morva7.h"
#include "plugin/PluginConfigs.h"
#include "presets/PresetPaths.h"
#include "support/FileIo.h"
#include "support/Folders.h"
#include "support/Logger.h"

namespace mv7::plugin {

namespace fs = std::filesystem;

namespace {

constexpr const char* kDefaultMapName = "MidiMap";

fs::path DefaultMidiMapPath() { return GetSettingsFolder() / midilink::kDefaultMidiMapFileName; }

nlohmann::json OkResult(std::string_view op, const fs::path& path) {
  nlohmann::json result = midilink::MakeMidiLearnResult(op, "ok");
  result["filePath"] = PathToUtf8(path);
  return result;
}

}  // namespace

bool Morva7::WriteMidiMapFile(const fs::path& path, std::string& error) {
  std::vector<midilink::MidiMapEntry> entries;
  for (int i = 0; i < params::kNumSynthParams; ++i) {
    const int cc = CcCacheEntry(i);
    if (!midilink::IsLearnableParam(i) || !midilink::IsController(cc)) continue;
    const iplug::IParam* param = ParamAt(i);
    entries.push_back({i, cc, param ? param->Name() : ""});
  }
  if (WriteJsonFile(path, midilink::BuildMidiMapDocument(std::move(entries), kVersionText), error))
    return true;
  if (error.empty()) error = "Failed to write file";
  return false;
}

void Morva7::SaveMidiMap() {
  const auto cancelled = [this] {
    SendJsonToUI(kMidiLearnActionResultTag, midilink::MakeMidiLearnResult("save", "cancel"));
  };
  if (!mDialogs) return cancelled();
  platform::ChooseFile(*mDialogs, platform::FileDialogType::MidiMapDialog, true, presets::GetPresetRoot(),
                       kDefaultMapName, WhileAlive([this, cancelled](bool chosen, const fs::path& file) {
                         if (!chosen) return cancelled();
                         // A bare name becomes a map file; a name with any extension of its own keeps it.
                         fs::path path = file;
                         if (!path.has_extension()) path += midilink::kMidiMapExtension;
                         std::string error;
                         if (!WriteMidiMapFile(path, error)) {
                           SendJsonToUI(kMidiLearnActionResultTag,
                                        midilink::MakeMidiLearnResult("save", "error", error));
                           return;
                         }
                         SendJsonToUI(kMidiLearnActionResultTag, OkResult("save", path));
                       }));
}

void Morva7::LoadMidiMap() {
  const auto answer = [this](std::string_view status, std::string_view message) {
    SendJsonToUI(kMidiLearnActionResultTag, midilink::MakeMidiLearnResult("load", status, message));
  };
  if (!mDialogs) return answer("cancel", "");
  platform::ChooseFile(*mDialogs, platform::FileDialogType::MidiMapDialog, false, presets::GetPresetRoot(),
                       "", WhileAlive([this, answer](bool chosen, const fs::path& path) {
                         if (!chosen) return answer("cancel", "");
                         LoadMidiMapFrom(path, answer);
                       }));
}

void Morva7::LoadMidiMapFrom(const fs::path& path,
                             const std::function<void(std::string_view, std::string_view)>& answer) {
  nlohmann::json doc;
  std::string error;
  if (!ReadJsonFile(path, doc, error)) {
    answer("error", error.empty() ? "Failed to read file" : error);
    return;
  }
  // The whole file is checked before anything changes: a file that is not a map, or a map
  // without its list, leaves the current assignments as they are.
  if (!midilink::IsMidiMapDocument(doc)) {
    answer("error", midilink::kNotAMidiMapMessage);
    return;
  }
  if (!midilink::HasMidiMapAssignmentList(doc)) {
    answer("error", midilink::kNoAssignmentListMessage);
    return;
  }
  const std::vector<midilink::CcAssignment> assignments = midilink::ParseMidiMapAssignments(doc);
  ClearAllCcAssignments();
  for (const midilink::CcAssignment& a : assignments) AssignCc(a.paramIdx, a.cc);
  SendMidiLearnState();
  SendJsonToUI(kMidiLearnActionResultTag, OkResult("load", path));
}

void Morva7::SaveDefaultMidiMap() {
  const fs::path path = DefaultMidiMapPath();
  std::string error;
  if (!WriteMidiMapFile(path, error)) {
    // The page tells the player in their language; the writer's own text is kept here.
    Logger::Instance().Log("MidiMap: the default map was not saved to %s (%s)", PathToUtf8(path).c_str(),
                           error.c_str());
    SendJsonToUI(kMidiLearnActionResultTag, midilink::MakeMidiLearnResult("setDefault", "error", error));
    return;
  }
  Logger::Instance().Log("MidiMap: saved default map to %s", PathToUtf8(path).c_str());
  SendJsonToUI(kMidiLearnActionResultTag, OkResult("setDefault", path));
}

void Morva7::ApplyDefaultMidiMap() {
  const fs::path path = DefaultMidiMapPath();
  std::error_code ec;
  if (!fs::exists(path, ec)) return;
  nlohmann::json doc;
  std::string error;
  if (!ReadJsonFile(path, doc, error)) {
    Logger::Instance().Log("MidiMap: default map load failed (%s)", error.c_str());
    return;
  }
  if (!midilink::IsMidiMapDocument(doc)) {
    Logger::Instance().Log("MidiMap: %s is not a MIDI map file, ignoring", PathToUtf8(path).c_str());
    return;
  }
  // Stored without the host or the engines being told: the constructor's cache rebuild follows,
  // and a state the host restores later replaces these values.
  int count = 0;
  for (const midilink::CcAssignment& a : midilink::ParseMidiMapAssignments(doc)) {
    StoreParamValue(params::CcAssignIndex(a.paramIdx), a.cc);
    ++count;
  }
  Logger::Instance().Log("MidiMap: applied default map (%d assignments) from %s", count,
                         PathToUtf8(path).c_str());
}

}  // namespace mv7::plugin
