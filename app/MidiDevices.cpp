// MidiDevices: the MIDI objects, the port lists, the merged inputs and the input callback.
#include "app/MidiDevices.h"

#include <algorithm>
#include <chrono>

#include "app/MainProgram.h"
#include "platform/AudioDevices.h"
#include "platform/OwnMidiClients.h"
#include "support/Logger.h"

namespace mv7::app {

namespace {

const char* DirectionText(int direction) { return direction == kMidiIn ? "in" : "out"; }

}  // namespace

std::string MidiInputClientName() { return std::string(ProgramName()) + " MIDI in"; }
std::string MidiOutputClientName() { return std::string(ProgramName()) + " MIDI out"; }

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
  const bool outputClosed = mApp.MidiOutput().WithPort([](platform::MidiOut* port) {
    std::string error;
    return !port || port->ClosePort(error);
  });
  if (!outputClosed) Logger::Instance().Log("~IPlugAPPHost: exception while closing MIDI (ignored)");
  mApp.MidiOutput().SetPort(nullptr);
  mOut.reset();
  mMergedInputs.clear();
  LogDroppedMessages();
}

std::unique_ptr<platform::MidiIn> MidiDevices::CreateInput(std::string& error) {
  if (!mPorts || !mEnabled) {
    error = "no MIDI system";
    return nullptr;
  }
  return mPorts->CreateInput(MidiInputClientName(), kInputQueueLimit, error);
}

platform::MidiOut* MidiDevices::EnsureOutput() {
  if (mOut) return mOut.get();
  if (!mPorts || !mEnabled) return nullptr;
  std::string error;
  mOut = mPorts->CreateOutput(MidiOutputClientName(), error);
  if (!mOut) {
    Logger::Instance().Log("SelectMIDIDevice[out]: RtMidiOut creation FAILED: %s", error.c_str());
    return nullptr;
  }
  mApp.MidiOutput().SetPort(mOut.get());
  return mOut.get();
}

void MidiDevices::ReleaseOutput() {
  if (!mOut) return;
  mApp.MidiOutput().WithPort([](platform::MidiOut* out) {
    std::string ignored;
    if (out) out->ClosePort(ignored);
    return 0;
  });
  mApp.MidiOutput().SetPort(nullptr);  // waits for a send in flight
  mOut.reset();
}

bool MidiDevices::Init() {
  mEnabled = mPorts != nullptr;
  if (!mEnabled) {
    Logger::Instance().Log("InitMidi: no MIDI system");
    return false;
  }
  Logger::Instance().Log("InitMidi: OK (%s)", mPorts->ApiName().c_str());
  return true;
}

std::vector<std::string> MidiDevices::ListPorts(platform::MidiPortList& ports, const char* direction) {
  Logger& log = Logger::Instance();
  std::vector<std::string> names;
  std::string name, error;
  const unsigned count = ports.PortCount();
  for (unsigned i = 0; i < count; ++i) {
    if (!ports.PortName(i, name, error)) {
      log.Log("ProbeMidiIO: %s[%u] getPortName failed: %s", direction, i, error.c_str());
    } else if (platform::IsOwnMidiPort(name)) {
      log.Log("ProbeMidiIO: %s[%u] = '%s' (this program's own, not listed)", direction, i, name.c_str());
    } else {
      log.Log("ProbeMidiIO: %s[%u] = '%s'", direction, i, name.c_str());
      names.push_back(name);
    }
  }
  return names;
}

void MidiDevices::ProbePorts() {
  Logger& log = Logger::Instance();
  if (!mEnabled) {
    log.Log("ProbeMidiIO: skipped (no MIDI system)");
    return;
  }
  mInputNames = {kMidiPortOff, kAllMidiInputsMerged};
  mOutputNames = {kMidiPortOff};
  // Both listing objects live through both listings, so that each leaves out the other's port.
  std::string error;
  std::unique_ptr<platform::MidiIn> in = CreateInput(error);
  if (!in) log.Log("ProbeMidiIO: RtMidiIn creation FAILED: %s", error.c_str());
  std::unique_ptr<platform::MidiOut> listing;
  if (!mOut) {
    listing = mPorts->CreateOutput(MidiOutputClientName(), error);
    if (!listing) log.Log("ProbeMidiIO: RtMidiOut creation FAILED: %s", error.c_str());
  }
  mUsable = in && (mOut || listing);
  if (in) {
    for (std::string& name : ListPorts(*in, "in")) mInputNames.push_back(std::move(name));
  }
  if (listing) {
    for (std::string& name : ListPorts(*listing, "out")) mOutputNames.push_back(std::move(name));
  } else {
    mApp.MidiOutput().WithPort([&](platform::MidiOut* out) {
      if (out) {
        for (std::string& name : ListPorts(*out, "out")) mOutputNames.push_back(std::move(name));
      }
      return 0;
    });
  }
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
      if (portName == name) return platform::IsOwnMidiPort(portName) ? -1 : static_cast<int>(i) + 1;
    }
    return -1;
  };
  if (direction == kMidiIn) {
    std::string error;
    std::unique_ptr<platform::MidiIn> listing = CreateInput(error);
    return find(listing.get());
  }
  if (!mOut) {
    std::string error;
    std::unique_ptr<platform::MidiOut> listing =
        mPorts && mEnabled ? mPorts->CreateOutput(MidiOutputClientName(), error) : nullptr;
    return find(listing.get());
  }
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
    log.Log("SelectMIDIDevice[in]: name='%s' -> off", name.c_str());
    return mEnabled;
  }
  std::string& setting = mSettings.mMidiOutDev;
  if (name.empty() || name == kMidiPortOff) {
    ReleaseOutput();
    mOutName.clear();
    log.Log("SelectMIDIDevice[out]: name='%s' -> off", name.c_str());
    return mEnabled;
  }
  platform::MidiOut* out = EnsureOutput();
  if (!out) {
    setting = kMidiPortOff;
    mSaveSettings();
    return false;
  }
  const int port = PortNumber(kMidiOut, name);
  log.Log("SelectMIDIDevice[out]: name='%s' -> port=%d", name.c_str(), port);
  if (port <= 0) {
    // Not there now (a keyboard unplugged): the choice stays, and the port opens when it is back.
    log.Log("SelectMIDIDevice[out]: '%s' not found (kept: it is opened when it comes back)", name.c_str());
    ReleaseOutput();
    mOutName.clear();
    return false;
  }
  std::string error;
  bool ok = true;
  {
    mApp.MidiOutput().WithPort([&](platform::MidiOut* o) {
      std::string ignored;
      o->ClosePort(ignored);
      ok = o->OpenPort(static_cast<unsigned>(port - 1), kMidiOutputPort, error);
      return 0;
    });
  }
  if (!ok) {
    log.Log("SelectMIDIDevice[out]: FAILED to open '%s': %s \xE2\x80\x94 falling back to off", name.c_str(),
            error.c_str());
    ReleaseOutput();
    mOutName.clear();
    setting = kMidiPortOff;
    mSaveSettings();
    return false;
  }
  mOutName = name;
  log.Log("SelectMIDIDevice[out]: opened '%s' (port %d)", name.c_str(), port - 1);
  return true;
}

bool MidiDevices::SelectAllInputs() {
  Logger& log = Logger::Instance();
  std::string error;
  std::unique_ptr<platform::MidiIn> listing = CreateInput(error);
  if (!listing) {
    log.Log("SelectAllMIDIInputs: RtMidiIn creation FAILED: %s", error.c_str());
    return false;
  }
  std::vector<std::string> names;
  std::string name;
  const unsigned count = listing->PortCount();
  for (unsigned i = 0; i < count; ++i) {
    if (!listing->PortName(i, name, error)) {
      log.Log("SelectAllMIDIInputs: enumeration FAILED: %s", error.c_str());
      break;
    }
    // Where the MIDI system lists this program's own ports as inputs (ALSA, JACK), merging them
    // would feed MIDI thru back into itself without end.
    if (platform::IsOwnMidiPort(name)) {
      log.Log("SelectAllMIDIInputs: skipped '%s' (this program's own port)", name.c_str());
      continue;
    }
    names.push_back(name);
  }
  listing.reset();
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
  if (!mEnabled) return;
  Logger& log = Logger::Instance();
  std::string error;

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
    CollectDrops(*it->second);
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
    input->FeedAudioStream();  // on JACK the notes reach the audio thread at their frames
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

std::vector<std::string> MidiDevices::ListedInputs(bool& ok) {
  ok = false;
  std::string error;
  std::unique_ptr<platform::MidiIn> listing;
  platform::MidiPortList* ports = mMergedInputs.empty() ? nullptr : mMergedInputs.front().second.get();
  if (!ports) {
    listing = CreateInput(error);
    ports = listing.get();
  }
  std::vector<std::string> names;
  if (!ports) return names;
  std::string name;
  const unsigned count = ports->PortCount();
  for (unsigned i = 0; i < count; ++i) {
    if (ports->PortName(i, name, error) && !platform::IsOwnMidiPort(name)) names.push_back(name);
  }
  ok = true;
  return names;
}

std::vector<std::string> MidiDevices::ListedOutputs(bool& ok) {
  ok = false;
  std::string error;
  std::unique_ptr<platform::MidiOut> listing;
  if (!mOut && mPorts && mEnabled) listing = mPorts->CreateOutput(MidiOutputClientName(), error);
  std::vector<std::string> names;
  auto list = [&](platform::MidiPortList* ports) {
    if (!ports) return 0;
    std::string name;
    const unsigned count = ports->PortCount();
    for (unsigned i = 0; i < count; ++i) {
      if (ports->PortName(i, name, error) && !platform::IsOwnMidiPort(name)) names.push_back(name);
    }
    ok = true;
    return 0;
  };
  if (listing) {
    list(listing.get());
  } else {
    mApp.MidiOutput().WithPort([&](platform::MidiOut* out) { return list(out); });
  }
  return names;
}

bool MidiDevices::WatchChosenPorts() {
  if (!mEnabled || mClosing.load(std::memory_order_acquire)) return false;
  Logger& log = Logger::Instance();
  const bool all = mSettings.mMidiInDev == kAllMidiInputsMerged;
  const std::vector<std::string> chosenIn =
      all ? std::vector<std::string>{} : SplitPortNames(mSettings.mMidiInDev);
  const std::string chosenOut = mSettings.mMidiOutDev == kMidiPortOff ? std::string() : mSettings.mMidiOutDev;
  bool changed = false;
  auto has = [](const std::vector<std::string>& names, const std::string& name) {
    return std::find(names.begin(), names.end(), name) != names.end();
  };

  std::vector<std::string> missingIn;
  if (all || !chosenIn.empty()) {
    bool listedOk = false;
    const std::vector<std::string> listed = ListedInputs(listedOk);
    if (listedOk) {
      // A port that went: its connection is gone with it; the choice stays.
      for (auto it = mMergedInputs.begin(); it != mMergedInputs.end();) {
        if (has(listed, it->first)) {
          ++it;
          continue;
        }
        log.Log("WatchMIDI: input '%s' is gone; closed (kept as chosen)", it->first.c_str());
        it->second->CancelCallback();
        std::string ignored;
        it->second->ClosePort(ignored);
        CollectDrops(*it->second);
        it = mMergedInputs.erase(it);
        changed = true;
      }
      // A port that is there but would not open (held elsewhere, or a server too busy to take
      // the client in time) is asked again later, each time later; one that went is forgotten.
      std::erase_if(mRefusedInputs, [&](const auto& refused) { return !has(listed, refused.first); });
      const auto refused = [&](const std::string& name) {
        return std::find_if(mRefusedInputs.begin(), mRefusedInputs.end(),
                            [&](const auto& r) { return r.first == name; });
      };
      const std::vector<std::string> wanted = all ? listed : chosenIn;
      const std::vector<std::string> open = MergedInputNames();
      std::vector<std::string> asked;  // what stays open and what is asked now
      bool back = false;
      for (const std::string& name : wanted) {
        if (has(open, name)) {
          asked.push_back(name);
        } else if (const auto r = refused(name); r != mRefusedInputs.end()) {
          if (!r->second.Due()) continue;
          log.Log("WatchMIDI: input '%s' would not open; asking again", name.c_str());
          asked.push_back(name);
          back = true;
        } else if (has(listed, name)) {
          log.Log("WatchMIDI: input '%s' is there again; opening it", name.c_str());
          asked.push_back(name);
          back = true;
        } else {
          missingIn.push_back(name);
        }
      }
      if (back) {
        std::vector<std::string> opened;
        SelectInputs(asked, opened);
        for (const std::string& name : asked) {
          if (has(open, name) || !has(listed, name)) continue;
          auto r = refused(name);
          // Only news changes what the lists show: an input that opened or was refused first.
          changed = changed || has(opened, name) || r == mRefusedInputs.end();
          if (has(opened, name)) {
            if (r != mRefusedInputs.end()) mRefusedInputs.erase(r);
            continue;
          }
          if (r == mRefusedInputs.end())
            r = mRefusedInputs.insert(mRefusedInputs.end(), {name, RetryLater()});
          r->second.Refused();
        }
      }
    } else {
      missingIn = chosenIn;
    }
  }

  std::string missingOut;
  if (!chosenOut.empty()) {
    bool listedOk = false;
    const std::vector<std::string> listed = ListedOutputs(listedOk);
    const bool open = !mOutName.empty();
    if (listedOk && open && !has(listed, mOutName)) {
      log.Log("WatchMIDI: output '%s' is gone; closed (kept as chosen)", mOutName.c_str());
      ReleaseOutput();
      mOutName.clear();
      changed = true;
    } else if (listedOk && !open && has(listed, chosenOut)) {
      log.Log("WatchMIDI: output '%s' is there again; opening it", chosenOut.c_str());
      SelectDevice(kMidiOut, chosenOut);
      changed = true;
    }
    if (mOutName.empty() && mSettings.mMidiOutDev == chosenOut) missingOut = chosenOut;
  }
  if (missingIn != mMissingInputs || missingOut != mMissingOutput) changed = true;
  mMissingInputs = std::move(missingIn);
  mMissingOutput = std::move(missingOut);
  if (changed) ++mWatchRevision;
  return changed;
}

bool MidiDevices::NoteConnections() {
  if (!OnJack() || mSuspended || mClosing.load(std::memory_order_acquire)) return false;
  Logger& log = Logger::Instance();
  // The chosen ports are opened by name (the watch): connecting them here too would race it.
  const std::vector<std::string> chosen = [&] {
    std::vector<std::string> names = MergedInputNames();
    for (const std::string& name : SplitPortNames(mSettings.mMidiInDev)) names.push_back(name);
    if (mSettings.mMidiOutDev != kMidiPortOff) names.push_back(mSettings.mMidiOutDev);
    if (!mOutName.empty()) names.push_back(mOutName);
    return names;
  }();
  const auto isChosen = [&](const platform::MidiConnection& c) {
    return std::find(chosen.begin(), chosen.end(), c.from) != chosen.end() ||
           std::find(chosen.begin(), chosen.end(), c.to) != chosen.end();
  };
  if (!mPendingConnections.empty()) {
    std::erase_if(mPendingConnections, isChosen);
    const std::vector<platform::MidiConnection> made = mPorts->Connect(mPendingConnections);
    for (const platform::MidiConnection& c : made) {
      log.Log("WatchMIDI: connection %s -> %s put back", c.from.c_str(), c.to.c_str());
      std::erase(mPendingConnections, c);
    }
  }
  std::vector<platform::MidiConnection> now;
  // The audio stream's MIDI input takes the keyboards on JACK: its connections are the MIDI
  // side's to keep (the stream keeps those of its audio ports).
  const std::string streamClient = mApp.Api().ProductName();
  const std::string streamMidi = streamClient + ":" + platform::kStreamMidiPortName;
  for (const std::string& client : {MidiInputClientName(), MidiOutputClientName(), streamClient}) {
    auto connections = mPorts->ConnectionsOf(client);
    if (!connections) return false;  // the server went: what was noted stays
    for (platform::MidiConnection& c : *connections) {
      if (client == streamClient && c.to != streamMidi) continue;
      if (!isChosen(c)) now.push_back(std::move(c));
    }
  }
  // Those still waiting for their ports stay noted, for a server that stops once more.
  for (const platform::MidiConnection& c : mPendingConnections) {
    if (std::find(now.begin(), now.end(), c) == now.end()) now.push_back(c);
  }
  if (now == mKeptConnections) return false;
  mKeptConnections = std::move(now);
  log.Log("WatchMIDI: the MIDI connections changed (%zu noted)", mKeptConnections.size());
  return true;
}

void MidiDevices::Suspend() {
  Logger::Instance().Log("WatchMIDI: the MIDI server stopped; its ports are let go (kept as chosen)");
  // The objects go: a port of a server that has gone asks that server nothing as it closes (it
  // only frees what was this program's: platform/jack/JackMidiClients.h), so nothing of them is
  // kept for a server that will not come back. Their callbacks are cancelled first.
  for (auto& [name, input] : mMergedInputs) {
    input->CancelCallback();
    CollectDrops(*input);
  }
  mMergedInputs.clear();
  mApp.MidiOutput().SetPort(nullptr);  // waits for a send in flight
  mOut.reset();
  mOutName.clear();
  mSuspended = true;
  mPendingConnections = mKeptConnections;  // put back once the server and their ports are there
  ++mWatchRevision;
}

void MidiDevices::Resume() {
  Logger::Instance().Log("WatchMIDI: the MIDI server answers again; opening the chosen ports");
  mSuspended = false;
  mRefusedInputs.clear();
  ProbePorts();
  // Copies: a choice that cannot be opened may fall back to "off" inside SelectDevice.
  SelectDevice(kMidiIn, mSettings.mMidiInDev);
  SelectDevice(kMidiOut, mSettings.mMidiOutDev);
  WatchChosenPorts();
  NoteConnections();
  ++mWatchRevision;
}

void MidiDevices::CloseMergedInputs() {
  Logger& log = Logger::Instance();
  std::string error;
  for (auto& [name, input] : mMergedInputs) {
    input->CancelCallback();
    if (!input->ClosePort(error)) log.Log("CloseMergedMIDIInputs: close '%s' FAILED (ignored)", name.c_str());
    CollectDrops(*input);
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

void MidiDevices::CollectDrops(platform::MidiIn& input) {
  using Drop = platform::MidiIn::Drop;
  mApp.CountDroppedMidi(MidiDrop::kInputQueueFull, input.TakeDropped(Drop::kQueueFull));
  mApp.CountDroppedMidi(MidiDrop::kSysExTooLong, input.TakeDropped(Drop::kSysExTooLong));
  mApp.CountDroppedMidi(MidiDrop::kSysExCut, input.TakeDropped(Drop::kSysExCut));
}

void MidiDevices::LogDroppedMessages() {
  for (auto& merged : mMergedInputs) CollectDrops(*merged.second);
  for (int i = 0; i < static_cast<int>(MidiDrop::kCount); ++i) {
    const auto why = static_cast<MidiDrop>(i);
    if (const std::uint64_t n = mApp.TakeDroppedMidi(why)) {
      Logger::Instance().Log("MidiInput: %llu messages dropped (%s)", static_cast<unsigned long long>(n),
                             MidiDropReason(why));
    }
  }
}

void MidiDevices::OnInput(double deltaSeconds, const std::uint8_t* bytes, std::size_t size, void* devices) {
  auto* self = static_cast<MidiDevices*>(devices);
  std::lock_guard<std::mutex> hold(MidiInputLock());
  if (size == 0 || !bytes || self->mClosing.load(std::memory_order_acquire)) return;
  if (size < 4) {
    // A message shorter or longer than its status defines is no MIDI: it is neither played nor
    // passed on.
    if (static_cast<int>(size) != ShortMidiLength(bytes[0])) return;
    self->mApp.PushMidiFromDevice(MidiMsg::Make(bytes[0], size > 1 ? bytes[1] : 0, size > 2 ? bytes[2] : 0));
  } else {
    // Every longer message counts as SysEx, whatever its first byte.
    self->mApp.PushSysExFromDevice(bytes, size);
  }
  // What did not fit was counted; LogDroppedMessages tells it.
}

}  // namespace mv7::app
