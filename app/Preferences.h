// The Preferences dialog's rules, without a display: PreferencesModel holds what every control
// of the dialog shows (the driver, the audio devices, buffer size, sample rate, the channel pairs,
// the MIDI input check list, the MIDI output and the MIDI channels) and carries out each user
// action on the host's settings. The toolkit's dialog (platform/gtk) is only a view of it, through
// the platform::PreferencesForm interface.
//
// Under a driver whose server decides the rate and the period (JACK), the two show the server's
// values, fixed. What the last audio reopen could not do is the dialog's status line.
//
// The dialog edits the host's settings record in place. Audio changes take effect on Apply, on
// OK when a device setting differs from the running stream's, or on Cancel when the record it
// restores (as it was when the dialog opened) differs from the running stream's: choosing another
// driver only lists its devices, so a driver chosen and chosen back leaves the stream, and its
// connections, as they were. Choosing a driver makes it the user's (settings.ini keeps it); MIDI changes take
// effect at once, and every change of the MIDI input check list writes settings.ini. A port that cannot be
// opened is unchecked (inputs) or falls back to "off" (output), with the port-busy warning; a chosen port
// that is not there now stays chosen and is shown "(missing)" (the host opens it again when it comes back),
// and so is every chosen port while the MIDI server (JACK) is gone.
//
// PreferencesHost is what the dialog needs of the application host; the program adapts the host
// to it and the tests use a fake. Threads: the user-interface thread only.
// Tests: tests/app/Preferences_test.cpp.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "app/StandaloneSettings.h"
#include "platform/Dialogs.h"

namespace mv7::app {

// One audio device as the dialog shows it.
struct AudioDeviceDetails {
  std::string name;  // the displayed name, as settings.ini stores it
  int inputChannels = 0;
  int outputChannels = 0;
  std::vector<int> sampleRates;  // in the audio library's order
  int serverBufferFrames = 0;    // non-zero: a server runs the device at this period and rate
};

// One entry of the driver list, its index being the [audio] driver value.
struct AudioDriverChoice {
  std::string name;
  bool oneDeviceForBoth = false;  // the output device serves as input too (no input choice)
  bool hasControlPanel = false;   // "Config..." opens the driver's own panel
};

class PreferencesHost {
 public:
  // The record the dialog edits, the copy taken when it opened, the one the stream runs with.
  virtual StandaloneSettings& Settings() = 0;
  virtual StandaloneSettings& DialogStartSettings() = 0;
  virtual const StandaloneSettings& ActiveSettings() const = 0;

  virtual std::vector<AudioDriverChoice> AudioDrivers() const = 0;
  // Lists the devices of the driver setting, leaving the running stream as it is (the stream
  // changes driver only on OK or Apply, through ReopenAudio).
  virtual void ListAudioDevices() = 0;
  // Devices with inputs and devices with outputs of the driver last listed, in the audio library's order.
  virtual std::vector<AudioDeviceDetails> InputDevices() const = 0;
  virtual std::vector<AudioDeviceDetails> OutputDevices() const = 0;
  // Opens the stream the settings describe (of their driver), replacing a running one.
  virtual bool ReopenAudio() = 0;
  virtual bool AudioStreamRunning() const = 0;
  // What the last reopen could not do ("" when the stream started).
  virtual std::string AudioProblem() const = 0;
  virtual void OpenDriverControlPanel() = 0;

  // True when the MIDI objects exist (without them the MIDI controls stay empty).
  virtual bool HasMidi() const = 0;
  // True while the MIDI server (JACK) is gone and the host waits for it: no port can be listed,
  // and the chosen ones are shown missing.
  virtual bool MidiServerGone() const = 0;
  virtual void ProbeMidiIO() = 0;
  // "off", "all inputs (merged)", then the ports; "off", then the ports.
  virtual std::vector<std::string> MidiInputNames() const = 0;
  virtual std::vector<std::string> MidiOutputNames() const = 0;
  // Opens the output port `name` ("off" closes it); false when it could not be opened (the host
  // then sets the output setting to "off" and saves).
  virtual bool SelectMidiOutput(const std::string& name) = 0;
  // Opens exactly these input ports (closing the others); returns the names that are open.
  virtual std::vector<std::string> SelectMidiInputs(const std::vector<std::string>& names) = 0;
  virtual void SaveSettingsIni() = 0;
  // The ports the MKS-80 link holds (empty: none), for the warning's text.
  virtual std::string LinkInPortInUse() const = 0;
  virtual std::string LinkOutPortInUse() const = 0;
  // Changes whenever the host's device watch changed something (a port or the audio came or went).
  virtual std::uint64_t DeviceRevision() const = 0;

 protected:
  ~PreferencesHost() = default;
};

// Follows the name of a chosen MIDI port that is not there now.
inline constexpr const char* kMissingPortSuffix = " (missing)";

// The buffer sizes offered, in this order.
inline constexpr std::array<int, 11> kBufferSizeChoices = {32,  64,   96,   128,  192, 256,
                                                           512, 1024, 2048, 4096, 8192};

// The port-busy warning: caption and the two texts (the link's port, any other holder).
extern const char* const kPortBusyCaption;
extern const char* const kPortBusyLinkText;
extern const char* const kPortBusyText;

class PreferencesModel final : public platform::PreferencesForm {
 public:
  // Opens the dialog's state: fills every control from the host, probes the MIDI ports and takes
  // the copy that Cancel restores. `dialogs` shows the port-busy warning.
  PreferencesModel(PreferencesHost& host, platform::Dialogs& dialogs);

  platform::ComboView Combo(platform::PrefsCombo combo) const override;
  std::vector<platform::CheckItemView> MidiInputs() const override { return mMidiInputs; }
  bool ConfigEnabled() const override { return mConfigEnabled; }
  std::string StatusText() const override { return mHost.AudioProblem(); }
  std::uint64_t Revision() const override { return mRevision; }

  void OnComboSelected(platform::PrefsCombo combo, int index) override;
  void OnMidiInputToggled(int index, bool checked) override;
  bool OnButton(platform::PrefsButton button) override;
  // Follows the host's device watch: a MIDI port that came back loses its "(missing)", and the
  // status line says what the audio does now.
  void Poll() override;

  // How the dialog ended: true for OK (valid once OnButton returned true).
  bool EndedWithOk() const { return mEndedWithOk; }

 private:
  platform::ComboView& Box(platform::PrefsCombo combo) { return mCombos[std::size_t(combo)]; }
  AudioDriverChoice Driver(int index) const;
  void FillAudioControls();
  void FillAudioDeviceLists();
  void FillChannelPair(platform::PrefsCombo left, platform::PrefsCombo right, int channels, int leftValue,
                       int rightValue);
  void FillSampleRateList(const AudioDeviceDetails* input, const AudioDeviceDetails* output);
  bool FillMidiControls();
  void ShowPortBusyWarning(bool linkPort);
  void Changed() { ++mRevision; }

  PreferencesHost& mHost;
  platform::Dialogs& mDialogs;
  std::array<platform::ComboView, platform::kPrefsComboCount> mCombos;
  std::vector<int> mSampleRateData;  // the rate of each sample-rate item
  int mServerPeriod = 0;             // the output device's server period (0: none)
  std::vector<platform::CheckItemView> mMidiInputs;
  struct InputPort {
    std::string name;  // the port's own name (an item's text may add the missing mark)
    bool missing = false;
  };
  std::vector<InputPort> mMidiInputPorts;  // one for each of mMidiInputs
  std::string mMissingOutput;              // the chosen output when it is not listed
  bool mConfigEnabled = false;
  bool mEndedWithOk = false;
  std::uint64_t mRevision = 1;
  std::uint64_t mDeviceRevision = 0;  // the host's, as last taken in
};

}  // namespace mv7::app
