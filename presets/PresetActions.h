// The preset actions the page asks for (tag 202, a JSON object with an "operation"): refresh
// the library, save a patch through the save dialog, load a patch or one of its tones into a
// part, read documents for the page, and write the patches of an imported dump; the hardware
// unit's dump operations are presets/MksDumpActions.h. Each request gets exactly one
// PresetActionResult (tag 203): before RunPresetAction returns, or, for a request that opens a
// chooser, when the chooser answers (which may be later: nothing waits for it). refreshLibrary
// answers with the library (tag 204) alone, and the dump transfers the link answers when they
// end (requestMksBulkDump, a dumpMidFileStart that armed, dumpMidFileCancel).
//
// A load is checked whole before anything changes: a refused path or document asks for no
// mute gap and sets no parameter. An accepted load asks the host for the mute gap, the silence
// of the parts it replaces and (unless the effect chain is locked) the reset of the effects,
// then sets the values. Every JSON text from the page or a file is read with the bridge's
// nesting limit. The host is the plug-in object (plugin/Morva7Presets.cpp).
// User-interface thread. Tests: tests/presets/PresetActions_test.cpp and the fuzz, tsan and
// harness tests beside it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "mkslink/DumpMachines.h"
#include "params/ParamKeyTables.h"
#include "platform/FileDialogs.h"

namespace mv7::presets {

inline constexpr int kPresetActionResultTag = 203;
inline constexpr int kPresetLibraryTag = 204;
inline constexpr double kPatchLoadGapSeconds = 0.04;
inline constexpr double kToneLoadGapSeconds = 0.02;
inline constexpr int kEffectChainLockIndex = 162;

// What a load asks the audio side to do while the mute gap holds the output silent.
struct LoadSilence {
  bool upper = false;
  bool lower = false;
  bool effects = false;
};

class PresetActionHost {
 public:
  virtual params::ParamSink& Params() = 0;
  // The real value of a parameter (the lock is read as a real value).
  virtual double RealValue(int index) const = 0;
  virtual void SendToPage(int msgTag, const nlohmann::json& value) = 0;
  // A file chooser; `done` answers once, now or later (false when dismissed or when there is
  // none). Nothing waits for it.
  virtual void ChooseFile(platform::FileDialogType type, bool save,
                          const std::filesystem::path& initialFolder, const std::string& defaultName,
                          platform::Dialogs::FileChosen done) = 0;
  // The mute gap of `gapSeconds`, then the silence and resets of `what` inside it.
  virtual void BeginLoad(double gapSeconds, LoadSilence what) = 0;
  // The current patch to the hardware link: the messages built and those that reached an output.
  virtual mkslink::PatchDumpCount DumpCurrentToMidi() = 0;
  // A folder chooser titled `title`, answered as ChooseFile is.
  virtual void ChooseFolder(const std::filesystem::path& initialFolder, const std::string& title,
                            platform::Dialogs::FileChosen done) = 0;
  // Remembers a folder the user chose for an import (IsChosenImportFolder then holds for it).
  virtual void RecordImportFolder(const std::filesystem::path& folder) = 0;
  // The link's bulk dumps (mkslink/DumpMachines.h); each transfer answers the page when it ends.
  virtual void RequestMksBulkDump() = 0;
  // Abandons any dump send, then arms the payload (fewer than 16 DATs only when the user confirmed
  // a partial restore of that many: mkslink::PrepareDumpPayload); false with the error text.
  virtual bool ArmMidFileDump(std::vector<std::uint8_t> payload, int confirmedPartialDats,
                              std::string& error) = 0;
  virtual void CancelMidFileDump() = 0;
  // The received dump and its DAT count, taken away (empty when none).
  virtual void TakeReceivedDump(std::vector<std::uint8_t>& dump, int& datCount) = 0;
  // The library message (tag 204), with the one-time factory installation before the first.
  virtual void SendPresetLibrary() = 0;
  // A folder the user chose for an import in this instance (bulkImportComplete may write there).
  virtual bool IsChosenImportFolder(const std::filesystem::path& folder) const = 0;

 protected:
  ~PresetActionHost() = default;
};

// A chooser's answer for operation `op`: "cancelled" when nothing was chosen, else `then` with
// the path; an exception from `then` is logged and replied as the operation's error.
platform::Dialogs::FileChosen AfterChoice(PresetActionHost& host, std::string op,
                                          std::function<void(const std::filesystem::path&)> then);

// Runs one request and sends its reply. Never throws.
void RunPresetAction(PresetActionHost& host, std::string_view payload);

}  // namespace mv7::presets
