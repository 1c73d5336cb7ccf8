#include "platform/rtmidi/RtMidiPorts.h"

#include "platform/jack/JackGraph.h"
#include "platform/rtmidi/LinuxMidiStack.h"

#include <rtmidi/RtMidi.h>

#include <unistd.h>

#include "platform/OwnMidiClients.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <thread>
#include <utility>

namespace mv7::platform {

namespace {

RtMidi::Api ToRtMidi(MidiApiChoice api) {
  return api == MidiApiChoice::kAlsa ? RtMidi::LINUX_ALSA : RtMidi::UNIX_JACK;
}

// Under JACK a client that is destroyed while its process callback may still run can crash:
// close the port first and let one period pass.
constexpr auto kJackSettle = std::chrono::milliseconds(20);

bool AlsaSequencerOpens() {
  // No device node, no sequencer: spare the library's error print.
  if (access("/dev/snd/seq", R_OK | W_OK) != 0) return false;
  try {
    RtMidiIn probe(RtMidi::LINUX_ALSA, "Morva-7 probe");
    return true;
  } catch (...) {
    return false;
  }
}

template <class Base, class Rt>
class RtPortList : public Base {
 public:
  template <class... Args>
  explicit RtPortList(MidiApiChoice api, const std::string& clientName, Args&&... args)
      : mOwn(clientName), mApi(api), mRt(ToRtMidi(api), clientName, std::forward<Args>(args)...) {}

  ~RtPortList() override { SettleBeforeDestruction(); }

  unsigned PortCount() override {
    try {
      return mRt.getPortCount();
    } catch (...) {
      return 0;
    }
  }
  bool PortName(unsigned index, std::string& name, std::string& error) override {
    try {
      std::string n = mRt.getPortName(index);
      if (n.empty()) {  // RtMidi warns and returns nothing for a port that has gone
        error = "no port " + std::to_string(index);
        return false;
      }
      name = std::move(n);
      return true;
    } catch (const std::exception& e) {
      error = e.what();
    } catch (...) {
      error = "unknown exception";
    }
    return false;
  }
  bool OpenPort(unsigned index, const std::string& portName, std::string& error) override {
    try {
      if (index >= mRt.getPortCount()) {
        error = "no port " + std::to_string(index);
        return false;
      }
      std::vector<JackConnection> before;
      std::string peer;
      if (mApi == MidiApiChoice::kJack) {
        peer = mRt.getPortName(index);
        before = JackConnectionsOfPort(peer);
      }
      mRt.openPort(index, portName);
      if (mRt.isPortOpen()) {
        if (mApi == MidiApiChoice::kJack) mOwnJackPort = NewPeerOf(peer, before, portName);
        return true;
      }
      error = "the port did not open";
    } catch (const std::exception& e) {
      error = e.what();
    } catch (...) {
      error = "unknown exception";
    }
    return false;
  }
  bool ClosePort(std::string& error) override {
    try {
      // The library unregisters the port while it may still be connected (see JackGraph.h).
      if (!mOwnJackPort.empty()) UnlinkBeforeClosing(JackConnectionsOfPort(std::exchange(mOwnJackPort, {})));
      mRt.closePort();
      return true;
    } catch (const std::exception& e) {
      error = e.what();
    } catch (...) {
      error = "unknown exception";
    }
    return false;
  }
  bool IsPortOpen() const override { return mRt.isPortOpen(); }

 protected:
  void SettleBeforeDestruction() {
    if (mSettled) return;
    mSettled = true;
    std::string ignored;
    const bool wasOpen = mRt.isPortOpen();
    ClosePort(ignored);
    if (mApi == MidiApiChoice::kJack && wasOpen) std::this_thread::sleep_for(kJackSettle);
  }

  // The full JACK name of this object's open port: the one connection to the chosen port that
  // the opening made, ending in this object's port name.
  static std::string NewPeerOf(const std::string& peer, const std::vector<JackConnection>& before,
                               const std::string& portName) {
    const std::string ending = ":" + portName;
    for (const JackConnection& c : JackConnectionsOfPort(peer)) {
      if (std::find(before.begin(), before.end(), c) != before.end()) continue;
      const std::string& own = c.from == peer ? c.to : c.from;
      if (own.size() > ending.size() && own.compare(own.size() - ending.size(), ending.size(), ending) == 0)
        return own;
    }
    return {};
  }

  OwnMidiClient mOwn;  // this process's client while the object lives
  std::string mOwnJackPort;
  MidiApiChoice mApi;
  Rt mRt;
  bool mSettled = false;
};

class RtMidiInput final : public RtPortList<MidiIn, RtMidiIn> {
 public:
  RtMidiInput(MidiApiChoice api, const std::string& clientName, unsigned queueLimit)
      : RtPortList(api, clientName, queueLimit) {}
  ~RtMidiInput() override {
    CancelCallback();
    SettleBeforeDestruction();
  }

  void SetCallback(Callback callback, void* user) override {
    CancelCallback();
    mCallback = callback;
    mUser = user;
    mActive.store(true);
    try {
      mRt.setCallback(&RtMidiInput::Trampoline, this);
      mRtCallbackSet = true;
    } catch (...) {
      mActive.store(false);
    }
  }

  // Dekker-style: either Trampoline sees the flag down, or this sees its call in flight and
  // waits for it to end (both sides use sequentially consistent operations).
  void CancelCallback() override {
    mActive.store(false);
    while (mInFlight.load() != 0) std::this_thread::yield();
    if (!mRtCallbackSet) return;
    mRtCallbackSet = false;
    try {
      mRt.cancelCallback();
    } catch (...) {
    }
  }

  void IgnoreTypes(bool sysEx, bool timing, bool activeSensing) override {
    mRt.ignoreTypes(sysEx, timing, activeSensing);
  }

  bool GetMessage(std::vector<std::uint8_t>& message) override {
    try {
      std::vector<unsigned char> bytes;
      mRt.getMessage(&bytes);
      if (bytes.empty()) return false;
      message.assign(bytes.begin(), bytes.end());
      return true;
    } catch (...) {
      return false;
    }
  }

 private:
  static void Trampoline(double delta, std::vector<unsigned char>* message, void* self) {
    auto* me = static_cast<RtMidiInput*>(self);
    me->mInFlight.fetch_add(1);
    if (me->mActive.load() && message && !message->empty()) {
      me->mCallback(delta, message->data(), message->size(), me->mUser);
    }
    me->mInFlight.fetch_sub(1);
  }

  Callback mCallback = nullptr;
  void* mUser = nullptr;
  std::atomic<bool> mActive{false};
  std::atomic<int> mInFlight{0};
  bool mRtCallbackSet = false;  // owner's thread only
};

class RtMidiOutput final : public RtPortList<MidiOut, RtMidiOut> {
 public:
  RtMidiOutput(MidiApiChoice api, const std::string& clientName) : RtPortList(api, clientName) {}

  bool Send(const std::uint8_t* bytes, std::size_t size) noexcept override {
    if (!mRt.isPortOpen()) return false;
    try {
      mRt.sendMessage(bytes, size);
      return true;
    } catch (...) {
      return false;
    }
  }
};

}  // namespace

MidiApiChoice MidiApiChoiceFromText(std::string_view text) {
  std::string lower;
  for (char c : text) lower.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
  if (lower == "alsa") return MidiApiChoice::kAlsa;
  if (lower == "jack") return MidiApiChoice::kJack;
  return MidiApiChoice::kAuto;
}

MidiApiChoice ResolveMidiApi(MidiApiChoice choice) {
  if (choice != MidiApiChoice::kAuto) return choice;
  if (const char* forced = std::getenv("MV7_MIDI_API")) {
    const MidiApiChoice c = MidiApiChoiceFromText(forced);
    if (c != MidiApiChoice::kAuto) return c;
  }
  static const bool alsa = AlsaSequencerOpens();
  return alsa ? MidiApiChoice::kAlsa : MidiApiChoice::kJack;
}

RtMidiPorts::RtMidiPorts(MidiApiChoice choice) : mApi(ResolveMidiApi(choice)) {}

std::string RtMidiPorts::ApiName() const { return mApi == MidiApiChoice::kAlsa ? "ALSA" : "JACK"; }

namespace {

// RtMidi's JACK objects take a new ring buffer each time they fail to reach a server and never free
// the old one, so with no server answering none is made (ports are asked for again later).
bool JackUnreachable(MidiApiChoice api, std::string& error) {
  if (api != MidiApiChoice::kJack) return false;
  std::string server;
  if (LinuxMidiStack().AskJackServer(server) == JackAnswer::kAnswers) return false;
  error = "no JACK server \"" + server + "\" is running";
  return true;
}

}  // namespace

std::unique_ptr<MidiIn> RtMidiPorts::CreateInput(const std::string& clientName, unsigned queueLimit,
                                                 std::string& error) {
  if (JackUnreachable(mApi, error)) return nullptr;
  try {
    return std::make_unique<RtMidiInput>(mApi, clientName, queueLimit);
  } catch (const std::exception& e) {
    error = e.what();
  } catch (...) {
    error = "unknown exception";
  }
  return nullptr;
}

std::unique_ptr<MidiOut> RtMidiPorts::CreateOutput(const std::string& clientName, std::string& error) {
  if (JackUnreachable(mApi, error)) return nullptr;
  try {
    return std::make_unique<RtMidiOutput>(mApi, clientName);
  } catch (const std::exception& e) {
    error = e.what();
  } catch (...) {
    error = "unknown exception";
  }
  return nullptr;
}

}  // namespace mv7::platform
