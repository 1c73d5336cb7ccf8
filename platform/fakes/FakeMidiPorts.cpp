/*
 * Fakes MIDI input and output objects that share one State. Each object registers a PortEnd there,
 * holding its open flag, port name and open sequence. Each input also registers an InEndpoint
 * holding its callback, filters, queue and drop counts. The test's Deliver reaches every input
 * open on the named port, calling its callback or queuing the bytes, while outputs append what
 * they send to a record kept per port. Port lists, busy ports and scripted failures sit under the
 * State's lock; each input's delivery data has a lock of its own.
 */
#include "platform/fakes/FakeMidiPorts.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <utility>

#include "platform/OwnMidiClients.h"

namespace mv7::platform {

namespace {

// One input object's receiving end. Deliveries lock only the endpoint they reach, so two ports
// can deliver at the same time, as two real input threads do.
struct InEndpoint {
  std::mutex cbLock;  // guards the fields below; held while the callback runs
  MidiIn::Callback callback = nullptr;
  void* user = nullptr;
  bool ignoreSysEx = true;  // the library's defaults: SysEx, timing and sensing ignored
  bool ignoreTiming = true;
  bool ignoreSensing = true;
  // While no callback is set, messages beyond this many queued are dropped and counted as
  // kQueueFull.
  unsigned queueLimit = 100;
  std::deque<std::vector<std::uint8_t>> queue;
  std::array<std::uint64_t, 3> dropped{};  // by MidiIn::Drop
};

// Shared between the object and the State's lists, so the test's queries read it without reaching
// the object.
struct PortEnd {
  bool open = false;  // guarded by the system's lock, like the two fields below
  std::string port;
  long sequence = 0;
};

// Only the first byte decides: 0xF0 starts SysEx, 0xF1 and 0xF8 count as timing, and 0xFE as
// active sensing. An empty message is always ignored.
bool Ignored(const InEndpoint& e, const std::vector<std::uint8_t>& bytes) {
  if (bytes.empty()) return true;
  const std::uint8_t s = bytes[0];
  if (s == 0xF0) return e.ignoreSysEx;
  if (s == 0xF1 || s == 0xF8) return e.ignoreTiming;
  if (s == 0xFE) return e.ignoreSensing;
  return false;
}

}  // namespace

struct FakeMidiPorts::State {
  mutable std::mutex lock;
  std::vector<std::string> inPorts;
  std::vector<std::string> outPorts;
  // Lists that take the place of a direction's ports once a name of that direction was read.
  std::optional<std::vector<std::string>> nextInPorts, nextOutPorts;
  // Three sets of port names: ports refused on open, ports whose name read fails, and ports whose
  // polls fail.
  std::set<std::string> busy;
  std::set<std::string> failNames;
  std::set<std::string> failPolls;
  bool failInputs = false;
  bool failOutputs = false;
  // Counts every open, so each PortEnd's sequence gives the order of opening.
  long sequence = 0;
  std::vector<std::pair<std::shared_ptr<PortEnd>, std::shared_ptr<InEndpoint>>> inputs;
  std::vector<std::shared_ptr<PortEnd>> outputs;
  // Everything sent, by port name, from all outputs; it is kept after the sender is gone.
  std::map<std::string, std::vector<std::vector<std::uint8_t>>> sent;
  // Sends that ran at the same time as another send (a real port would garble them).
  std::atomic<int> sendsInFlight{0};
  std::atomic<int> overlappingSends{0};
};

namespace {

// One class serves both directions: mPorts is a member pointer that picks inPorts or outPorts in
// the State.
template <class Base>
class FakePortList : public Base {
 public:
  FakePortList(std::shared_ptr<FakeMidiPorts::State> state,
               const std::vector<std::string> FakeMidiPorts::State::*ports, const std::string& clientName)
      : mOwn(clientName), mState(std::move(state)), mPorts(ports), mEnd(std::make_shared<PortEnd>()) {}

  unsigned PortCount() override {
    std::lock_guard<std::mutex> hold(mState->lock);
    return static_cast<unsigned>(((*mState).*mPorts).size());
  }
  // A successful read with a list pending for its direction swaps that list in afterwards; a
  // failed read leaves it pending. Example: with inputs A and B and [B] pending, PortName(0) gives
  // A, and PortCount then gives 1.
  bool PortName(unsigned index, std::string& name, std::string& error) override {
    std::lock_guard<std::mutex> hold(mState->lock);
    const auto& ports = (*mState).*mPorts;
    if (index >= ports.size()) {
      error = "port " + std::to_string(index) + " does not exist";
      return false;
    }
    if (mState->failNames.count(ports[index])) {
      error = "cannot read the name of port " + std::to_string(index);
      return false;
    }
    name = ports[index];
    const bool inputs = mPorts == &FakeMidiPorts::State::inPorts;
    auto& next = inputs ? mState->nextInPorts : mState->nextOutPorts;
    if (next) {  // the ports change right after this reading
      (inputs ? mState->inPorts : mState->outPorts) = std::move(*next);
      next.reset();
    }
    return true;
  }
  // Opens by name rather than by index. Both kinds of open refuse a second open on this object and
  // a busy port, and both take the next sequence number.
  bool OpenPortNamed(const std::string& name, const std::string& portName, std::string& opened,
                     std::string& error) override {
    std::lock_guard<std::mutex> hold(mState->lock);
    const auto& ports = (*mState).*mPorts;
    if (mEnd->open) {
      error = "a port is already open";
      return false;
    }
    if (std::find(ports.begin(), ports.end(), name) == ports.end()) {
      error = "no port '" + name + "'";
      return false;
    }
    if (mState->busy.count(name)) {
      error = "port '" + name + "' is in use by another program";
      return false;
    }
    mEnd->open = true;
    mEnd->port = name;
    mEnd->sequence = ++mState->sequence;
    opened = name;
    return true;
  }
  bool OpenPort(unsigned index, const std::string& portName, std::string& error) override {
    std::lock_guard<std::mutex> hold(mState->lock);
    const auto& ports = (*mState).*mPorts;
    if (mEnd->open) {
      error = "a port is already open";
      return false;
    }
    if (index >= ports.size()) {
      error = "port " + std::to_string(index) + " does not exist";
      return false;
    }
    if (mState->busy.count(ports[index])) {
      error = "port '" + ports[index] + "' is in use by another program";
      return false;
    }
    mEnd->open = true;
    mEnd->port = ports[index];
    mEnd->sequence = ++mState->sequence;
    return true;
  }
  // Always succeeds, whether the port was open or not.
  bool ClosePort(std::string& error) override {
    std::lock_guard<std::mutex> hold(mState->lock);
    mEnd->open = false;
    mEnd->port.clear();
    return true;
  }
  bool IsPortOpen() const override {
    std::lock_guard<std::mutex> hold(mState->lock);
    return mEnd->open;
  }

 protected:
  OwnMidiClient mOwn;
  std::shared_ptr<FakeMidiPorts::State> mState;
  const std::vector<std::string> FakeMidiPorts::State::*mPorts;
  std::shared_ptr<PortEnd> mEnd;
};

class FakeMidiIn final : public FakePortList<MidiIn> {
 public:
  FakeMidiIn(std::shared_ptr<FakeMidiPorts::State> state, unsigned queueLimit, const std::string& clientName)
      : FakePortList(std::move(state), &FakeMidiPorts::State::inPorts, clientName),
        mIn(std::make_shared<InEndpoint>()) {
    mIn->queueLimit = queueLimit;
    std::lock_guard<std::mutex> hold(mState->lock);
    // Deliver and the test's queries find the input through this registered pair.
    mState->inputs.emplace_back(mEnd, mIn);
  }
  // Cancelling takes the endpoint's lock, so it waits for a delivery in progress. A Deliver that
  // already took the endpoint can still queue into it, and the shared pointer keeps it alive.
  ~FakeMidiIn() override {
    CancelCallback();
    std::lock_guard<std::mutex> hold(mState->lock);
    mEnd->open = false;
    auto& list = mState->inputs;
    list.erase(std::remove_if(list.begin(), list.end(), [&](const auto& p) { return p.second == mIn; }),
               list.end());
  }

  void SetCallback(Callback callback, void* user) override {
    std::lock_guard<std::mutex> hold(mIn->cbLock);
    mIn->callback = callback;
    mIn->user = user;
  }
  void CancelCallback() override {
    std::lock_guard<std::mutex> hold(mIn->cbLock);
    mIn->callback = nullptr;
    mIn->user = nullptr;
  }
  void IgnoreTypes(bool sysEx, bool timing, bool activeSensing) override {
    std::lock_guard<std::mutex> hold(mIn->cbLock);
    mIn->ignoreSysEx = sysEx;
    mIn->ignoreTiming = timing;
    mIn->ignoreSensing = activeSensing;
  }
  // A scripted poll failure applies only while the port is open. The state lock is released before
  // the endpoint lock is taken, and messages come out oldest first.
  bool GetMessage(std::vector<std::uint8_t>& message, std::string& error) override {
    {
      std::lock_guard<std::mutex> hold(mState->lock);
      if (mEnd->open && mState->failPolls.count(mEnd->port)) {
        error = "the MIDI system failed (scripted)";
        return false;
      }
    }
    std::lock_guard<std::mutex> hold(mIn->cbLock);
    if (mIn->queue.empty()) return false;
    message = std::move(mIn->queue.front());
    mIn->queue.pop_front();
    return true;
  }
  // Returns the count for that reason and resets it to 0.
  std::uint64_t TakeDropped(Drop why) override {
    std::lock_guard<std::mutex> hold(mIn->cbLock);
    return std::exchange(mIn->dropped[static_cast<int>(why)], 0);
  }

 private:
  std::shared_ptr<InEndpoint> mIn;
};

class FakeMidiOut final : public FakePortList<MidiOut> {
 public:
  FakeMidiOut(std::shared_ptr<FakeMidiPorts::State> state, const std::string& clientName)
      : FakePortList(std::move(state), &FakeMidiPorts::State::outPorts, clientName) {
    std::lock_guard<std::mutex> hold(mState->lock);
    mState->outputs.push_back(mEnd);
  }
  ~FakeMidiOut() override {
    std::lock_guard<std::mutex> hold(mState->lock);
    mEnd->open = false;
    auto& list = mState->outputs;
    list.erase(std::remove(list.begin(), list.end(), mEnd), list.end());
  }
  // fetch_add returns the count before this send, so a non-zero value means another send is under
  // way. Bytes are recorded only while the port is open; on a closed port the send returns false.
  // The lock is released before the pause, so sends can overlap during it.
  bool Send(const std::uint8_t* bytes, std::size_t size) noexcept override {
    if (mState->sendsInFlight.fetch_add(1) != 0) ++mState->overlappingSends;
    bool sent = false;
    {
      std::lock_guard<std::mutex> hold(mState->lock);
      if (mEnd->open) {
        mState->sent[mEnd->port].emplace_back(bytes, bytes + size);
        sent = true;
      }
    }
    // A send takes a while on a real port; the pause lets an overlapping send show.
    std::this_thread::sleep_for(std::chrono::microseconds(20));
    mState->sendsInFlight.fetch_sub(1);
    return sent;
  }
};

}  // namespace

FakeMidiPorts::FakeMidiPorts() : mState(std::make_shared<State>()) {}
FakeMidiPorts::~FakeMidiPorts() = default;

std::unique_ptr<MidiIn> FakeMidiPorts::CreateInput(const std::string& clientName, unsigned queueLimit,
                                                   std::string& error) {
  {
    std::lock_guard<std::mutex> hold(mState->lock);
    // The flag stays set until FailCreate clears it, and it is checked before any object is made.
    if (mState->failInputs) {
      error = "cannot create the MIDI input client '" + clientName + "'";
      return nullptr;
    }
  }
  return std::make_unique<FakeMidiIn>(mState, queueLimit, clientName);
}

std::unique_ptr<MidiOut> FakeMidiPorts::CreateOutput(const std::string& clientName, std::string& error) {
  {
    std::lock_guard<std::mutex> hold(mState->lock);
    if (mState->failOutputs) {
      error = "cannot create the MIDI output client '" + clientName + "'";
      return nullptr;
    }
  }
  return std::make_unique<FakeMidiOut>(mState, clientName);
}

void FakeMidiPorts::SetInputPorts(std::vector<std::string> names) {
  std::lock_guard<std::mutex> hold(mState->lock);
  mState->inPorts = std::move(names);
}

void FakeMidiPorts::SetOutputPorts(std::vector<std::string> names) {
  std::lock_guard<std::mutex> hold(mState->lock);
  mState->outPorts = std::move(names);
}

// Replaces any list already pending for that direction.
void FakeMidiPorts::ChangePortsAfterNextName(bool inputs, std::vector<std::string> names) {
  std::lock_guard<std::mutex> hold(mState->lock);
  (inputs ? mState->nextInPorts : mState->nextOutPorts) = std::move(names);
}

void FakeMidiPorts::SetBusy(const std::string& port, bool busy) {
  std::lock_guard<std::mutex> hold(mState->lock);
  if (busy) {
    mState->busy.insert(port);
  } else {
    mState->busy.erase(port);
  }
}

void FakeMidiPorts::FailCreate(bool inputs, bool outputs) {
  std::lock_guard<std::mutex> hold(mState->lock);
  mState->failInputs = inputs;
  mState->failOutputs = outputs;
}

void FakeMidiPorts::FailPoll(const std::string& port, bool fail) {
  std::lock_guard<std::mutex> hold(mState->lock);
  if (fail) {
    mState->failPolls.insert(port);
  } else {
    mState->failPolls.erase(port);
  }
}

void FakeMidiPorts::FailName(const std::string& port, bool fail) {
  std::lock_guard<std::mutex> hold(mState->lock);
  if (fail) {
    mState->failNames.insert(port);
  } else {
    mState->failNames.erase(port);
  }
}

// Targets are gathered under the state lock, then served under each endpoint's own lock only, so a
// callback may call methods that take the state lock. The result counts endpoints that did not
// ignore the bytes, including one whose full queue dropped them. Example: with two inputs open on
// X, one ignoring SysEx, an F0 message returns 1.
int FakeMidiPorts::Deliver(const std::string& port, const std::vector<std::uint8_t>& bytes) {
  std::vector<std::shared_ptr<InEndpoint>> targets;
  {
    std::lock_guard<std::mutex> hold(mState->lock);
    for (const auto& [end, in] : mState->inputs) {
      if (end->open && end->port == port) targets.push_back(in);
    }
  }
  int taken = 0;
  for (const auto& in : targets) {
    std::lock_guard<std::mutex> hold(in->cbLock);
    if (Ignored(*in, bytes)) continue;
    ++taken;
    if (in->callback) {
      // The timestamp is always 0.0.
      in->callback(0.0, bytes.data(), bytes.size(), in->user);
    } else if (in->queue.size() < in->queueLimit) {
      in->queue.push_back(bytes);
    } else {
      ++in->dropped[static_cast<int>(MidiIn::Drop::kQueueFull)];
    }
  }
  return taken;
}

// Adds n to that reason's count on every input open on the port.
void FakeMidiPorts::CountDrops(const std::string& port, MidiIn::Drop why, std::uint64_t n) {
  std::lock_guard<std::mutex> hold(mState->lock);
  for (const auto& [end, in] : mState->inputs) {
    if (!end->open || end->port != port) continue;
    std::lock_guard<std::mutex> holdIn(in->cbLock);
    in->dropped[static_cast<int>(why)] += n;
  }
}

std::vector<std::vector<std::uint8_t>> FakeMidiPorts::Sent(const std::string& port) const {
  std::lock_guard<std::mutex> hold(mState->lock);
  auto it = mState->sent.find(port);
  return it == mState->sent.end() ? std::vector<std::vector<std::uint8_t>>{} : it->second;
}

// The port's entry stays, emptied; an unknown port gives an empty list.
std::vector<std::vector<std::uint8_t>> FakeMidiPorts::TakeSent(const std::string& port) {
  std::lock_guard<std::mutex> hold(mState->lock);
  auto it = mState->sent.find(port);
  if (it == mState->sent.end()) return {};
  auto sent = std::move(it->second);
  it->second.clear();
  return sent;
}

// Sorted by open sequence, so names come in the order the ports were opened, not the order the
// objects were made.
std::vector<std::string> FakeMidiPorts::OpenInputs() const {
  std::lock_guard<std::mutex> hold(mState->lock);
  std::vector<std::pair<long, std::string>> open;
  for (const auto& [end, in] : mState->inputs) {
    if (end->open) open.emplace_back(end->sequence, end->port);
  }
  std::sort(open.begin(), open.end());
  std::vector<std::string> names;
  for (auto& [seq, name] : open) names.push_back(name);
  return names;
}

// Listed in the order the output objects were made.
std::vector<std::string> FakeMidiPorts::OpenOutputs() const {
  std::lock_guard<std::mutex> hold(mState->lock);
  std::vector<std::string> names;
  for (const auto& end : mState->outputs) {
    if (end->open) names.push_back(end->port);
  }
  return names;
}

int FakeMidiPorts::OverlappingSends() const { return mState->overlappingSends.load(); }

// Counts objects not yet destroyed, whether open or not.
int FakeMidiPorts::LiveInputs() const {
  std::lock_guard<std::mutex> hold(mState->lock);
  return static_cast<int>(mState->inputs.size());
}

int FakeMidiPorts::LiveOutputs() const {
  std::lock_guard<std::mutex> hold(mState->lock);
  return static_cast<int>(mState->outputs.size());
}

}  // namespace mv7::platform
