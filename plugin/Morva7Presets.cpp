// The plug-in's side of the patch library: the preset actions run over the plug-in as their
// host (presets/PresetActions.h), the library listing with the once-per-process factory
// installation (the page's start's listing made off the user-interface thread where the object
// is told to), and the hand-over of a load's resets to the audio thread.
#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>

#include <nlohmann/json.hpp>

#include "platform/FileDialogs.h"
#include "plugin/Morva7.h"
#include "plugin/framework/AudioThreadScope.h"
#include "presets/FactoryPresets.h"
#include "presets/PresetActions.h"
#include "presets/PresetLibrary.h"
#include "presets/PresetPaths.h"
#include "support/Logger.h"

namespace mv7::plugin {

void Morva7::HandlePresetAction(std::string_view payload) {
  // A local class has its member function's access: the host reaches the private hooks.
  class Host final : public presets::PresetActionHost {
   public:
    explicit Host(Morva7& m) : mM(m) {}
    params::ParamSink& Params() override { return mM; }
    double RealValue(int index) const override {
      const iplug::IParam* p = mM.ParamAt(index);
      return p ? p->Value() : 0.0;
    }
    void SendToPage(int msgTag, const nlohmann::json& value) override { mM.SendJsonToUI(msgTag, value); }
    void ChooseFile(platform::FileDialogType type, bool save, const std::filesystem::path& initialFolder,
                    const std::string& defaultName, platform::Dialogs::FileChosen done) override {
      if (!mM.mDialogs) return done(false, {});
      platform::ChooseFile(*mM.mDialogs, type, save, initialFolder, defaultName,
                           mM.WhileAlive(std::move(done)));
    }
    void BeginLoad(double gapSeconds, presets::LoadSilence what) override {
      mM.RequestMuteGap(gapSeconds);
      mM.RequestLoadSilence(what.upper, what.lower, what.effects);
    }
    mkslink::PatchDumpCount DumpCurrentToMidi() override { return mM.DumpCurrentToMidi(); }
    void ChooseFolder(const std::filesystem::path& initialFolder, const std::string& title,
                      platform::Dialogs::FileChosen done) override {
      if (!mM.mDialogs) return done(false, {});
      platform::ChooseFolder(*mM.mDialogs, initialFolder, title, mM.WhileAlive(std::move(done)));
    }
    void RecordImportFolder(const std::filesystem::path& folder) override { mM.RecordImportFolder(folder); }
    void RequestMksBulkDump() override { mM.RequestMksBulkDump(); }
    bool ArmMidFileDump(std::vector<std::uint8_t> payload, int confirmedPartialDats,
                        std::string& error) override {
      return mM.ArmMidFileDump(std::move(payload), confirmedPartialDats, error);
    }
    void CancelMidFileDump() override { mM.CancelMidFileDump(); }
    void TakeReceivedDump(std::vector<std::uint8_t>& dump, int& datCount) override {
      mM.TakeReceivedDump(dump, datCount);
    }
    void SendPresetLibrary() override { mM.SendPresetLibrary(); }
    bool IsChosenImportFolder(const std::filesystem::path& folder) const override {
      const auto& chosen = mM.mImportFolders;
      return std::any_of(chosen.begin(), chosen.end(), [&](const std::filesystem::path& f) {
        std::error_code a, b;
        const auto x = std::filesystem::weakly_canonical(f, a);
        const auto y = std::filesystem::weakly_canonical(folder, b);
        return !a && !b && x == y;
      });
    }

   private:
    Morva7& mM;
  };
  // Kept with the instance: a chooser answers after this call (the plug-ins' editor program).
  if (!mPresetHost) mPresetHost = std::make_shared<Host>(*this);
  presets::RunPresetAction(*mPresetHost, payload);
}

platform::Dialogs::FileChosen Morva7::WhileAlive(platform::Dialogs::FileChosen done) {
  return [alive = std::weak_ptr<Morva7*>(mAliveToken), done = std::move(done)](
             bool chosen, const std::filesystem::path& path) {
    if (alive.lock()) done(chosen, path);
  };
}

namespace {

// The factory patches installed once per process (a second listing waits until that is done),
// then the listing; nothing once `stopped` says so between files. Any thread.
nlohmann::json ListLibrary(const std::filesystem::path& root, const std::function<bool()>& stopped = {}) {
  static std::once_flag factoryOnce;
  std::call_once(factoryOnce, [&] { presets::SyncFactoryPresets(root); });
  return presets::BuildPresetLibrary(root, stopped);
}

}  // namespace

void Morva7::SendPresetLibrary() {
  ++mListingsSent;
  SendJsonToUI(presets::kPresetLibraryTag, ListLibrary(presets::GetPresetRoot()));
}

void Morva7::SendStartLibrary() {
  platform::UiLoop* loop = UiLoopOrNull();
  if (!mLibraryWorker || !loop) return SendPresetLibrary();
  // The host's GUI thread (or the module's idle thread) goes on; the worker reads the files and
  // posts the listing back to the loop, which runs it under the instance's lock.
  const int start = mPageStarts;
  const int listings = mListingsSent;
  mLibraryWorker->Post(
      [loop, worker = mLibraryWorker.get(), alive = std::weak_ptr<Morva7*>(mAliveToken), start, listings] {
        const auto began = std::chrono::steady_clock::now();
        const std::filesystem::path root = presets::GetPresetRoot();
        const nlohmann::json library = ListLibrary(root, [worker] { return worker->Stopping(); });
        if (worker->Stopping()) return;
        // The message's text is made here too: under the instance lock it would hold a host's
        // call waiting for the lock for as long.
        const std::size_t entries = library.at("patches").size();
        auto script = std::make_shared<const std::string>(JsonMsgScript(presets::kPresetLibraryTag, library));
        const long ms = static_cast<long>(
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - began)
                .count());
        loop->Post([alive, script, entries, start, listings, ms] {
          const auto self = alive.lock();
          if (!self) return;
          Morva7& m = **self;
          if (start != m.mPageStarts || listings != m.mListingsSent) {
            Logger::Instance().Log(
                "PresetLibrary: the start's listing dropped (the page started again or has a newer one)");
            return;
          }
          ++m.mListingsSent;
          m.SendScript(*script);
          Logger::Instance().Log("PresetLibrary sent: %zu entries, listed in the background in %ld ms",
                                 entries, ms);
        });
      });
}

void Morva7::RecordImportFolder(const std::filesystem::path& folder) {
  if (!folder.empty()) mImportFolders.push_back(folder);
}

void Morva7::RequestLoadSilence(bool upper, bool lower, bool effects) {
  const std::int32_t what =
      (upper ? kSilenceUpper : 0) | (lower ? kSilenceLower : 0) | (effects ? kResetEffects : 0);
  if (what == 0) return;
  // The same rule as a parameter change: the engines' owner does it. While no block can run,
  // that is this thread under the direct-apply lock; otherwise the audio thread, in the gap.
  if (!iplug::AudioThreadScope::Active() && !iplug::ProcessCallScope::Active() &&
      !mProcessingActive.load(std::memory_order_acquire)) {
    std::lock_guard lock(mDirectApplyLock);
    if (!mProcessingActive.load(std::memory_order_relaxed)) {
      ApplyLoadSilence(what | mLoadSilence.exchange(0, std::memory_order_acq_rel), true);
      return;
    }
  }
  mLoadSilence.fetch_or(what, std::memory_order_acq_rel);
}

void Morva7::ApplyLoadSilence(int what, bool hard) noexcept {
  for (auto [bit, part] : {std::pair{kSilenceUpper, &mUpper}, std::pair{kSilenceLower, &mLower}}) {
    if (!(what & bit)) continue;
    if (hard)
      part->Reset();
    else
      part->AllNotesOff();
  }
  if (hard && (what & kSilenceUpper) && (what & kSilenceLower)) {
    SharedNoise.Restart();
    mDecimatorL.Reset();
    mDecimatorR.Reset();
    // The DC blockers sit after the gap: clearing them would step the output. Their tail of
    // the old patch decays within the gap to about -70 dB against a note.
  }
  if (what & kResetEffects) mRack.ResetActiveEffects();
}

}  // namespace mv7::plugin
