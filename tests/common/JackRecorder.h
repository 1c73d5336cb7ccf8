// Records what reaches two JACK input ports of its own ("<client>:inport 0" and "inport 1"),
// through RtAudio's JACK API, into memory taken up front. Connect the ports to record with
// JackServer::Connect. Header-only; link mv7_platform_rtaudio (common/JackStream.h). Used by
// tests/app/jack.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "common/JackStream.h"

namespace mv7::test {

class JackRecorder {
 public:
  JackRecorder(std::string clientName, double maxSeconds, int rate = 48000)
      : mCapacity(static_cast<std::int64_t>(maxSeconds * rate)),
        mStream(std::move(clientName), JackStream::Side::kRecords, rate) {
    for (auto& c : mChannels) c.assign(static_cast<std::size_t>(mCapacity), 0.0);
  }

  bool Start(std::string& error) { return mStream.Start(&JackRecorder::Callback, this, error); }
  void Stop() { mStream.Stop(); }

  std::string InputPort(int channel) const { return mStream.Port(channel); }
  // Frames recorded so far (any thread).
  std::int64_t Frames() const { return mFrames.load(std::memory_order_acquire); }
  // A copy of one channel's frames recorded so far.
  std::vector<double> Channel(int channel) const {
    const auto n = static_cast<std::size_t>(Frames());
    return std::vector<double>(mChannels[channel].begin(),
                               mChannels[channel].begin() + static_cast<std::ptrdiff_t>(n));
  }
  int Rate() const { return mStream.Rate(); }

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

  std::int64_t mCapacity;
  std::vector<double> mChannels[2];
  std::atomic<std::int64_t> mFrames{0};
  JackStream mStream;  // last: stopped before the memory it writes goes
};

}  // namespace mv7::test
