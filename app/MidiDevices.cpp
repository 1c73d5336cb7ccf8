// MidiDevices: the MIDI objects, the port lists, the merged inputs and the input callback.
#include "app/MidiDevices.h"

#include <algorithm>

#include "support/Logger.h"

namespace mv7::app {

namespace {

const char* DirectionText(int direction) { return direction == kMidiIn ? "in" : "out"; }

bool StartsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

}  // namespace

std::string JoinPortNames(const std::vector<std::string>& names) {
  if (names.empty()) return kMidiPortOff;
  std::string joined;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) joined += '\t';
    joined += names[i];
  }
  return joined;
}

std::vector<std::string> SplitPortNames(const std::string& text) {
  std::vector<std::string> names;
  if (text.empty() || text == kMidiPortOff) return names;
  std::size_t start = 0;
  while (start <= text.size()) {
    const std::size_t tab = text.find('\t', start);
    const std::size_t end = tab == std::string::npos ? text.size() : tab;
    if (end > start) names.push_back(text.substr(start, end - start));
    if (tab == std::string::npos) break;
    start = tab + 1;
  }
  return names;
}

std::mutex& MidiInputLock() {
  static std::mutex lock;
  return lock;
}

MidiDevices::MidiDevices(platform::MidiPorts* ports, iplug::IPlugAPP& app, StandaloneSettings& settings,
                         std::function<void()> saveSettings)
    : mPorts(ports), mApp(app), mSettings(settings), mSaveSettings(std::move(saveSettings)) {}

MidiDevices::~MidiDevices() { Close(); }

void MidiDevices::Close() {
  StopInput();
  CloseMergedInputs();
  if (mIn) mIn->CancelCallback();
  const bool outputClosed = mApp.MidiOutput().WithPort([](platform::MidiOut* port) {
    std::string error;
    return !port || port->ClosePort(error);
  });
  if (!outputClosed) Logger::Instance().Log("~IPlugAPPHost: exception while closing MIDI (ignored)");
  mApp.MidiOutput().SetPort(nullptr);
  mOut.reset();
  mMergedInputs.clear();
  mIn.reset();
}

std::unique_ptr<platform::MidiIn> MidiDevices::CreateInput(std::string& error) {
  if (!mPorts) {
    error = "no MIDI system";
    return nullptr;
  }
  return mPorts->CreateInput(kMidiInputClient, kInputQueueLimit, error);
}

bool MidiDevices::Init() {
  Logger& log = Logger::Instance();
  std::string error;
  if (mIn) mIn->CancelCallback();
  mIn = CreateInput(error);
  if (!mIn) {
    log.Log("InitMidi: RtMidiIn creation FAILED: %s", error.c_str());
    return false;
  }
  mApp.MidiOutput().SetPort(nullptr);
  mOut = mPorts->CreateOutput(kMidiOutputClient, error);
  if (!mOut) {
    log.Log("InitMidi: RtMidiOut creation FAILED: %s", error.c_str());
    return false;
  }
  mApp.MidiOutput().SetPort(mOut.get());
  mIn->SetCallback(&MidiDevices::OnInput, this);
  mIn->IgnoreTypes(false, true, false);  // SysEx passes, clock ticks do not, sensing passes
  log.Log("InitMidi: OK (%s)", mPorts->ApiName().c_str());
  return true;
}

void MidiDevices::ProbePorts() {
  Logger& log = Logger::Instance();
  if (!mIn || !mOut) {
    log.Log("ProbeMidiIO: skipped (midi in=%d out=%d)", mIn ? 1 : 0, mOut ? 1 : 0);
    return;
  }
  mInputNames = {kMidiPortOff, kAllMidiInputsMerged};
  mOutputNames = {kMidiPortOff};
  std::string name, error;
  const unsigned inputs = mIn->PortCount();
  for (unsigned i = 0; i < inputs; ++i) {
    if (mIn->PortName(i, name, error)) {
      log.Log("ProbeMidiIO: in[%u] = '%s'", i, name.c_str());
      mInputNames.push_back(name);
    } else {
      log.Log("ProbeMidiIO: in[%u] getPortName failed: %s", i, error.c_str());
    }
  }
  mApp.MidiOutput().WithPort([&](platform::MidiOut* out) {
    const unsigned outputs = out ? out->PortCount() : 0;
    for (unsigned i = 0; i < outputs; ++i) {
      if (out->PortName(i, name, error)) {
        log.Log("ProbeMidiIO: out[%u] = '%s'", i, name.c_str());
        mOutputNames.push_back(name);
      } else {
        log.Log("ProbeMidiIO: out[%u] getPortName failed: %s", i, error.c_str());
      }
    }
    return 0;
  });
}

int MidiDevices::PortNumber(int direction, const std::string& name) {
  if (name == kMidiPortOff) return 0;
  auto find = [&](platform::MidiPortList* ports) -> int {
    if (!ports) return -1;
    std::string portName, error;
    const unsigned count = ports->PortCount();
    for (unsigned i = 0; i < count; ++i) {
      if (!ports->PortName(i, portName, error)) {
        Logger::Instance().Log("GetMIDIPortNumber[%s]: exception '%s' while resolving '%s'",
                               DirectionText(direction), error.c_str(), name.c_str());
        return -1;
      }
      if (portName == name) return static_cast<int>(i) + 1;
    }
    return -1;
  };
  if (direction == kMidiIn) return find(mIn.get());
  return mApp.MidiOutput().WithPort([&](platform::MidiOut* out) { return find(out); });
}

bool MidiDevices::SelectDevice(int direction, std::string name) {
  Logger& log = Logger::Instance();
  if (direction == kMidiIn) {
    if (name == kAllMidiInputsMerged) return SelectAllInputs();
    if (!name.empty() && name != kMidiPortOff) {
      std::vector<std::string> opened;
      SelectInputs(SplitPortNames(name), opened);
      return !opened.empty();
    }
    CloseMergedInputs();
  }
  const char* dir = DirectionText(direction);
  std::string& setting = direction == kMidiIn ? mSettings.mMidiInDev : mSettings.mMidiOutDev;
  int port = PortNumber(direction, name);
  log.Log("SelectMIDIDevice[%s]: name='%s' -> port=%d", dir, name.c_str(), port);
  if (port == -1) {
    setting = kMidiPortOff;
    mSaveSettings();
    port = 0;
  }

  std::string error;
  bool ok = true;
  auto reopen = [&](platform::MidiPortList* ports, const char* portName) {
    std::string ignored;
    ports->ClosePort(ignored);
    if (port > 0) {
      ok = ports->OpenPort(static_cast<unsigned>(port - 1), portName, error);
      if (ok) log.Log("SelectMIDIDevice[%s]: opened '%s' (port %d)", dir, name.c_str(), port - 1);
    }
    return 0;
  };
  if (direction == kMidiIn) {
    if (!mIn) return false;
    reopen(mIn.get(), kMidiInputPort);
  } else {
    if (!mOut) return false;
    mApp.MidiOutput().WithPort([&](platform::MidiOut* out) { return reopen(out, kMidiOutputPort); });
  }
  if (!ok) {
    log.Log("SelectMIDIDevice[%s]: FAILED to open '%s': %s \xE2\x80\x94 falling back to off", dir,
            name.c_str(), error.c_str());
    setting = kMidiPortOff;
    mSaveSettings();
    return false;
  }
  return true;
}

bool MidiDevices::SelectAllInputs() {
  if (!mIn) return false;
  Logger& log = Logger::Instance();
  std::vector<std::string> names;
  std::string name, error;
  const unsigned count = mIn->PortCount();
  for (unsigned i = 0; i < count; ++i) {
    if (!mIn->PortName(i, name, error)) {
      log.Log("SelectAllMIDIInputs: enumeration FAILED: %s", error.c_str());
      break;
    }
    // Where the MIDI system lists this program's own output as an input (ALSA, JACK), merging
    // it would feed MIDI thru back into itself without end.
    if (StartsWith(name, kMidiOutputClient)) {
      log.Log("SelectAllMIDIInputs: skipped '%s' (this program's own output)", name.c_str());
      continue;
    }
    names.push_back(name);
  }
  std::vector<std::string> opened;
  SelectInputs(names, opened);
  if (!names.empty() && opened.empty()) {
    mSettings.mMidiInDev = kMidiPortOff;
    mSaveSettings();
    return false;
  }
  return true;
}

void MidiDevices::SelectInputs(const std::vector<std::string>& requested, std::vector<std::string>& opened) {
  opened.clear();
  if (!mIn) return;
  Logger& log = Logger::Instance();
  std::string error;
  if (!mIn->ClosePort(error)) log.Log("SelectMIDIInputs: closePort FAILED (ignored)");

  for (auto it = mMergedInputs.begin(); it != mMergedInputs.end();) {
    if (std::find(requested.begin(), requested.end(), it->first) != requested.end()) {
      ++it;
      continue;
    }
    it->second->CancelCallback();
    if (it->second->ClosePort(error)) {
      log.Log("SelectMIDIInputs: closed '%s'", it->first.c_str());
    } else {
      log.Log("SelectMIDIInputs: close '%s' FAILED (ignored)", it->first.c_str());
    }
    it = mMergedInputs.erase(it);
  }

  for (const std::string& name : requested) {
    const bool open = std::any_of(mMergedInputs.begin(), mMergedInputs.end(),
                                  [&](const auto& merged) { return merged.first == name; });
    if (open) {
      opened.push_back(name);
      continue;
    }
    std::unique_ptr<platform::MidiIn> input = CreateInput(error);
    if (!input) {
      log.Log("SelectMIDIInputs: '%s' FAILED: %s (skipped)", name.c_str(), error.c_str());
      continue;
    }
    int port = -1;
    std::string portName;
    const unsigned count = input->PortCount();
    for (unsigned i = 0; i < count && port < 0; ++i) {
      if (input->PortName(i, portName, error) && portName == name) port = static_cast<int>(i);
    }
    if (port < 0) {
      log.Log("SelectMIDIInputs: '%s' not found (skipped)", name.c_str());
      continue;
    }
    input->SetCallback(&MidiDevices::OnInput, this);
    input->IgnoreTypes(false, true, false);
    if (!input->OpenPort(static_cast<unsigned>(port), kMidiInputPort, error)) {
      log.Log("SelectMIDIInputs: '%s' FAILED: %s (skipped)", name.c_str(), error.c_str());
      input->CancelCallback();
      continue;
    }
    mMergedInputs.emplace_back(name, std::move(input));
    opened.push_back(name);
    log.Log("SelectMIDIInputs: opened '%s' (port %d)", name.c_str(), port);
  }
  log.Log("SelectMIDIInputs: %d/%d ports open", static_cast<int>(mMergedInputs.size()),
          static_cast<int>(requested.size()));
}

void MidiDevices::CloseMergedInputs() {
  Logger& log = Logger::Instance();
  std::string error;
  for (auto& [name, input] : mMergedInputs) {
    input->CancelCallback();
    if (!input->ClosePort(error)) log.Log("CloseMergedMIDIInputs: close '%s' FAILED (ignored)", name.c_str());
  }
  if (!mMergedInputs.empty()) {
    log.Log("CloseMergedMIDIInputs: closed %d merged inputs", static_cast<int>(mMergedInputs.size()));
  }
  mMergedInputs.clear();
}

std::vector<std::string> MidiDevices::MergedInputNames() const {
  std::vector<std::string> names;
  for (const auto& merged : mMergedInputs) names.push_back(merged.first);
  return names;
}

void MidiDevices::OnInput(double deltaSeconds, const std::uint8_t* bytes, std::size_t size, void* devices) {
  auto* self = static_cast<MidiDevices*>(devices);
  std::lock_guard<std::mutex> hold(MidiInputLock());
  if (size == 0 || !bytes || self->mClosing.load(std::memory_order_acquire)) return;
  if (size < 4) {
    // A full ring drops the message: the audio thread catches up at its next block.
    self->mApp.PushMidiFromDevice(MidiMsg::Make(bytes[0], size > 1 ? bytes[1] : 0, size > 2 ? bytes[2] : 0));
  } else if (size <= static_cast<std::size_t>(SysExRecord::kMaxBytes)) {
    // Every longer message counts as SysEx, whatever its first byte.
    self->mApp.PushSysExFromDevice(bytes, static_cast<int>(size));
  }
  // Longer SysEx cannot be queued and is dropped.
}

}  // namespace mv7::app
