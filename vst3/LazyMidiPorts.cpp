#include "vst3/LazyMidiPorts.h"

#include <array>
#include <atomic>
#include <functional>

#include "platform/rtmidi/RtMidiPorts.h"

namespace mv7::vst3 {
namespace {

// What both stand-ins share: the real object, made on the owner's thread by listing or opening
// and published to the threads that send or poll, and the port listing over it.
template <class Real>
class LazyObject : public Real {
 public:
  unsigned PortCount() override {
    Real* real = Made(nullptr);
    return real ? real->PortCount() : 0;
  }
  bool PortName(unsigned index, std::string& name, std::string& error) override {
    Real* real = Made(&error);
    return real && real->PortName(index, name, error);
  }
  bool OpenPort(unsigned index, const std::string& portName, std::string& error) override {
    Real* real = Made(&error);
    return real && real->OpenPort(index, portName, error);
  }
  bool ClosePort(std::string& error) override {
    Real* real = Existing();
    return !real || real->ClosePort(error);
  }
  bool IsPortOpen() const override {
    Real* real = Existing();
    return real && real->IsPortOpen();
  }
  bool PortLost() const override {
    Real* real = Existing();
    return real && real->PortLost();
  }

 protected:
  using Make = std::function<std::unique_ptr<Real>(std::string& error)>;
  explicit LazyObject(Make make) : mMake(std::move(make)) {}

  Real* Existing() const { return mPublished.load(); }
  virtual void OnMade(Real&) {}

 private:
  // The real object, made now when there is none; null with the reason.
  Real* Made(std::string* error) {
    if (Real* real = mPublished.load()) return real;
    std::string why;
    mReal = mMake(why);
    if (!mReal && error) *error = why.empty() ? "no MIDI system" : why;
    if (mReal) OnMade(*mReal);
    mPublished.store(mReal.get());
    return mReal.get();
  }

  Make mMake;
  std::unique_ptr<Real> mReal;
  std::atomic<Real*> mPublished{nullptr};
};

class LazyIn final : public LazyObject<platform::MidiIn> {
 public:
  explicit LazyIn(Make make) : LazyObject(std::move(make)) {}
  void SetCallback(Callback callback, void* user) override {
    mCallback = callback;
    mUser = user;
    if (platform::MidiIn* real = Existing()) real->SetCallback(callback, user);
  }
  void CancelCallback() override {
    mCallback = nullptr;
    if (platform::MidiIn* real = Existing()) real->CancelCallback();
  }
  void IgnoreTypes(bool sysEx, bool timing, bool activeSensing) override {
    mIgnore = {sysEx, timing, activeSensing};
    if (platform::MidiIn* real = Existing()) real->IgnoreTypes(sysEx, timing, activeSensing);
  }
  bool GetMessage(std::vector<std::uint8_t>& message, std::string& error) override {
    platform::MidiIn* real = Existing();
    return real && real->GetMessage(message, error);
  }

 private:
  void OnMade(platform::MidiIn& real) override {
    real.IgnoreTypes(mIgnore[0], mIgnore[1], mIgnore[2]);
    if (mCallback) real.SetCallback(mCallback, mUser);
  }
  Callback mCallback = nullptr;
  void* mUser = nullptr;
  std::array<bool, 3> mIgnore{true, true, true};  // the library's own default
};

class LazyOut final : public LazyObject<platform::MidiOut> {
 public:
  explicit LazyOut(Make make) : LazyObject(std::move(make)) {}
  bool Send(const std::uint8_t* bytes, std::size_t size) noexcept override {
    platform::MidiOut* real = Existing();
    return real && real->Send(bytes, size);
  }
};

}  // namespace

LazyMidiPorts::LazyMidiPorts() = default;
LazyMidiPorts::~LazyMidiPorts() = default;

platform::MidiPorts& LazyMidiPorts::Ports() const {
  std::lock_guard<std::mutex> hold(mLock);
  if (!mPorts) mPorts = std::make_unique<platform::RtMidiPorts>();
  return *mPorts;
}

bool LazyMidiPorts::Started() const {
  std::lock_guard<std::mutex> hold(mLock);
  return mPorts != nullptr;
}

std::string LazyMidiPorts::ApiName() const { return Ports().ApiName(); }

std::unique_ptr<platform::MidiIn> LazyMidiPorts::CreateInput(const std::string& clientName,
                                                             unsigned queueLimit, std::string&) {
  return std::make_unique<LazyIn>([this, clientName, queueLimit](std::string& error) {
    return Ports().CreateInput(clientName, queueLimit, error);
  });
}

std::unique_ptr<platform::MidiOut> LazyMidiPorts::CreateOutput(const std::string& clientName, std::string&) {
  return std::make_unique<LazyOut>(
      [this, clientName](std::string& error) { return Ports().CreateOutput(clientName, error); });
}

LazyMidiPorts& ModuleMidiPorts() {
  static LazyMidiPorts ports;
  return ports;
}

}  // namespace mv7::vst3
