#include "platform/rtmidi/RtMidiPorts.h"

#include "platform/jack/JackGraph.h"
#include "platform/rtmidi/LinuxMidiStack.h"

#include <rtmidi/RtMidi.h>

#include <unistd.h>

#include "platform/OwnMidiClients.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cctype>
#include <cstdlib>
#include <functional>
#include <optional>
#include <thread>
#include <type_traits>
#include <utility>

namespace mv7::platform {

namespace {

RtMidi::Api ToRtMidi(MidiApiChoice api) {
  return api == MidiApiChoice::kAlsa ? RtMidi::LINUX_ALSA : RtMidi::UNIX_JACK;
}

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

// Under JACK the library's object is a client the server wakes every period, made and
// activated by its constructor: it is made only when a port opens, and the lists are read
// through the process's one question client (platform/jack/JackGraph.h) until then. Under ALSA
// it is made at once (an idle sequencer client costs nothing).
template <class Base, class Rt>
class RtPortList : public Base {
 public:
  template <class... Args>
  explicit RtPortList(MidiApiChoice api, const std::string& clientName, Args... args)
      : mOwn(clientName), mApi(api), mMake([this, api, clientName, args...] {
          mRt.emplace(ToRtMidi(api), clientName, args...);
          OnMade();
        }) {
    if (api != MidiApiChoice::kJack) mMake();
  }

  ~RtPortList() override { SettleBeforeDestruction(); }

  unsigned PortCount() override {
    if (!mRt) return static_cast<unsigned>(JackMidiPortNames(kSources).size());
    try {
      return mRt->getPortCount();
    } catch (...) {
      return 0;
    }
  }
  bool PortName(unsigned index, std::string& name, std::string& error) override {
    if (!mRt) {
      const std::vector<std::string> names = JackMidiPortNames(kSources);
      if (index >= names.size()) {
        error = "no port " + std::to_string(index);
        return false;
      }
      name = names[index];
      return true;
    }
    try {
      std::string n = mRt->getPortName(index);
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
      std::string peer;
      if (mApi == MidiApiChoice::kJack) {
        // Chosen by name from the list the caller saw; found again in the new client's list.
        if (!PortName(index, peer, error)) return false;
        if (!mRt) mMake();
        index = IndexOf(peer);
      }
      if (index >= mRt->getPortCount()) {
        error = "no port " + std::to_string(index);
        return false;
      }
      std::vector<JackConnection> before;
      if (mApi == MidiApiChoice::kJack) before = JackConnectionsOfPort(peer);
      mRt->openPort(index, portName);
      if (mRt->isPortOpen()) {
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
    if (!mRt) return true;
    try {
      // The library unregisters the port while it may still be connected (see JackGraph.h).
      if (!mOwnJackPort.empty()) UnlinkBeforeClosing(JackConnectionsOfPort(std::exchange(mOwnJackPort, {})));
      mRt->closePort();
      return true;
    } catch (const std::exception& e) {
      error = e.what();
    } catch (...) {
      error = "unknown exception";
    }
    return false;
  }
  bool IsPortOpen() const override { return mRt && mRt->isPortOpen(); }

 protected:
  // An input lists the ports that send; an output those that receive.
  static constexpr bool kSources = std::is_same_v<Rt, RtMidiIn>;

  // What was asked of the object before the library's object existed, given to it now.
  virtual void OnMade() {}

  void SettleBeforeDestruction() {
    if (mSettled || !mRt) return;
    mSettled = true;
    std::string ignored;
    const bool wasOpen = mRt->isPortOpen();
    ClosePort(ignored);
    // The library's output frees its buffer before it stops its client: a process callback still
    // running from before the close would read freed memory.
    if (mApi == MidiApiChoice::kJack && wasOpen) JackSettle();
  }

  unsigned IndexOf(const std::string& name) {
    const unsigned count = mRt->getPortCount();
    for (unsigned i = 0; i < count; ++i) {
      if (mRt->getPortName(i) == name) return i;
    }
    return count;  // not there (any more)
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
  MidiApiChoice mApi;
  std::function<void()> mMake;
  std::optional<Rt> mRt;
  std::string mOwnJackPort;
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
    if (mRt) SetRtCallback();
  }

  // Dekker-style: either Trampoline sees the flag down, or this sees its call in flight and
  // waits for it to end (both sides use sequentially consistent operations).
  void CancelCallback() override {
    mActive.store(false);
    while (mInFlight.load() != 0) std::this_thread::yield();
    mCallback = nullptr;
    if (!mRtCallbackSet) return;
    mRtCallbackSet = false;
    try {
      mRt->cancelCallback();
    } catch (...) {
    }
  }

  void IgnoreTypes(bool sysEx, bool timing, bool activeSensing) override {
    mIgnore = {sysEx, timing, activeSensing};
    if (mRt) mRt->ignoreTypes(sysEx, timing, activeSensing);
  }

  bool GetMessage(std::vector<std::uint8_t>& message, std::string& error) override {
    if (!mRt) return false;
    try {
      std::vector<unsigned char> bytes;
      mRt->getMessage(&bytes);
      if (bytes.empty()) return false;
      message.assign(bytes.begin(), bytes.end());
      return true;
    } catch (const std::exception& e) {
      error = e.what();
    } catch (...) {
      error = "unknown exception";
    }
    return false;
  }

 private:
  void OnMade() override {
    mRt->ignoreTypes(mIgnore[0], mIgnore[1], mIgnore[2]);
    if (mCallback) SetRtCallback();
  }

  void SetRtCallback() {
    try {
      mRt->setCallback(&RtMidiInput::Trampoline, this);
      mRtCallbackSet = true;
    } catch (...) {
      mActive.store(false);
    }
  }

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
  bool mRtCallbackSet = false;                    // owner's thread only
  std::array<bool, 3> mIgnore{true, true, true};  // the library's own default
};

class RtMidiOutput final : public RtPortList<MidiOut, RtMidiOut> {
 public:
  RtMidiOutput(MidiApiChoice api, const std::string& clientName) : RtPortList(api, clientName) {}

  bool Send(const std::uint8_t* bytes, std::size_t size) noexcept override {
    if (!mRt || !mRt->isPortOpen()) return false;
    try {
      mRt->sendMessage(bytes, size);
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
