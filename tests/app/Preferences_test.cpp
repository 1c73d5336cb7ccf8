// The Preferences dialog's rules on a fake host: what the controls show when it opens, the driver
// change, the channel pairs, the sample-rate list, MIDI ports that cannot be opened, and what OK,
// Apply and Cancel do to the settings and the audio stream.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "app/Preferences.h"
#include "platform/fakes/DialogsFake.h"

using mv7::app::AudioDeviceDetails;
using mv7::app::AudioDriverChoice;
using mv7::app::PreferencesModel;
using mv7::app::StandaloneSettings;
using mv7::platform::DialogsFake;
using mv7::platform::PrefsButton;
using mv7::platform::PrefsCombo;

namespace {

using Strings = std::vector<std::string>;

// A host with two drivers: "Plain" (separate input and output devices) and "Server" (one device
// for both, with a control panel), and MIDI ports some of which are "busy".
class FakeHost final : public mv7::app::PreferencesHost {
 public:
  StandaloneSettings settings, dialogStart, active;
  std::vector<std::vector<AudioDeviceDetails>> inputsByDriver{
      {{"Mic", 2, 0, {44100, 48000, 96000}}, {"Line In 8", 8, 0, {48000}}}, {{"Server", 2, 2, {48000}}}};
  std::vector<std::vector<AudioDeviceDetails>> outputsByDriver{
      {{"Speakers", 0, 2, {22050, 44100, 48000}}, {"Mono Out", 0, 1, {48000, 96000}}},
      {{"Server", 2, 2, {48000}, 256}}};
  std::string audioProblem;
  Strings midiIns{"off", "all inputs (merged)", "Keys", "Pads", "Link In"};
  Strings midiOuts{"off", "Synth", "Link Out"};
  std::set<std::string> busy{"Pads", "Link In", "Link Out"};
  Strings openInputs;
  bool midi = true;
  bool serverGone = false;
  bool running = false;
  std::uint64_t deviceRevision = 0;
  int createApi = 0, listDevices = 0, reopen = 0, saves = 0, panels = 0, probes = 0;

  StandaloneSettings& Settings() override { return settings; }
  StandaloneSettings& DialogStartSettings() override { return dialogStart; }
  const StandaloneSettings& ActiveSettings() const override { return active; }
  std::vector<AudioDriverChoice> AudioDrivers() const override {
    return {{"Plain", false, false}, {"Server", true, true}};
  }
  // As the host does: the devices are those of the driver setting, a listing leaves the stream
  // alone, and a reopen of another driver makes a new audio object and starts its stream.
  void ListAudioDevices() override { ++listDevices; }
  std::vector<AudioDeviceDetails> InputDevices() const override {
    return inputsByDriver[std::size_t(settings.mAudioDriverType)];
  }
  std::vector<AudioDeviceDetails> OutputDevices() const override {
    return outputsByDriver[std::size_t(settings.mAudioDriverType)];
  }
  bool ReopenAudio() override {
    ++reopen;
    if (settings.mAudioDriverType != active.mAudioDriverType) ++createApi;
    active = settings;
    running = true;
    return true;
  }
  bool AudioStreamRunning() const override { return running; }
  std::string AudioProblem() const override { return audioProblem; }
  void OpenDriverControlPanel() override { ++panels; }
  bool HasMidi() const override { return midi; }
  bool MidiServerGone() const override { return serverGone; }
  void ProbeMidiIO() override { ++probes; }
  Strings MidiInputNames() const override { return midiIns; }
  Strings MidiOutputNames() const override { return midiOuts; }
  bool SelectMidiOutput(const std::string& name) override {
    if (!busy.count(name)) return true;
    settings.mMidiOutDev = "off";  // as the host does when a port fails
    ++saves;
    return false;
  }
  Strings SelectMidiInputs(const Strings& names) override {
    openInputs.clear();
    for (const auto& n : names) {
      if (!busy.count(n)) openInputs.push_back(n);
    }
    return openInputs;
  }
  void SaveSettingsIni() override { ++saves; }
  std::string LinkInPortInUse() const override { return "Link In"; }
  std::string LinkOutPortInUse() const override { return "Link Out"; }
  std::uint64_t DeviceRevision() const override { return deviceRevision; }
};

Strings Items(const PreferencesModel& m, PrefsCombo c) { return m.Combo(c).items; }
int Selected(const PreferencesModel& m, PrefsCombo c) { return m.Combo(c).selected; }

Strings Checked(const PreferencesModel& m) {
  Strings names;
  for (const auto& item : m.MidiInputs()) {
    if (item.checked) names.push_back(item.text);
  }
  return names;
}

struct Preferences : ::testing::Test {
  FakeHost host;
  DialogsFake dialogs;
  void SetUp() override {
    host.settings.mAudioInDev = "Mic";
    host.settings.mAudioOutDev = "Speakers";
    host.settings.mAudioSR = 48000;
    host.settings.mMidiInDev = "Keys";
    host.settings.mMidiOutDev = "Synth";
    host.active = host.settings;
    host.running = true;
  }
};

}  // namespace

TEST_F(Preferences, OpeningShowsTheSettingsAndKeepsACopyForCancel) {
  host.settings.mMidiInChan = 3;
  host.settings.mBufferSize = 256;
  PreferencesModel m(host, dialogs);
  EXPECT_EQ(Items(m, PrefsCombo::kDriver), (Strings{"Plain", "Server"}));
  EXPECT_EQ(Selected(m, PrefsCombo::kDriver), 0);
  EXPECT_EQ(Items(m, PrefsCombo::kInputDevice), (Strings{"Mic", "Line In 8"}));
  EXPECT_TRUE(m.Combo(PrefsCombo::kInputDevice).enabled);
  EXPECT_FALSE(m.ConfigEnabled());
  EXPECT_EQ(Selected(m, PrefsCombo::kOutputDevice), 0);
  // Rates both devices offer, in the input device's order; the saved one selected.
  EXPECT_EQ(Items(m, PrefsCombo::kSampleRate), (Strings{"44100", "48000"}));
  EXPECT_EQ(Selected(m, PrefsCombo::kSampleRate), 1);
  EXPECT_EQ(Items(m, PrefsCombo::kBufferSize),
            (Strings{"32", "64", "96", "128", "192", "256", "512", "1024", "2048", "4096", "8192"}));
  EXPECT_EQ(Selected(m, PrefsCombo::kBufferSize), 5);
  // The left channel never offers the last one.
  EXPECT_EQ(Items(m, PrefsCombo::kInputLeft), (Strings{"1"}));
  EXPECT_EQ(Items(m, PrefsCombo::kInputRight), (Strings{"1", "2"}));
  EXPECT_EQ(Selected(m, PrefsCombo::kInputRight), 1);
  // MIDI: ports without "off" and "all inputs (merged)", the saved ones checked.
  ASSERT_EQ(m.MidiInputs().size(), 3u);
  EXPECT_EQ(Checked(m), (Strings{"Keys"}));
  EXPECT_EQ(Selected(m, PrefsCombo::kMidiOutputDevice), 1);
  EXPECT_EQ(Items(m, PrefsCombo::kMidiInputChannel).size(), 17u);
  EXPECT_EQ(Items(m, PrefsCombo::kMidiInputChannel).front(), "all");
  EXPECT_EQ(Selected(m, PrefsCombo::kMidiInputChannel), 3);
  EXPECT_EQ(host.probes, 1);
  EXPECT_TRUE(host.dialogStart.Equals(host.settings));
  EXPECT_EQ(host.saves, 0);
}

TEST_F(Preferences, MidiInputChecksFollowTheSavedChoice) {
  struct Case {
    const char* setting;
    Strings checked;
  };
  const Case cases[] = {{"all inputs (merged)", {"Keys", "Pads", "Link In"}},
                        {"Keys\tLink In", {"Keys", "Link In"}},
                        {"\tPads\t\t", {"Pads"}},
                        {"off", {}},
                        {"Gone\tKeys", {"Keys", "Gone (missing)"}}};
  for (const Case& c : cases) {
    host.settings.mMidiInDev = c.setting;
    PreferencesModel m(host, dialogs);
    EXPECT_EQ(Checked(m), c.checked) << c.setting;
  }
}

TEST_F(Preferences, ChosenMidiPortsNotThereNowAreShownMissingAndStayChosen) {
  host.settings.mMidiOutDev = "Unplugged Synth";
  host.settings.mMidiInDev = "Keys\tUnplugged Keys";
  PreferencesModel m(host, dialogs);
  EXPECT_EQ(Items(m, PrefsCombo::kMidiOutputDevice),
            (Strings{"off", "Synth", "Link Out", "Unplugged Synth (missing)"}));
  EXPECT_EQ(Selected(m, PrefsCombo::kMidiOutputDevice), 3);
  EXPECT_EQ(Checked(m), (Strings{"Keys", "Unplugged Keys (missing)"}));
  EXPECT_EQ(host.saves, 0) << "nothing changed";

  // Another input ticked: the missing one stays chosen, by its own name, without a warning.
  m.OnMidiInputToggled(1, true);  // Pads, held elsewhere
  m.OnMidiInputToggled(1, false);
  const std::size_t before = dialogs.Messages().size();
  m.OnMidiInputToggled(0, false);
  m.OnMidiInputToggled(0, true);
  EXPECT_EQ(dialogs.Messages().size(), before);
  EXPECT_EQ(host.settings.mMidiInDev, "Keys\tUnplugged Keys");
  // Unticking the missing port forgets it.
  m.OnMidiInputToggled(3, false);
  EXPECT_EQ(host.settings.mMidiInDev, "Keys");

  // The output: another port and back to the missing one, which then waits for its port.
  m.OnComboSelected(PrefsCombo::kMidiOutputDevice, 1);
  EXPECT_EQ(host.settings.mMidiOutDev, "Synth");
  m.OnComboSelected(PrefsCombo::kMidiOutputDevice, 3);
  EXPECT_EQ(host.settings.mMidiOutDev, "Unplugged Synth");
}

TEST_F(Preferences, WithoutMidiObjectsTheMidiControlsStayEmpty) {
  host.midi = false;
  PreferencesModel m(host, dialogs);
  EXPECT_TRUE(m.MidiInputs().empty());
  EXPECT_TRUE(Items(m, PrefsCombo::kMidiOutputDevice).empty());
  EXPECT_TRUE(Items(m, PrefsCombo::kMidiInputChannel).empty());
  EXPECT_EQ(host.settings.mMidiOutDev, "Synth");  // nothing decided without ports to look at
}

TEST_F(Preferences, WhileTheMidiServerIsGoneTheChosenPortsShowMissing) {
  host.midi = false;  // no MIDI object can be made without the server
  host.serverGone = true;
  host.midiIns = {"off", "all inputs (merged)"};
  host.midiOuts = {"off"};
  host.settings.mMidiInDev = "Keys\tPads";
  PreferencesModel m(host, dialogs);
  EXPECT_EQ(Checked(m), (Strings{"Keys (missing)", "Pads (missing)"}));
  EXPECT_EQ(Items(m, PrefsCombo::kMidiOutputDevice), (Strings{"off", "Synth (missing)"}));
  EXPECT_EQ(Selected(m, PrefsCombo::kMidiOutputDevice), 1);
  EXPECT_EQ(Items(m, PrefsCombo::kMidiInputChannel).size(), 17u);
  EXPECT_EQ(host.settings.mMidiInDev, "Keys\tPads");  // the choices are untouched
  EXPECT_EQ(host.settings.mMidiOutDev, "Synth");
}

TEST_F(Preferences, ADriverChoiceListsItsDevicesAndPicksTheFirstLeavingTheStreamAlone) {
  host.settings.mAudioOutChanL = 5;
  PreferencesModel m(host, dialogs);
  m.OnComboSelected(PrefsCombo::kDriver, 0);  // the same driver: nothing happens but the pick is the user's
  EXPECT_EQ(host.listDevices, 0);
  EXPECT_TRUE(host.settings.mDriverChosen);

  m.OnComboSelected(PrefsCombo::kDriver, 1);
  EXPECT_EQ(host.settings.mAudioDriverType, 1);
  EXPECT_EQ(host.listDevices, 1);
  EXPECT_TRUE(host.running);
  EXPECT_EQ(host.createApi, 0);
  EXPECT_EQ(host.settings.mAudioInDev, "Server");
  EXPECT_EQ(host.settings.mAudioOutDev, "Server");
  EXPECT_EQ(host.settings.mAudioOutChanL, 1);
  EXPECT_EQ(host.settings.mAudioOutChanR, 2);
  // One device serves both ways: no input choice, and the driver's panel is offered.
  EXPECT_FALSE(m.Combo(PrefsCombo::kInputDevice).enabled);
  EXPECT_TRUE(m.ConfigEnabled());
  EXPECT_EQ(Items(m, PrefsCombo::kSampleRate), (Strings{"48000"}));
  EXPECT_EQ(host.reopen, 0);  // audio changes wait for Apply or OK

  // "Config..." does nothing until a stream of that driver runs.
  m.OnButton(PrefsButton::kConfig);
  EXPECT_EQ(host.panels, 0);
  m.OnButton(PrefsButton::kApply);
  EXPECT_EQ(host.createApi, 1);
  m.OnButton(PrefsButton::kConfig);
  EXPECT_EQ(host.panels, 1);
}

TEST_F(Preferences, RightChannelFollowsTheLeftAndSnapsBack) {
  host.settings.mAudioInDev = "Line In 8";
  PreferencesModel m(host, dialogs);
  ASSERT_EQ(Items(m, PrefsCombo::kInputLeft).size(), 7u);
  ASSERT_EQ(Items(m, PrefsCombo::kInputRight).size(), 8u);
  m.OnComboSelected(PrefsCombo::kInputLeft, 2);  // "3"
  EXPECT_EQ(host.settings.mAudioInChanL, 3);
  EXPECT_EQ(host.settings.mAudioInChanR, 4);
  EXPECT_EQ(Selected(m, PrefsCombo::kInputRight), 3);
  m.OnComboSelected(PrefsCombo::kInputRight, 1);  // "2" chosen directly
  EXPECT_EQ(Selected(m, PrefsCombo::kInputRight), 3);
  EXPECT_EQ(host.settings.mAudioInChanR, 4);

  // A new input device starts again at channels 1 and 2.
  m.OnComboSelected(PrefsCombo::kInputDevice, 0);
  EXPECT_EQ(host.settings.mAudioInDev, "Mic");
  EXPECT_EQ(host.settings.mAudioInChanL, 1);
  EXPECT_EQ(host.settings.mAudioInChanR, 2);
  EXPECT_EQ(Selected(m, PrefsCombo::kInputLeft), 0);
}

TEST_F(Preferences, OneChannelOutputOffersNoLeftAndOnlyOneRight) {
  PreferencesModel m(host, dialogs);
  m.OnComboSelected(PrefsCombo::kOutputDevice, 1);  // "Mono Out"
  EXPECT_EQ(host.settings.mAudioOutDev, "Mono Out");
  EXPECT_TRUE(Items(m, PrefsCombo::kOutputLeft).empty());
  EXPECT_EQ(Items(m, PrefsCombo::kOutputRight), (Strings{"1"}));
  // Rates: the input device's (Mic) that the new output offers too.
  EXPECT_EQ(Items(m, PrefsCombo::kSampleRate), (Strings{"48000", "96000"}));
}

TEST_F(Preferences, WithoutInputDevicesTheRatesComeFromTheOutputDevice) {
  host.inputsByDriver[0].clear();
  PreferencesModel m(host, dialogs);
  EXPECT_TRUE(Items(m, PrefsCombo::kInputDevice).empty());
  EXPECT_EQ(Items(m, PrefsCombo::kSampleRate), (Strings{"22050", "44100", "48000"}));
  EXPECT_EQ(Selected(m, PrefsCombo::kSampleRate), 2);
}

TEST_F(Preferences, BufferAndRateChoicesGoToTheSettings) {
  PreferencesModel m(host, dialogs);
  m.OnComboSelected(PrefsCombo::kBufferSize, 2);
  EXPECT_EQ(host.settings.mBufferSize, 96);
  m.OnComboSelected(PrefsCombo::kSampleRate, 0);
  EXPECT_EQ(host.settings.mAudioSR, 44100);
  m.OnComboSelected(PrefsCombo::kMidiOutputChannel, 16);
  EXPECT_EQ(host.settings.mMidiOutChan, 16);
  m.OnComboSelected(PrefsCombo::kBufferSize, 11);  // outside the list: ignored
  EXPECT_EQ(host.settings.mBufferSize, 96);
}

TEST_F(Preferences, BusyMidiInputsAreUncheckedWithTheirWarning) {
  PreferencesModel m(host, dialogs);
  const int saves = host.saves;
  m.OnMidiInputToggled(1, true);  // "Pads", held by another program
  EXPECT_EQ(Checked(m), (Strings{"Keys"}));
  ASSERT_EQ(dialogs.Messages().size(), 1u);
  EXPECT_EQ(dialogs.Messages()[0].caption, "Morva-7");
  EXPECT_EQ(dialogs.Messages()[0].text, mv7::app::kPortBusyText);
  EXPECT_EQ(dialogs.Messages()[0].icon, mv7::platform::MessageIcon::kWarning);
  EXPECT_EQ(host.settings.mMidiInDev, "Keys");
  EXPECT_EQ(host.saves, saves + 1);

  m.OnMidiInputToggled(2, true);  // "Link In", held by the MKS-80 link
  ASSERT_EQ(dialogs.Messages().size(), 2u);
  EXPECT_EQ(dialogs.Messages()[1].text, mv7::app::kPortBusyLinkText);
  EXPECT_NE(dialogs.Messages()[1].text.find("MKS-80"), std::string::npos);

  m.OnMidiInputToggled(0, false);  // nothing left: "off"
  EXPECT_EQ(host.settings.mMidiInDev, "off");
  EXPECT_EQ(dialogs.Messages().size(), 2u);
}

TEST_F(Preferences, CheckedInputsAreSavedJoinedByTabs) {
  host.busy.clear();
  PreferencesModel m(host, dialogs);
  m.OnMidiInputToggled(2, true);
  m.OnMidiInputToggled(1, true);
  EXPECT_EQ(host.openInputs, (Strings{"Keys", "Pads", "Link In"}));
  EXPECT_EQ(host.settings.mMidiInDev, "Keys\tPads\tLink In");
}

TEST_F(Preferences, BusyMidiOutputFallsBackToOff) {
  PreferencesModel m(host, dialogs);
  m.OnComboSelected(PrefsCombo::kMidiOutputDevice, 2);  // "Link Out"
  EXPECT_EQ(Selected(m, PrefsCombo::kMidiOutputDevice), 0);
  EXPECT_EQ(host.settings.mMidiOutDev, "off");
  ASSERT_EQ(dialogs.Messages().size(), 1u);
  EXPECT_EQ(dialogs.Messages()[0].text, mv7::app::kPortBusyLinkText);

  m.OnComboSelected(PrefsCombo::kMidiOutputDevice, 1);  // "Synth" opens
  EXPECT_EQ(host.settings.mMidiOutDev, "Synth");
  EXPECT_EQ(dialogs.Messages().size(), 1u);
}

TEST_F(Preferences, OkReopensAudioOnlyWhenADeviceSettingDiffersApplyAlways) {
  {
    PreferencesModel m(host, dialogs);
    EXPECT_TRUE(m.OnButton(PrefsButton::kOk));
    EXPECT_TRUE(m.EndedWithOk());
    EXPECT_EQ(host.reopen, 0);
  }
  {
    // MIDI changes take effect at once; they are no reason to cut the stream.
    PreferencesModel m(host, dialogs);
    m.OnMidiInputToggled(0, false);
    m.OnComboSelected(PrefsCombo::kMidiInputChannel, 3);
    m.OnComboSelected(PrefsCombo::kMidiOutputDevice, 0);
    EXPECT_TRUE(m.OnButton(PrefsButton::kOk));
    EXPECT_EQ(host.reopen, 0);
  }
  {
    PreferencesModel m(host, dialogs);
    EXPECT_FALSE(m.OnButton(PrefsButton::kApply));
    EXPECT_EQ(host.reopen, 1);
  }
  {
    PreferencesModel m(host, dialogs);
    m.OnComboSelected(PrefsCombo::kBufferSize, 1);
    EXPECT_TRUE(m.OnButton(PrefsButton::kOk));
    EXPECT_EQ(host.reopen, 2);
    EXPECT_EQ(host.active.mBufferSize, 64);
  }
  EXPECT_EQ(host.createApi, 0);
}

TEST_F(Preferences, ADriverChangedAndChangedBackNeverTouchesTheRunningStream) {
  // Running on the server's driver, on its second device, as the server runs it.
  host.outputsByDriver[1].push_back({"Recorder bus", 2, 2, {48000}, 256});
  host.settings.mAudioDriverType = 1;
  host.settings.mAudioInDev = host.settings.mAudioOutDev = "Recorder bus";
  host.settings.mBufferSize = 256;
  host.active = host.settings;
  for (PrefsButton end : {PrefsButton::kOk, PrefsButton::kCancel}) {
    SCOPED_TRACE(end == PrefsButton::kOk ? "OK" : "Cancel");
    host.reopen = 0;
    PreferencesModel m(host, dialogs);
    m.OnComboSelected(PrefsCombo::kDriver, 0);
    m.OnComboSelected(PrefsCombo::kDriver, 1);
    EXPECT_TRUE(host.running);
    EXPECT_TRUE(host.settings.SameAudio(host.active)) << "back on the stream's own devices";
    EXPECT_TRUE(m.OnButton(end));
    EXPECT_EQ(host.reopen, 0);
  }
  // A stream that failed before the dialog is tried again on OK and on Cancel (AudioProblem says the rest).
  for (PrefsButton end : {PrefsButton::kOk, PrefsButton::kCancel}) {
    host.running = false;
    host.reopen = 0;
    PreferencesModel m(host, dialogs);
    EXPECT_TRUE(m.OnButton(end));
    EXPECT_EQ(host.reopen, 1);
  }
}

TEST_F(Preferences, AnOpenDialogFollowsTheDeviceWatch) {
  host.settings.mMidiInDev = "Keys\tDrums";
  host.settings.mMidiOutDev = "Expander";
  PreferencesModel m(host, dialogs);
  EXPECT_EQ(Checked(m), (Strings{"Keys", "Drums (missing)"}));
  EXPECT_EQ(Items(m, PrefsCombo::kMidiOutputDevice).back(), "Expander (missing)");

  // Nothing changed: nothing is listed again.
  const int probes = host.probes;
  const auto revision = m.Revision();
  m.Poll();
  EXPECT_EQ(host.probes, probes);
  EXPECT_EQ(m.Revision(), revision);

  // The drums and the expander are plugged in; the server stopped.
  host.midiIns.push_back("Drums");
  host.midiOuts.push_back("Expander");
  host.audioProblem = "JACK: the server stopped; the audio starts again when it answers.";
  ++host.deviceRevision;
  m.Poll();
  EXPECT_EQ(host.probes, probes + 1);
  EXPECT_NE(m.Revision(), revision);
  EXPECT_EQ(Checked(m), (Strings{"Keys", "Drums"}));
  EXPECT_EQ(Items(m, PrefsCombo::kMidiOutputDevice), (Strings{"off", "Synth", "Link Out", "Expander"}));
  EXPECT_EQ(Selected(m, PrefsCombo::kMidiOutputDevice), 3);
  EXPECT_EQ(m.StatusText(), host.audioProblem);
  EXPECT_EQ(host.settings.mMidiInDev, "Keys\tDrums");  // the choices are untouched
}

TEST_F(Preferences, CancelRestoresTheSettingsAndReopensOnlyWhatTheDialogChanged) {
  {
    PreferencesModel m(host, dialogs);
    EXPECT_TRUE(m.OnButton(PrefsButton::kCancel));
    EXPECT_FALSE(m.EndedWithOk());
    EXPECT_EQ(host.reopen + host.createApi + host.listDevices, 0);
  }
  const StandaloneSettings before = host.settings;
  {
    // Chosen, never applied: the stream never changed, so nothing is reopened.
    PreferencesModel m(host, dialogs);
    m.OnComboSelected(PrefsCombo::kDriver, 1);
    m.OnComboSelected(PrefsCombo::kMidiInputChannel, 5);
    EXPECT_TRUE(m.OnButton(PrefsButton::kCancel));
    EXPECT_TRUE(host.settings.Equals(before));
    EXPECT_FALSE(host.settings.mDriverChosen) << "a cancelled pick is no pick";
    EXPECT_EQ(host.createApi + host.reopen, 0);
  }
  // Applied, then cancelled: the stream goes back to what it was.
  PreferencesModel m(host, dialogs);
  m.OnComboSelected(PrefsCombo::kDriver, 1);
  m.OnButton(PrefsButton::kApply);
  EXPECT_EQ(host.active.mAudioDriverType, 1);
  EXPECT_TRUE(m.OnButton(PrefsButton::kCancel));
  EXPECT_TRUE(host.settings.Equals(before));
  EXPECT_EQ(host.reopen, 2);
  EXPECT_EQ(host.createApi, 2);
  EXPECT_TRUE(host.active.SameAudio(before));
}

TEST_F(Preferences, AServersRateAndPeriodAreShownFixedAndWhatFailedIsTheStatusLine) {
  host.settings.mBufferSize = 512;
  host.settings.mAudioSR = 44100;
  PreferencesModel m(host, dialogs);
  EXPECT_EQ(m.StatusText(), "");
  EXPECT_TRUE(m.Combo(PrefsCombo::kBufferSize).enabled);
  m.OnComboSelected(PrefsCombo::kDriver, 1);
  EXPECT_EQ(Items(m, PrefsCombo::kBufferSize), (Strings{"256"}));
  EXPECT_EQ(Selected(m, PrefsCombo::kBufferSize), 0);
  EXPECT_FALSE(m.Combo(PrefsCombo::kBufferSize).enabled);
  EXPECT_EQ(Items(m, PrefsCombo::kSampleRate), (Strings{"48000"}));
  EXPECT_EQ(Selected(m, PrefsCombo::kSampleRate), 0);
  EXPECT_FALSE(m.Combo(PrefsCombo::kSampleRate).enabled);
  EXPECT_EQ(host.settings.mBufferSize, 256);
  EXPECT_EQ(host.settings.mAudioSR, 48000);

  host.audioProblem = "JACK: the audio device could not be opened.";
  EXPECT_FALSE(m.OnButton(PrefsButton::kApply));
  EXPECT_EQ(m.StatusText(), "JACK: the audio device could not be opened.");
  EXPECT_TRUE(dialogs.Messages().empty());

  // Back on a driver without a server, every size is offered again.
  m.OnComboSelected(PrefsCombo::kDriver, 0);
  EXPECT_EQ(Items(m, PrefsCombo::kBufferSize).size(), mv7::app::kBufferSizeChoices.size());
  EXPECT_TRUE(m.Combo(PrefsCombo::kSampleRate).enabled);
}

TEST_F(Preferences, FakeDialogRunsTheScriptAndReportsOk) {
  dialogs.SetPreferencesScript([](mv7::platform::PreferencesForm& form) {
    form.OnComboSelected(PrefsCombo::kBufferSize, 0);
    return PrefsButton::kOk;
  });
  PreferencesModel m(host, dialogs);
  EXPECT_TRUE(dialogs.RunPreferences(m));
  EXPECT_EQ(host.settings.mBufferSize, 32);
}
