// MainHost: the application host (IPlugAPPHost) as the main window and the Preferences dialog see
// it. It reads the editor's size and limits from the plug-in, opens the editor in the window (and
// tells the framework class which window to resize), and hands the dialog the host's settings,
// devices and ports. Going, it takes the process-wide host and destroys it: audio and MIDI stop
// and the plug-in is deleted, as when the main window is destroyed.
// Threads: the user-interface thread. Tests: tests/app/MainHost_test.cpp.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/AppHost.h"
#include "app/MainWindow.h"
#include "app/Preferences.h"
#include "mkslink/MidiPortIo.h"

namespace mv7::app {

// One of the page's own start steps, in milliseconds since the process started.
struct PageStartStep {
  const char* name;
  double ms;
};

// The page's start steps from its answer ({"module","fonts","render","state","complete","frame"}: wall-clock
// milliseconds), those that fall between the process's start and `nowMs`, earliest first.
// Anything else in the text is ignored; text that is no JSON object gives none.
std::vector<PageStartStep> PageStartSteps(const std::string& json, double startEpochMs, double nowMs);

// The Preferences dialog's status line when the program was started with --no-io.
inline constexpr const char* kNoIoStatus =
    "Started with --no-io: no audio or MIDI device is opened, so none is listed. Start without --no-io to "
    "choose one.";

class MainHost final : public MainWindowHost, public PreferencesHost {
 public:
  // `host` is the process-wide host (IPlugAPPHost::Instance()); `drivers` name the driver
  // numbers for the dialog (the back-ends are the program's business, not this library's).
  MainHost(IPlugAPPHost& host, std::vector<AudioDriverChoice> drivers);
  // Keeps the program's state for the next start (when it was loaded), then destroys the
  // process-wide host.
  ~MainHost() override;
  MainHost(const MainHost&) = delete;
  MainHost& operator=(const MainHost&) = delete;

  // --- MainWindowHost ---
  platform::LogicalSize EditorSize() const override;
  platform::LogicalSize EditorMinSize() const override;
  platform::LogicalSize EditorMaxSize() const override;
  bool HostMayResize() const override { return mHost.Plugin().HostMayResize(); }
  void OnParentWindowResize(int width, int height) override {
    mHost.Plugin().OnParentWindowResize(width, height);
  }
  void OpenEditor(platform::AppWindow& window) override;
  void CloseEditor() override;
  PreferencesHost* Preferences() override { return this; }
  void SaveSettingsIni() override { mHost.SaveSettingsIni(); }
  // The devices and MIDI ports, then the audio stream (the program loaded the settings when it
  // made the host).
  void StartDevices() override;
  // Asks the page in the editor's web view (a script; unanswered while the view is not ready).
  void AskFirstFrame(std::function<void(bool drawn)> answer) override;
  // The editor page's own word (its start steps, sent once its first complete frame is shown).
  void WatchFirstFrame(std::function<void()> drawn) override;
  void WatchAudio(std::function<void()> changed) override { mHost.SetAudioListener(std::move(changed)); }

  // --- PreferencesHost ---
  StandaloneSettings& Settings() override { return mHost.Settings(); }
  StandaloneSettings& DialogStartSettings() override { return mHost.DialogStartSettings(); }
  const StandaloneSettings& ActiveSettings() const override { return mHost.ActiveSettings(); }
  std::vector<AudioDriverChoice> AudioDrivers() const override { return mDrivers; }
  void ListAudioDevices() override { mHost.AudioApiFor(mHost.Settings().mAudioDriverType); }
  std::vector<AudioDeviceDetails> InputDevices() const override;
  std::vector<AudioDeviceDetails> OutputDevices() const override;
  bool ReopenAudio() override { return mHost.ReopenAudio(); }
  bool AudioStreamRunning() const override;
  // Started without devices, the dialog's lists are empty: its status line says why.
  std::string AudioProblem() const override { return mHost.NoIO() ? kNoIoStatus : mHost.AudioProblem(); }
  void OpenDriverControlPanel() override {}
  bool HasMidi() const override { return mHost.Midi().HasObjects(); }
  bool MidiServerGone() const override { return mHost.Midi().Suspended(); }
  void ProbeMidiIO() override { mHost.Midi().ProbePorts(); }
  std::vector<std::string> MidiInputNames() const override { return mHost.Midi().InputNames(); }
  std::vector<std::string> MidiOutputNames() const override { return mHost.Midi().OutputNames(); }
  bool SelectMidiOutput(const std::string& name) override {
    return mHost.Midi().SelectDevice(kMidiOut, name);
  }
  std::vector<std::string> SelectMidiInputs(const std::vector<std::string>& names) override;
  // The ports the hardware link holds open: a device port among them gets the link's warning.
  std::string LinkInPortInUse() const override { return mkslink::LinkInPortInUse(); }
  std::string LinkOutPortInUse() const override { return mkslink::LinkOutPortInUse(); }
  std::uint64_t DeviceRevision() const override { return mHost.DeviceRevision(); }

 private:
  std::vector<AudioDeviceDetails> Devices(bool inputs) const;
  // Logs the page's start steps (its JSON marks) the first time it is called.
  void LogPageStartSteps(const std::string& json);

  IPlugAPPHost& mHost;
  std::vector<AudioDriverChoice> mDrivers;
  // The page's start steps are logged once, from its own word or the first answer that finds its
  // frame drawn.
  std::shared_ptr<bool> mPageStartLogged = std::make_shared<bool>(false);
};

}  // namespace mv7::app
