#include "app/Preferences.h"

#include <algorithm>
#include <cstdio>

#include "app/AppHost.h"
#include "app/MidiDevices.h"
#include "support/Logger.h"

namespace mv7::app {

using platform::ComboView;
using platform::PrefsButton;
using platform::PrefsCombo;

const char* const kPortBusyCaption = "Morva-7";
const char* const kPortBusyLinkText =
    "This port is in use by Morva-7's MKS-80 connection\n(the MIDI icon next to the SYSEX label).\n"
    "Select \"None\" there to release the port.\n\n"
    "このポートは Morva-7 の MKS-80 接続\n(SYSEX ラベル横の MIDI アイコンメニュー) が使用しています。\n"
    "同メニューで None を選ぶと解放できます。";
const char* const kPortBusyText =
    "The MIDI port could not be selected because it is already in use.\n"
    "(It may be held by another application or by Morva-7's MKS-80 port.)\n\n"
    "ポートが既に使用中のため選択できません。\n"
    "(他のアプリまたは Morva-7 の MKS-80 用ポートが使用している可能性があります)";

namespace {

std::string IntText(int value) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%i", value);
  return buf;
}

// -1 when `text` is not among the items.
int IndexOf(const std::vector<std::string>& items, const std::string& text) {
  auto it = std::find(items.begin(), items.end(), text);
  return it == items.end() ? -1 : int(it - items.begin());
}

// An index into a list of `count`, or -1 (nothing selected) outside it.
int SelectionOrNone(int index, std::size_t count) {
  return index >= 0 && std::size_t(index) < count ? index : -1;
}

std::vector<std::string> ChannelItems() {
  std::vector<std::string> items{"all"};
  for (int c = 1; c <= 16; ++c) items.push_back(IntText(c));
  return items;
}

}  // namespace

PreferencesModel::PreferencesModel(PreferencesHost& host, platform::Dialogs& dialogs)
    : mHost(host), mDialogs(dialogs) {
  StandaloneSettings& s = mHost.Settings();
  ComboView& driver = Box(PrefsCombo::kDriver);
  for (const AudioDriverChoice& d : mHost.AudioDrivers()) driver.items.push_back(d.name);
  driver.selected = SelectionOrNone(s.mAudioDriverType, driver.items.size());
  FillAudioControls();
  mHost.ProbeMidiIO();
  FillMidiControls();
  mHost.DialogStartSettings().CopyFrom(mHost.Settings());
  mDeviceRevision = mHost.DeviceRevision();
}

void PreferencesModel::Poll() {
  const std::uint64_t now = mHost.DeviceRevision();
  if (now == mDeviceRevision) return;
  mDeviceRevision = now;
  // The choices are the host's settings, which the dialog edits in place: only what is there changed.
  mHost.ProbeMidiIO();
  FillMidiControls();
  FillAudioDeviceLists();
  Changed();
  std::string shown;
  for (const platform::CheckItemView& item : mMidiInputs)
    shown += (shown.empty() ? "" : ", ") + std::string(item.checked ? "[x] " : "[ ] ") + item.text;
  Logger::Instance().Log("Preferences: the devices changed; MIDI inputs shown: %s", shown.c_str());
}

ComboView PreferencesModel::Combo(PrefsCombo combo) const { return mCombos[std::size_t(combo)]; }

AudioDriverChoice PreferencesModel::Driver(int index) const {
  const auto drivers = mHost.AudioDrivers();
  return index >= 0 && std::size_t(index) < drivers.size() ? drivers[std::size_t(index)]
                                                           : AudioDriverChoice{};
}

void PreferencesModel::FillAudioControls() {
  FillAudioDeviceLists();
  ComboView& buffer = Box(PrefsCombo::kBufferSize);
  buffer = ComboView{};
  if (mServerPeriod > 0) {
    // The server's period is the only size there is.
    mHost.Settings().mBufferSize = mServerPeriod;
    buffer.items.push_back(IntText(mServerPeriod));
    buffer.enabled = false;
  } else {
    for (int size : kBufferSizeChoices) buffer.items.push_back(IntText(size));
  }
  buffer.selected = IndexOf(buffer.items, IntText(mHost.Settings().mBufferSize));
  Changed();
}

void PreferencesModel::FillAudioDeviceLists() {
  const StandaloneSettings& s = mHost.Settings();
  const AudioDriverChoice driver = Driver(Box(PrefsCombo::kDriver).selected);
  mConfigEnabled = driver.hasControlPanel;

  const auto inputs = mHost.InputDevices();
  const auto outputs = mHost.OutputDevices();
  ComboView& in = Box(PrefsCombo::kInputDevice);
  ComboView& out = Box(PrefsCombo::kOutputDevice);
  in = ComboView{};
  out = ComboView{};
  in.enabled = !driver.oneDeviceForBoth;
  for (const auto& d : inputs) in.items.push_back(d.name);
  for (const auto& d : outputs) out.items.push_back(d.name);
  // A saved device that is not listed shows the first one.
  const int inIndex = std::max(0, IndexOf(in.items, s.mAudioInDev));
  const int outIndex = std::max(0, IndexOf(out.items, s.mAudioOutDev));
  in.selected = SelectionOrNone(driver.oneDeviceForBoth ? outIndex : inIndex, in.items.size());
  out.selected = SelectionOrNone(outIndex, out.items.size());

  const AudioDeviceDetails* inDevice = inputs.empty() ? nullptr : &inputs[std::size_t(inIndex)];
  const AudioDeviceDetails* outDevice = outputs.empty() ? nullptr : &outputs[std::size_t(outIndex)];
  mServerPeriod = outDevice ? outDevice->serverBufferFrames : 0;
  FillChannelPair(PrefsCombo::kInputLeft, PrefsCombo::kInputRight, inDevice ? inDevice->inputChannels : 0,
                  s.mAudioInChanL, s.mAudioInChanR);
  FillChannelPair(PrefsCombo::kOutputLeft, PrefsCombo::kOutputRight,
                  outDevice ? outDevice->outputChannels : 0, s.mAudioOutChanL, s.mAudioOutChanR);
  FillSampleRateList(inDevice, outDevice);
  Changed();
}

void PreferencesModel::FillChannelPair(PrefsCombo left, PrefsCombo right, int channels, int leftValue,
                                       int rightValue) {
  // The left channel never offers the last one: the right channel always follows it.
  ComboView& l = Box(left);
  ComboView& r = Box(right);
  l.items.clear();
  r.items.clear();
  for (int c = 1; c < channels; ++c) l.items.push_back(IntText(c));
  for (int c = 1; c <= channels; ++c) r.items.push_back(IntText(c));
  l.selected = SelectionOrNone(leftValue - 1, l.items.size());
  r.selected = SelectionOrNone(rightValue - 1, r.items.size());
}

void PreferencesModel::FillSampleRateList(const AudioDeviceDetails* input, const AudioDeviceDetails* output) {
  ComboView& rates = Box(PrefsCombo::kSampleRate);
  rates.items.clear();
  mSampleRateData.clear();
  auto add = [&](int rate) {
    rates.items.push_back(IntText(rate));
    mSampleRateData.push_back(rate);
  };
  if (input) {
    // Rates both devices offer, in the input device's order.
    for (int rate : input->sampleRates) {
      if (!output) continue;
      for (int outRate : output->sampleRates) {
        if (outRate == rate) add(rate);
      }
    }
  } else if (output) {
    // Without any input device the output device alone decides (an output-only stream).
    for (int rate : output->sampleRates) add(rate);
  }
  rates.enabled = mServerPeriod == 0;
  if (mServerPeriod > 0 && !mSampleRateData.empty()) mHost.Settings().mAudioSR = mSampleRateData.front();
  rates.selected = IndexOf(rates.items, IntText(mHost.Settings().mAudioSR));
}

bool PreferencesModel::FillMidiControls() {
  mMidiInputs.clear();
  for (PrefsCombo c :
       {PrefsCombo::kMidiOutputDevice, PrefsCombo::kMidiInputChannel, PrefsCombo::kMidiOutputChannel}) {
    Box(c) = ComboView{};
  }
  Changed();
  // A server that went takes every port with it: the choices still show, as missing, and the
  // dialog keeps its size.
  if (!mHost.HasMidi() && !mHost.MidiServerGone()) return false;

  StandaloneSettings& s = mHost.Settings();
  const bool all = s.mMidiInDev == kAllMidiInputsMerged;
  const auto chosen = SplitPortNames(s.mMidiInDev);
  const auto listed = mHost.MidiInputNames();
  mMidiInputPorts.clear();
  for (const std::string& name : listed) {
    if (name == kMidiPortOff || name == kAllMidiInputsMerged) continue;
    const bool checked = all || std::find(chosen.begin(), chosen.end(), name) != chosen.end();
    mMidiInputs.push_back({name, checked});
    mMidiInputPorts.push_back({name, false});
  }
  // A chosen port that is not there now (unplugged) stays chosen, shown as missing: it opens
  // again by itself when it comes back.
  for (const std::string& name : chosen) {
    if (all || std::find(listed.begin(), listed.end(), name) != listed.end()) continue;
    mMidiInputs.push_back({name + kMissingPortSuffix, true});
    mMidiInputPorts.push_back({name, true});
  }

  ComboView& out = Box(PrefsCombo::kMidiOutputDevice);
  out.items = mHost.MidiOutputNames();
  out.selected = IndexOf(out.items, s.mMidiOutDev);
  mMissingOutput.clear();
  if (out.selected < 0 && !s.mMidiOutDev.empty() && s.mMidiOutDev != kMidiPortOff) {
    mMissingOutput = s.mMidiOutDev;
    out.items.push_back(s.mMidiOutDev + kMissingPortSuffix);
    out.selected = int(out.items.size()) - 1;
  } else if (out.selected < 0) {
    out.selected = out.items.empty() ? -1 : 0;
  }

  ComboView& inChan = Box(PrefsCombo::kMidiInputChannel);
  ComboView& outChan = Box(PrefsCombo::kMidiOutputChannel);
  inChan.items = ChannelItems();
  outChan.items = ChannelItems();
  inChan.selected = SelectionOrNone(s.mMidiInChan, inChan.items.size());
  outChan.selected = SelectionOrNone(s.mMidiOutChan, outChan.items.size());
  return true;
}

void PreferencesModel::OnComboSelected(PrefsCombo combo, int index) {
  ComboView& box = Box(combo);
  if (index < 0 || std::size_t(index) >= box.items.size()) return;
  StandaloneSettings& s = mHost.Settings();
  const std::string text = box.items[std::size_t(index)];
  Changed();
  switch (combo) {
    case PrefsCombo::kDriver: {
      box.selected = index;
      s.mDriverChosen = true;  // the user's pick from now on, not the program's
      if (index == s.mAudioDriverType) return;
      s.mAudioDriverType = index;
      // Only listed: the stream changes on OK or Apply.
      mHost.ListAudioDevices();
      Logger::Instance().Log("Preferences: driver %d chosen; its devices listed, the stream as it was",
                             index);
      const StandaloneSettings& running = mHost.ActiveSettings();
      if (index == running.mAudioDriverType && mHost.AudioStreamRunning()) {
        // Back to the running stream's driver: its devices, as they run.
        s.mAudioInDev = running.mAudioInDev;
        s.mAudioOutDev = running.mAudioOutDev;
        s.mAudioSR = running.mAudioSR;
        s.mBufferSize = running.mBufferSize;
        s.mAudioInChanL = running.mAudioInChanL;
        s.mAudioInChanR = running.mAudioInChanR;
        s.mAudioOutChanL = running.mAudioOutChanL;
        s.mAudioOutChanR = running.mAudioOutChanR;
      } else {
        const auto inputs = mHost.InputDevices();
        const auto outputs = mHost.OutputDevices();
        if (!inputs.empty()) s.mAudioInDev = inputs.front().name;
        if (!outputs.empty()) s.mAudioOutDev = outputs.front().name;
        s.mAudioOutChanL = 1;
        s.mAudioOutChanR = 2;
      }
      FillAudioControls();
      return;
    }
    case PrefsCombo::kInputDevice:
      s.mAudioInDev = text;
      s.mAudioInChanL = 1;
      s.mAudioInChanR = 2;
      FillAudioDeviceLists();
      return;
    case PrefsCombo::kOutputDevice:
      s.mAudioOutDev = text;
      s.mAudioOutChanL = 1;
      s.mAudioOutChanR = 2;
      FillAudioControls();
      return;
    case PrefsCombo::kBufferSize:
      if (mServerPeriod > 0) return;
      box.selected = index;
      s.mBufferSize = kBufferSizeChoices[std::size_t(index)];
      return;
    case PrefsCombo::kSampleRate:
      if (mServerPeriod > 0) return;
      box.selected = index;
      s.mAudioSR = mSampleRateData[std::size_t(index)];
      return;
    case PrefsCombo::kInputLeft:
      box.selected = index;
      s.mAudioInChanL = index + 1;
      s.mAudioInChanR = index + 2;
      Box(PrefsCombo::kInputRight).selected =
          SelectionOrNone(index + 1, Box(PrefsCombo::kInputRight).items.size());
      return;
    case PrefsCombo::kOutputLeft:
      box.selected = index;
      s.mAudioOutChanL = index + 1;
      s.mAudioOutChanR = index + 2;
      Box(PrefsCombo::kOutputRight).selected =
          SelectionOrNone(index + 1, Box(PrefsCombo::kOutputRight).items.size());
      return;
    case PrefsCombo::kInputRight:
      // The right channel follows the left one: a direct choice snaps back.
      box.selected = SelectionOrNone(s.mAudioInChanR - 1, box.items.size());
      return;
    case PrefsCombo::kOutputRight:
      box.selected = SelectionOrNone(s.mAudioOutChanR - 1, box.items.size());
      return;
    case PrefsCombo::kMidiOutputDevice: {
      box.selected = index;
      if (!mMissingOutput.empty() && std::size_t(index) + 1 == box.items.size()) {
        s.mMidiOutDev = mMissingOutput;  // the missing port chosen again: it opens when it is back
        return;
      }
      s.mMidiOutDev = text;
      if (!mHost.SelectMidiOutput(text) && index > 0) {
        box.selected = 0;
        s.mMidiOutDev = box.items[0];
        const std::string link = mHost.LinkOutPortInUse();
        ShowPortBusyWarning(!link.empty() && text == link);
      }
      return;
    }
    case PrefsCombo::kMidiInputChannel:
      box.selected = index;
      s.mMidiInChan = index;
      return;
    case PrefsCombo::kMidiOutputChannel:
      box.selected = index;
      s.mMidiOutChan = index;
      return;
  }
}

void PreferencesModel::OnMidiInputToggled(int index, bool checked) {
  if (index < 0 || std::size_t(index) >= mMidiInputs.size()) return;
  Changed();
  mMidiInputs[std::size_t(index)].checked = checked;
  std::vector<std::string> wanted;
  for (std::size_t i = 0; i < mMidiInputs.size(); ++i) {
    if (mMidiInputs[i].checked) wanted.push_back(mMidiInputPorts[i].name);
  }
  const std::vector<std::string> open = mHost.SelectMidiInputs(wanted);
  // Listed ports that did not open are held elsewhere: unchecked, with the warning. Missing ones
  // stay chosen.
  const std::string link = mHost.LinkInPortInUse();
  bool busy = false, linkPort = false;
  std::vector<std::string> kept;
  for (std::size_t i = 0; i < mMidiInputs.size(); ++i) {
    if (!mMidiInputs[i].checked) continue;
    const std::string& name = mMidiInputPorts[i].name;
    if (mMidiInputPorts[i].missing || std::find(open.begin(), open.end(), name) != open.end()) {
      kept.push_back(name);
      continue;
    }
    mMidiInputs[i].checked = false;
    busy = true;
    if (!link.empty() && name == link) linkPort = true;
  }
  if (busy) ShowPortBusyWarning(linkPort);
  mHost.Settings().mMidiInDev = JoinPortNames(kept);
  mHost.SaveSettingsIni();
}

bool PreferencesModel::OnButton(PrefsButton button) {
  StandaloneSettings& s = mHost.Settings();
  switch (button) {
    case PrefsButton::kConfig:
      // Only the running stream's driver has a panel to show.
      if (Driver(s.mAudioDriverType).hasControlPanel && mHost.AudioStreamRunning() &&
          mHost.ActiveSettings().mAudioDriverType == s.mAudioDriverType)
        mHost.OpenDriverControlPanel();
      return false;
    case PrefsButton::kApply:
      mHost.ReopenAudio();
      FillAudioControls();  // a server's rate and period as the stream took them
      return false;
    case PrefsButton::kOk:
      // MIDI choices took effect when made: a device setting asks for the stream again, and so
      // does a stream that is not running (it failed before, or its server went).
      if (!s.SameAudio(mHost.ActiveSettings()) || !mHost.AudioStreamRunning()) mHost.ReopenAudio();
      mEndedWithOk = true;
      return true;
    case PrefsButton::kCancel:
      s.CopyFrom(mHost.DialogStartSettings());
      // The stream the restored settings describe runs when the dialog closes (an Apply may have
      // changed it), or AudioProblem says why; a running stream that matches is left alone.
      if (!s.SameAudio(mHost.ActiveSettings()) || !mHost.AudioStreamRunning()) mHost.ReopenAudio();
      mEndedWithOk = false;
      return true;
  }
  return false;
}

void PreferencesModel::ShowPortBusyWarning(bool linkPort) {
  mDialogs.ShowMessage(kPortBusyCaption, linkPort ? kPortBusyLinkText : kPortBusyText,
                       platform::MessageIcon::kWarning);
}

}  // namespace mv7::app
