/*
 * Builds MIDI inputs and outputs over the API that ResolveMidiApi settles on. Under ALSA, an
 * RtMidiIn or RtMidiOut is wrapped in RtPortList, which turns every library throw into false plus
 * its text. Under JACK, the objects come from MakeJackMidiInput and MakeJackMidiOutput. Both
 * creators first check that a JACK server answers, so no JACK object is made without one. Input
 * callbacks go through a static trampoline guarded by an active flag and an in-flight counter, so
 * CancelCallback can wait out a running call before the handler is dropped.
 */
#include "platform/rtmidi/RtMidiPorts.h"

#include "platform/jack/JackMidiPorts.h"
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

// kAuto would also map to JACK here, but RtMidiPorts only ever passes a resolved choice.
RtMidi::Api ToRtMidi(MidiApiChoice api) {
  return api == MidiApiChoice::kAlsa ? RtMidi::LINUX_ALSA : RtMidi::UNIX_JACK;
}

bool AlsaSequencerOpens() {
  // No device node, no sequencer: spare the library's error print.
  if (access("/dev/snd/seq", R_OK | W_OK) != 0) return false;
  try {
    // Opening a client is the real test: a throw from the constructor means the sequencer cannot
    // be used. The probe lives only until the return.
    RtMidiIn probe(RtMidi::LINUX_ALSA, "Morva-7 probe");
    return true;
  } catch (...) {
    return false;
  }
}

// The library's object, made at once (an idle ALSA sequencer client costs nothing). Under JACK
// the objects are this program's own (platform/jack/JackMidiPorts.h).
template <class Base, class Rt>
class RtPortList : public Base {
 public:
  // The extra arguments follow the API and client name into the library's constructor: the input
  // passes its queue limit, the output passes nothing.
  template <class... Args>
  explicit RtPortList(MidiApiChoice api, const std::string& clientName, Args... args)
      : mOwn(clientName), mRt(std::in_place, ToRtMidi(api), clientName, args...) {}

  unsigned PortCount() override {
    try {
      // A throw reads as zero ports, so a failing listing looks empty instead of raising.
      return mRt->getPortCount();
    } catch (...) {
      return 0;
    }
  }
  bool PortName(unsigned index, std::string& name, std::string& error) override {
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
      // The index is checked against a fresh count, because ports can go between listing and
      // opening.
      if (index >= mRt->getPortCount()) {
        error = "no port " + std::to_string(index);
        return false;
      }
      mRt->openPort(index, portName);
      // openPort can return without a throw and still leave the port closed, so the state is
      // checked afterwards.
      if (mRt->isPortOpen()) return true;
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
      mRt->closePort();
      return true;
    } catch (const std::exception& e) {
      error = e.what();
    } catch (...) {
      error = "unknown exception";
    }
    return false;
  }
  bool IsPortOpen() const override { return mRt->isPortOpen(); }

 protected:
  OwnMidiClient mOwn;  // this process's client while the object lives
  std::optional<Rt> mRt;
};

class RtMidiInput final : public RtPortList<MidiIn, RtMidiIn> {
 public:
  RtMidiInput(MidiApiChoice api, const std::string& clientName, unsigned queueLimit)
      : RtPortList(api, clientName, queueLimit) {}
  ~RtMidiInput() override {
    // The callback is cancelled and drained before the port closes, so no trampoline call runs
    // into an object being destroyed. A close error has nowhere to go from a destructor.
    CancelCallback();
    std::string ignored;
    ClosePort(ignored);
  }

  void SetCallback(Callback callback, void* user) override {
    // The old handler is drained first, so mCallback and mUser are never rewritten while a call in
    // flight reads them.
    CancelCallback();
    mCallback = callback;
    mUser = user;
    mActive.store(true);
    SetRtCallback();
  }

  // Dekker-style: either Trampoline sees the flag down, or this sees its call in flight and
  // waits for it to end (both sides use sequentially consistent operations).
  void CancelCallback() override {
    mActive.store(false);
    while (mInFlight.load() != 0) std::this_thread::yield();
    // This is cleared only after the in-flight count has reached zero.
    mCallback = nullptr;
    // This is false when setCallback threw or was never called; the library then has no callback
    // to cancel.
    if (!mRtCallbackSet) return;
    mRtCallbackSet = false;
    try {
      mRt->cancelCallback();
    } catch (...) {
    }
  }

  void IgnoreTypes(bool sysEx, bool timing, bool activeSensing) override {
    mRt->ignoreTypes(sysEx, timing, activeSensing);
  }

  bool GetMessage(std::vector<std::uint8_t>& message, std::string& error) override {
    try {
      std::vector<unsigned char> bytes;
      mRt->getMessage(&bytes);
      // An empty vector means nothing is queued. It returns false with error untouched, so the
      // caller tells "no message" from failure by the error text.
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
  void SetRtCallback() {
    try {
      mRt->setCallback(&RtMidiInput::Trampoline, this);
      mRtCallbackSet = true;
    } catch (...) {
      // If setting the callback fails, the flag drops so nothing is delivered, and mRtCallbackSet
      // stays false so CancelCallback skips the library call.
      mActive.store(false);
    }
  }

  static void Trampoline(double delta, std::vector<unsigned char>* message, void* self) {
    auto* me = static_cast<RtMidiInput*>(self);
    // The count rises before the flag is read. That order is what lets CancelCallback, having
    // lowered the flag, rely on a zero count.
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
  ~RtMidiOutput() override {
    std::string ignored;
    ClosePort(ignored);
  }

  bool Send(const std::uint8_t* bytes, std::size_t size) noexcept override {
    // A closed port fails at once without calling the library, and any throw becomes false,
    // keeping the noexcept promise.
    if (!mRt->isPortOpen()) return false;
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
  // The cast to unsigned char keeps tolower defined for bytes above 127. For example, "ALSA"
  // becomes "alsa" and maps to kAlsa, while "pulse" maps to kAuto.
  for (char c : text) lower.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
  if (lower == "alsa") return MidiApiChoice::kAlsa;
  if (lower == "jack") return MidiApiChoice::kJack;
  return MidiApiChoice::kAuto;
}

MidiApiChoice ResolveMidiApi(MidiApiChoice choice) {
  // An explicit choice beats the environment. An unrecognised MV7_MIDI_API value falls through to
  // the probe.
  if (choice != MidiApiChoice::kAuto) return choice;
  if (const char* forced = std::getenv("MV7_MIDI_API")) {
    const MidiApiChoice c = MidiApiChoiceFromText(forced);
    if (c != MidiApiChoice::kAuto) return c;
  }
  // The static means the first call's probe result holds for the rest of the process, even if the
  // sequencer appears later.
  static const bool alsa = AlsaSequencerOpens();
  return alsa ? MidiApiChoice::kAlsa : MidiApiChoice::kJack;
}

// mApi is never kAuto after this, so ApiName only ever gives "ALSA" or "JACK".
RtMidiPorts::RtMidiPorts(MidiApiChoice choice) : mApi(ResolveMidiApi(choice)) {}

std::string RtMidiPorts::ApiName() const { return mApi == MidiApiChoice::kAlsa ? "ALSA" : "JACK"; }

namespace {

// With no server answering no JACK object is made (ports are asked for again later).
bool JackUnreachable(MidiApiChoice api, std::string& error) {
  if (api != MidiApiChoice::kJack) return false;
  std::string server;
  // The server name comes back from AskJackServer for the message, e.g. no JACK server "default"
  // is running.
  if (LinuxMidiStack().AskJackServer(server) == JackAnswer::kAnswers) return false;
  error = "no JACK server \"" + server + "\" is running";
  return true;
}

}  // namespace

std::unique_ptr<MidiIn> RtMidiPorts::CreateInput(const std::string& clientName, unsigned queueLimit,
                                                 std::string& error) {
  // The reachability check sits outside the try. It sets error itself and returns null with no
  // object built.
  if (JackUnreachable(mApi, error)) return nullptr;
  try {
    if (mApi == MidiApiChoice::kJack) return MakeJackMidiInput(clientName, queueLimit);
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
    if (mApi == MidiApiChoice::kJack) return MakeJackMidiOutput(clientName);
    return std::make_unique<RtMidiOutput>(mApi, clientName);
  } catch (const std::exception& e) {
    error = e.what();
  } catch (...) {
    error = "unknown exception";
  }
  return nullptr;
}

}  // namespace mv7::platform
