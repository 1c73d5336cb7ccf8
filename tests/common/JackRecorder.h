// Records what reaches two JACK input ports of its own ("<client>:inport 0" and "inport 1"),
// through RtAudio's JACK API, into memory taken up front. Connect the ports to record with
// JackServer::Connect. Header-only; link mv7_platform_rtaudio. Used by tests/app/jack.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/rtaudio/RtAudioDevices.h"

namespace mv7::test {

class JackRecorder {
 public:
  JackRecorder(std::string clientName, double maxSeconds, int rate = 48000)
      : mName(std::move(clientName)), mRate(rate), mCapacity(static_cast<std::int64_t>(maxSeconds * rate)) {
    for (auto& c : mChannels) c.assign(static_cast<std::size_t>(mCapacity), 0.0);
  }
  ~JackRecorder() { Stop(); }

  bool Start(std::string& error) {
    mDevices = platform::MakeRtAudioDevices(platform::kAudioDriverJack);
    if (!mDevices) {
      error = "no JACK back-end";
      return false;
    }
    platform::AudioStreamRequest request;
    request.input = platform::AudioStreamSide{0, 2, 0};
    request.sampleRate = static_cast<unsigned>(mRate);
    request.bufferFrames = 64;
    request.streamName = mName;
    unsigned granted = 0;
    return mDevices->OpenStream(request, &JackRecorder::Callback, this, granted, error) &&
           mDevices->StartStream(error);
  }

  void Stop() {
    if (!mDevices) return;
    mDevices->AbortStream();
    mDevices->CloseStream();
    mDevices.reset();
  }

  std::string InputPort(int channel) const { return mName + ":inport " + std::to_string(channel); }
  // Frames recorded so far (any thread).
  std::int64_t Frames() const { return mFrames.load(std::memory_order_acquire); }
  // A copy of one channel's frames recorded so far.
  std::vector<double> Channel(int channel) const {
    const auto n = static_cast<std::size_t>(Frames());
    return std::vector<double>(mChannels[channel].begin(),
                               mChannels[channel].begin() + static_cast<std::ptrdiff_t>(n));
  }
  int Rate() const { return mRate; }

 private:
  static int Callback(double*, double* input, unsigned frames, double, unsigned, void* user) {
    auto* me = static_cast<JackRecorder*>(user);
    const std::int64_t at = me->mFrames.load(std::memory_order_relaxed);
    const std::int64_t take = std::min<std::int64_t>(frames, me->mCapacity - at);
    if (!input || take <= 0) return 0;
    for (int c = 0; c < 2; ++c)
      std::copy(input + c * frames, input + c * frames + take, me->mChannels[c].begin() + at);
    me->mFrames.store(at + take, std::memory_order_release);
    return 0;
  }

  std::string mName;
  int mRate;
  std::int64_t mCapacity;
  std::vector<double> mChannels[2];
  std::atomic<std::int64_t> mFrames{0};
  std::unique_ptr<platform::AudioDevices> mDevices;
};

}  // namespace mv7::test
