#include "platform/jack/JackMidiPorts.h"

#include <array>
#include <atomic>
#include <chrono>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/OwnMidiClients.h"
#include "platform/jack/JackGraph.h"
#include "platform/jack/JackMidiClients.h"
#include "platform/jack/JackStreamMidi.h"
#include "support/Logger.h"

namespace mv7::platform {

namespace {

template <class Base>
class JackPortList : public Base {
 public:
  JackPortList(const std::string& clientName, unsigned queueLimit)
      : mOwn(clientName), mClientName(clientName), mQueueLimit(queueLimit) {}

  unsigned PortCount() override { return static_cast<unsigned>(JackMidiPortNames(kSources).size()); }

  bool PortName(unsigned index, std::string& name, std::string& error) override {
    const std::vector<std::string> names = JackMidiPortNames(kSources);
    if (index >= names.size()) {
      error = "no port " + std::to_string(index);
      return false;
    }
    name = names[index];
    return true;
  }

  bool OpenPort(unsigned index, const std::string& portName, std::string& error) override {
    if (IsPortOpen()) {
      error = "a port is open already";
      return false;
    }
    std::string peer;
    if (!PortName(index, peer, error)) return false;
    mPortName = portName;
    return OpenOn(peer, error);
  }

  // JACK connects by name: the port opened is the one named, whatever came and went.
  bool OpenPortNamed(const std::string& name, const std::string& portName, std::string& opened,
                     std::string& error) override {
    if (mPort) {
      error = "a port is open already";
      return false;
    }
    mPort = JackMidiPort::Open(mClientName, portName, !kSources, name, mQueueLimit, error);
    if (!mPort) return false;
    opened = name;
    OnOpened();
    return true;
  }

  bool ClosePort(std::string&) override {
    OnClosingAny();
    if (!mPort) return true;
    OnClosing();
    mPort.reset();
    return true;
  }

  bool IsPortOpen() const override { return mPort != nullptr || OpenElsewhere(); }
  bool PortLost() const override { return mPort && mPort->Lost(); }

 protected:
  // An input lists the ports that send; an output those that receive.
  static constexpr bool kSources = std::is_same_v<Base, MidiIn>;

  // Opens a port of the process's own MIDI client connected to `peer`.
  virtual bool OpenOn(const std::string& peer, std::string& error) {
    mPort = JackMidiPort::Open(mClientName, mPortName, !kSources, peer, mQueueLimit, error);
    if (!mPort) return false;
    OnOpened();
    return true;
  }
  virtual void OnOpened() {}
  virtual void OnClosing() {}
  // Before any close, with or without a port of its own.
  virtual void OnClosingAny() {}
  // Open without a port of its own (an input that feeds the audio stream).
  virtual bool OpenElsewhere() const { return false; }

  OwnMidiClient mOwn;  // this process's client while the object lives
  std::string mClientName;
  unsigned mQueueLimit;
  std::string mPortName;  // this end's name, as OpenPort was given it
  std::unique_ptr<JackMidiPort> mPort;
};

// An input asked to feed the audio stream (FeedAudioStream) connects its peer to the stream's
// "midi in" while a stream runs and keeps no port of its own then; with no stream it has a port of
// its own as any input, and it moves between the two as the stream comes and goes
// (platform/jack/JackStreamMidi.h).
class JackMidiInput final : public JackPortList<MidiIn>, private JackStreamMidiFeeder {
 public:
  JackMidiInput(const std::string& clientName, unsigned queueLimit) : JackPortList(clientName, queueLimit) {}
  ~JackMidiInput() override {
    CancelCallback();
    std::string ignored;
    ClosePort(ignored);
    if (mFeed) JackStreamMidiRemoveFeeder(this);
  }

  bool FeedAudioStream() override {
    if (!mFeed) JackStreamMidiAddFeeder(this);
    mFeed = true;
    return true;
  }

  void SetCallback(Callback callback, void* user) override {
    CancelCallback();
    mCallback = callback;
    mUser = user;
    StartDelivery();
  }

  void CancelCallback() override {
    StopDelivery();
    mCallback = nullptr;
    mUser = nullptr;
  }

  void IgnoreTypes(bool sysEx, bool timing, bool activeSensing) override {
    mIgnore = static_cast<std::uint8_t>((sysEx ? kIgnoreSysEx : 0) | (timing ? kIgnoreTiming : 0) |
                                        (activeSensing ? kIgnoreActiveSensing : 0));
    if (mPort) mPort->SetIgnore(mIgnore);
  }

  bool GetMessage(std::vector<std::uint8_t>& message, std::string&) override {
    if (!mPort || mCallback) return false;
    double delta = 0;
    return mPort->Receive(message, delta);
  }

  std::uint64_t TakeDropped(Drop why) override {
    auto& kept = mClosedDrops[static_cast<int>(why)];
    return std::exchange(kept, 0) + (mPort ? mPort->TakeDropped(why) : 0);
  }

 private:
  void OnOpened() override {
    mPort->SetIgnore(mIgnore);
    StartDelivery();
  }
  void OnClosing() override {
    StopDelivery();
    // The port's slot is reused: what it dropped stays with this object.
    for (Drop why : {Drop::kQueueFull, Drop::kSysExTooLong, Drop::kSysExCut})
      mClosedDrops[static_cast<int>(why)] += mPort->TakeDropped(why);
  }

  bool OpenOn(const std::string& peer, std::string& error) override {
    if (!mFeed) return JackPortList::OpenOn(peer, error);
    mPeer = peer;
    if (Route(error)) return true;
    mPeer.clear();
    return false;
  }
  void OnClosingAny() override {
    if (mOnStream) JackStreamMidiDisconnect(mPeer);
    mOnStream = false;
    mPeer.clear();
  }
  bool OpenElsewhere() const override { return !mPeer.empty(); }

  // To the stream's port while one runs, else to a port of its own. Under JackClientsLock when the
  // stream's side calls (StreamPortChanged).
  bool Route(std::string& error) {
    if (!JackStreamMidiPort().empty()) {
      if (mOnStream) return true;
      if (!JackStreamMidiConnect(mPeer, error)) return false;
      mOnStream = true;
      if (mPort) {
        OnClosing();
        mPort.reset();
      }
      return true;
    }
    mOnStream = false;  // the connection went with the stream
    return mPort || JackPortList::OpenOn(mPeer, error);
  }
  void StreamPortChanged() override {
    if (mPeer.empty()) return;
    std::string error;
    if (!Route(error)) {
      Logger::Instance().Log("JackMidiInput: '%s' could not follow the audio stream's MIDI port: %s",
                             mPeer.c_str(), error.c_str());
    }
  }

  // The callback's thread runs while a callback is set and a port is open.
  void StartDelivery() {
    if (!mCallback || !mPort || mDelivery.joinable()) return;
    mStop.store(false);
    mPort->SetWakeOnInput(true);
    mDelivery = std::thread([this] { Deliver(); });
  }
  void StopDelivery() {
    if (!mDelivery.joinable()) return;
    mStop.store(true);
    mPort->WakeReader();
    mDelivery.join();
    mPort->SetWakeOnInput(false);
  }
  void Deliver() {
    std::vector<std::uint8_t> message;
    message.reserve(1024);
    double delta = 0;
    while (!mStop.load()) {
      while (!mStop.load() && mPort->Receive(message, delta)) {
        if (!message.empty()) mCallback(delta, message.data(), message.size(), mUser);
      }
      mPort->WaitForInput(std::chrono::milliseconds(100));
    }
  }

  Callback mCallback = nullptr;
  void* mUser = nullptr;
  std::uint8_t mIgnore = kIgnoreSysEx | kIgnoreTiming | kIgnoreActiveSensing;  // ignored until asked
  std::thread mDelivery;
  std::atomic<bool> mStop{false};
  bool mFeed = false;                           // FeedAudioStream was asked
  std::string mPeer;                            // feeding: the port opened ("" when closed)
  bool mOnStream = false;                       // feeding: connected to the stream's port now
  std::array<std::uint64_t, 3> mClosedDrops{};  // what closed ports dropped, not taken yet
};

class JackMidiOutput final : public JackPortList<MidiOut> {
 public:
  explicit JackMidiOutput(const std::string& clientName) : JackPortList(clientName, 0) {}
  ~JackMidiOutput() override {
    std::string ignored;
    ClosePort(ignored);
  }

  bool Send(const std::uint8_t* bytes, std::size_t size) noexcept override {
    return mPort && mPort->Send(bytes, size);
  }
};

}  // namespace

std::unique_ptr<MidiIn> MakeJackMidiInput(const std::string& clientName, unsigned queueLimit) {
  return std::make_unique<JackMidiInput>(clientName, queueLimit);
}

std::unique_ptr<MidiOut> MakeJackMidiOutput(const std::string& clientName) {
  return std::make_unique<JackMidiOutput>(clientName);
}

}  // namespace mv7::platform
