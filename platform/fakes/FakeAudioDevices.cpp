/*
 * Drives fake audio streams for tests. Each FakeAudioDevices object is one driver's view of a
 * single shared State, which holds the devices, the scripted failures, the record of events and
 * outputs, and the one stream slot that at most one object owns at a time. Opening fills that
 * slot. Starting makes it run and may spawn an auto-run thread. Every callback, whether from the
 * test's thread or that thread, goes through State::Run, which builds guarded buffers, calls the
 * host's callback and records a copy of the output.
 */
#include "platform/fakes/FakeAudioDevices.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <set>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
// Under the address sanitizer any touch of a poisoned guard stops the program; otherwise the
// macros only evaluate their arguments and the guard values alone catch a stray write.
#define MV7_POISON(p, n) ASAN_POISON_MEMORY_REGION(p, n)
#define MV7_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION(p, n)
#else
#define MV7_POISON(p, n) ((void)(p), (void)(n))
#define MV7_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

namespace mv7::platform {

namespace {
// Guard size on each side; after a callback the guards are compared with kGuardValue to spot a
// write the sanitizer did not stop.
constexpr unsigned kGuardSamples = 16;
constexpr double kGuardValue = -12345.678;

// One callback buffer: guard samples, channels x frames samples, guard samples. Under the
// address sanitizer the guards are poisoned, so touching them stops the test at once.
class GuardedBuffer {
 public:
  // Example: 2 channels of 64 frames make 128 samples in a vector of 160 doubles, with guards at
  // 0-15 and 144-159 and Data() at index 16.
  GuardedBuffer(unsigned samples, double fill) : mSamples(samples), mData(samples + 2 * kGuardSamples, fill) {
    for (unsigned i = 0; i < kGuardSamples; ++i) mData[i] = mData[kGuardSamples + samples + i] = kGuardValue;
    MV7_POISON(mData.data(), kGuardSamples * sizeof(double));
    MV7_POISON(mData.data() + kGuardSamples + samples, kGuardSamples * sizeof(double));
  }
  // The whole block is unpoisoned before the vector releases it.
  ~GuardedBuffer() { Unpoison(); }
  double* Data() { return mData.data() + kGuardSamples; }
  bool GuardsIntact() {
    // Guards are unpoisoned before they are read, or the check itself would trip the sanitizer.
    Unpoison();
    for (unsigned i = 0; i < kGuardSamples; ++i) {
      if (mData[i] != kGuardValue || mData[kGuardSamples + mSamples + i] != kGuardValue) return false;
    }
    return true;
  }

 private:
  void Unpoison() { MV7_UNPOISON(mData.data(), mData.size() * sizeof(double)); }
  unsigned mSamples;
  std::vector<double> mData;
};
}  // namespace

struct FakeAudioSystem::State {
  mutable std::mutex lock;  // guards everything below but the atomics
  std::map<int, std::vector<Device>> devices;
  std::set<int> unknown;
  unsigned granted = 0;
  std::string failOpen;
  std::string failStart;
  int failStarts = 0;  // how many starts in a row fail with failStart
  std::vector<std::string> events;
  std::vector<AudioStreamRequest> opened;
  std::vector<Buffer> outputs;
  int callbacks = 0;
  int violations = 0;
  int live = 0;
  InputSignal input;
  std::atomic<unsigned> autoRunUs{0};
  std::atomic<bool> stalled{false};

  // The one stream of the system (one object at a time holds it open).
  const void* owner = nullptr;
  AudioCallback callback = nullptr;
  void* user = nullptr;
  AudioStreamRequest request;
  unsigned frames = 0;
  AudioStreamState state = AudioStreamState::kClosed;
  // Frames delivered since the open: the next callback's first frame and the source of its stream
  // time.
  std::int64_t framesSoFar = 0;

  std::mutex runLock;  // one callback at a time, from the test's thread or the auto-run thread

  // Returns false unless the stream runs. What the callback needs is copied under the lock, and
  // the lock is released before calling out, so other threads can take it while the host's
  // callback runs. runLock keeps two callers from reading the same framesSoFar.
  bool Run(unsigned n) {
    std::lock_guard<std::mutex> run(runLock);
    AudioCallback cb;
    void* userData;
    unsigned inCh, outCh;
    std::int64_t start;
    InputSignal signal;
    {
      std::lock_guard<std::mutex> hold(lock);
      if (state != AudioStreamState::kRunning || !callback) return false;
      cb = callback;
      userData = user;
      inCh = request.input ? request.input->channels : 0;
      outCh = request.output ? request.output->channels : 0;
      start = framesSoFar;
      signal = input;
    }
    // Channel c, frame i sits at c * n + i and is the signal at frame start + i, or silence when
    // there is no signal.
    GuardedBuffer in(inCh * n, 0.0);
    GuardedBuffer out(outCh * n, std::numeric_limits<double>::quiet_NaN());
    for (unsigned c = 0; c < inCh; ++c) {
      for (unsigned i = 0; i < n; ++i) in.Data()[c * n + i] = signal ? signal(c, start + i) : 0.0;
    }
    // Input is null when there are no input channels. Stream time is framesSoFar over 48000, so
    // after 96000 frames the next callback gets 2.0.
    cb(out.Data(), inCh ? in.Data() : nullptr, n, static_cast<double>(start) / 48000.0, 0, userData);
    const bool intact = in.GuardsIntact() && out.GuardsIntact();
    Buffer copy{n, outCh, std::vector<double>(out.Data(), out.Data() + outCh * n)};
    std::lock_guard<std::mutex> hold(lock);
    // Frames and counts advance only after the callback has returned.
    framesSoFar += n;
    ++callbacks;
    if (!intact) ++violations;
    outputs.push_back(std::move(copy));
    return true;
  }
};

// One driver's object: shares the system's state, owns the auto-run thread of its stream.
class FakeAudioDevices final : public AudioDevices {
 public:
  FakeAudioDevices(std::shared_ptr<FakeAudioSystem::State> state, int driver)
      : mState(std::move(state)), mDriver(driver) {
    std::lock_guard<std::mutex> hold(mState->lock);
    ++mState->live;
  }
  ~FakeAudioDevices() override {
    CloseStream();
    std::lock_guard<std::mutex> hold(mState->lock);
    --mState->live;
  }

  std::string ApiName() const override { return "Fake " + std::to_string(mDriver); }

  // Ids are the positions 0 to n-1 in the driver's list.
  std::vector<unsigned> DeviceIds() override {
    std::lock_guard<std::mutex> hold(mState->lock);
    std::vector<unsigned> ids;
    for (unsigned i = 0; i < Devices().size(); ++i) ids.push_back(i);
    return ids;
  }

  std::optional<AudioDeviceInfo> DeviceInfo(unsigned id) override {
    std::lock_guard<std::mutex> hold(mState->lock);
    const auto& list = Devices();
    if (id >= list.size()) return std::nullopt;
    const auto& d = list[id];
    return AudioDeviceInfo{d.name,          d.inputs, d.outputs,     d.defaultInput,
                           d.defaultOutput, d.rates,  d.serverPeriod};
  }

  // Checks run in this order: a scripted failure, which this call uses up; a stream held by any
  // object; then, for each requested side, its device id, its channel range and the sample rate.
  // Example: asking a 2-output device for 2 channels from channel 1 needs 3 channels and is
  // refused.
  bool OpenStream(const AudioStreamRequest& request, AudioCallback callback, void* user,
                  unsigned& grantedFrames, std::string& error) override {
    std::lock_guard<std::mutex> hold(mState->lock);
    if (!mState->failOpen.empty()) {
      error = mState->failOpen;
      mState->failOpen.clear();
      return false;
    }
    if (mState->owner) {
      error = "a stream is already open";
      return false;
    }
    const auto& list = Devices();
    for (const auto* side : {&request.input, &request.output}) {
      if (!*side) continue;
      if ((*side)->deviceId >= list.size()) {
        error = "invalid device id";
        return false;
      }
      const auto& d = list[(*side)->deviceId];
      const unsigned have = side == &request.input ? d.inputs : d.outputs;
      if ((*side)->firstChannel + (*side)->channels > have) {
        error = "too many channels for " + d.name;
        return false;
      }
      if (std::find(d.rates.begin(), d.rates.end(), request.sampleRate) == d.rates.end()) {
        error = "sample rate " + std::to_string(request.sampleRate) + " not supported by " + d.name;
        return false;
      }
    }
    // Example: a granted size of 256 set, 512 asked and an output server period of 1024 gives
    // 1024. With none set and no period, the request's 512 is used.
    grantedFrames = mState->granted ? mState->granted : request.bufferFrames;
    if (request.output && list[request.output->deviceId].serverPeriod)
      grantedFrames = list[request.output->deviceId].serverPeriod;
    mState->owner = this;
    mState->callback = callback;
    mState->user = user;
    mState->request = request;
    mState->frames = grantedFrames;
    mState->state = AudioStreamState::kStopped;
    mState->framesSoFar = 0;
    mState->events.push_back("open");
    mState->opened.push_back(request);
    return true;
  }

  // A scripted refusal counts down: FailNextStart(text, 2) refuses two starts and lets the third
  // through.
  bool StartStream(std::string& error) override {
    {
      std::lock_guard<std::mutex> hold(mState->lock);
      if (mState->owner != this || mState->state != AudioStreamState::kStopped) {
        error = "no stopped stream to start";
        return false;
      }
      if (mState->failStarts > 0) {
        error = mState->failStart;
        --mState->failStarts;
        mState->events.push_back("start refused");
        return false;
      }
      mState->state = AudioStreamState::kRunning;
      mState->events.push_back("start");
    }
    // The period is read once per start. The thread re-reads the granted frames each turn; while
    // stalled it keeps sleeping without calling back.
    const unsigned period = mState->autoRunUs.load();
    if (period > 0) {
      mRunning = true;
      mThread = std::thread([this, period] {
        while (mRunning.load()) {
          if (!mState->stalled.load()) {
            unsigned frames;
            {
              std::lock_guard<std::mutex> hold(mState->lock);
              frames = mState->frames;
            }
            mState->Run(frames);
          }
          std::this_thread::sleep_for(std::chrono::microseconds(period));
        }
      });
    }
    return true;
  }

  // The thread is joined before taking the lock, because its Run needs that lock. Only this
  // object's running stream goes back to stopped.
  void AbortStream() override {
    StopThread();
    std::lock_guard<std::mutex> hold(mState->lock);
    if (mState->owner != this || mState->state != AudioStreamState::kRunning) return;
    mState->state = AudioStreamState::kStopped;
    mState->events.push_back("abort");
  }

  // Does nothing to a stream that another object holds. The granted frames are kept, so
  // GrantedFrames still reports them after a close.
  void CloseStream() override {
    StopThread();
    std::lock_guard<std::mutex> hold(mState->lock);
    if (mState->owner != this) return;
    mState->owner = nullptr;
    mState->callback = nullptr;
    mState->state = AudioStreamState::kClosed;
    mState->events.push_back("close");
  }

  // Other objects see kClosed even while the system's stream is open.
  AudioStreamState StreamState() const override {
    std::lock_guard<std::mutex> hold(mState->lock);
    return mState->owner == this ? mState->state : AudioStreamState::kClosed;
  }

  void SetErrorHandler(AudioErrorHandler handler) override { mErrorHandler = handler; }

 private:
  // The map's operator[] adds an empty list for a driver that was never given devices; callers
  // hold the lock.
  const std::vector<FakeAudioSystem::Device>& Devices() const { return mState->devices[mDriver]; }
  void StopThread() {
    mRunning = false;
    if (mThread.joinable()) mThread.join();
  }

  std::shared_ptr<FakeAudioSystem::State> mState;
  int mDriver;
  AudioErrorHandler mErrorHandler = nullptr;
  std::atomic<bool> mRunning{false};
  std::thread mThread;
};

FakeAudioSystem::FakeAudioSystem() : mState(std::make_shared<State>()) {}
FakeAudioSystem::~FakeAudioSystem() = default;

void FakeAudioSystem::SetDevices(int driver, std::vector<Device> devices) {
  std::lock_guard<std::mutex> hold(mState->lock);
  mState->devices[driver] = std::move(devices);
}

void FakeAudioSystem::SetUnknownDriver(int driver) {
  std::lock_guard<std::mutex> hold(mState->lock);
  mState->unknown.insert(driver);
}

void FakeAudioSystem::SetGrantedFrames(unsigned frames) {
  std::lock_guard<std::mutex> hold(mState->lock);
  mState->granted = frames;
}

void FakeAudioSystem::FailNextOpen(const std::string& error) {
  std::lock_guard<std::mutex> hold(mState->lock);
  mState->failOpen = error;
}

void FakeAudioSystem::FailNextStart(const std::string& error, int times) {
  std::lock_guard<std::mutex> hold(mState->lock);
  mState->failStart = error;
  mState->failStarts = times;
}

std::unique_ptr<AudioDevices> FakeAudioSystem::MakeDevices(int driver) {
  {
    std::lock_guard<std::mutex> hold(mState->lock);
    if (mState->unknown.count(driver)) return nullptr;
  }
  // The object holds the state by shared pointer, so the state lives as long as any object does,
  // and the object counts in LiveObjects until it is destroyed.
  return std::make_unique<FakeAudioDevices>(mState, driver);
}

// Zero frames returns true without a callback, even when no stream runs.
bool FakeAudioSystem::RunCallback(unsigned frames) { return frames == 0 || mState->Run(frames); }
// Both are atomics that the auto-run thread reads without the lock.
void FakeAudioSystem::SetAutoRun(unsigned periodMicroseconds) { mState->autoRunUs = periodMicroseconds; }
void FakeAudioSystem::SetStalled(bool stalled) { mState->stalled = stalled; }

void FakeAudioSystem::SetInput(InputSignal signal) {
  std::lock_guard<std::mutex> hold(mState->lock);
  mState->input = std::move(signal);
}

std::vector<std::string> FakeAudioSystem::Events() const {
  std::lock_guard<std::mutex> hold(mState->lock);
  return mState->events;
}

std::vector<AudioStreamRequest> FakeAudioSystem::OpenedRequests() const {
  std::lock_guard<std::mutex> hold(mState->lock);
  return mState->opened;
}

std::vector<FakeAudioSystem::Buffer> FakeAudioSystem::Outputs() const {
  std::lock_guard<std::mutex> hold(mState->lock);
  return mState->outputs;
}

void FakeAudioSystem::ClearOutputs() {
  std::lock_guard<std::mutex> hold(mState->lock);
  mState->outputs.clear();
}

int FakeAudioSystem::CallbackCount() const {
  std::lock_guard<std::mutex> hold(mState->lock);
  return mState->callbacks;
}

int FakeAudioSystem::GuardViolations() const {
  std::lock_guard<std::mutex> hold(mState->lock);
  return mState->violations;
}

int FakeAudioSystem::LiveObjects() const {
  std::lock_guard<std::mutex> hold(mState->lock);
  return mState->live;
}

AudioStreamState FakeAudioSystem::CurrentState() const {
  std::lock_guard<std::mutex> hold(mState->lock);
  // Reports the state of whichever object holds the stream.
  return mState->owner ? mState->state : AudioStreamState::kClosed;
}

unsigned FakeAudioSystem::GrantedFrames() const {
  std::lock_guard<std::mutex> hold(mState->lock);
  return mState->frames;
}

}  // namespace mv7::platform
