// Plays a signal of the test's own on two JACK output ports ("<client>:outport 0" and
// "outport 1"), through RtAudio's JACK API. The signal is a plain function of the channel and
// the frame counted from the start; Switch replaces it between two buffers (the new one counts
// its frames from 0 again). Connect the ports with JackServer::Connect. Header-only; link
// mv7_platform_rtaudio (common/JackStream.h). Used by tests/app/jack.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "common/JackStream.h"

namespace mv7::test {

class JackPlayer {
 public:
  using Signal = double (*)(int channel, std::int64_t frame);

  JackPlayer(std::string clientName, Signal signal, int rate = 48000)
      : mSignal(signal), mStream(std::move(clientName), JackStream::Side::kPlays, rate) {}

  bool Start(std::string& error) { return mStream.Start(&JackPlayer::Callback, this, error); }
  void Stop() { mStream.Stop(); }

  // Any thread: from the next buffer on, `signal` plays from its frame 0.
  void Switch(Signal signal) { mNext.store(signal, std::memory_order_release); }

  std::string OutputPort(int channel) const { return mStream.Port(channel); }

 private:
  static int Callback(double* output, double*, unsigned frames, double, unsigned, void* user) {
    auto* me = static_cast<JackPlayer*>(user);
    if (Signal next = me->mNext.exchange(nullptr, std::memory_order_acq_rel)) {
      me->mSignal = next;
      me->mFrame = 0;
    }
    for (int c = 0; c < 2 && output; ++c) {
      for (unsigned i = 0; i < frames; ++i) output[c * frames + i] = me->mSignal(c, me->mFrame + i);
    }
    me->mFrame += frames;
    return 0;
  }

  Signal mSignal;  // audio thread
  std::int64_t mFrame = 0;
  std::atomic<Signal> mNext{nullptr};
  JackStream mStream;  // last: stopped first
};

}  // namespace mv7::test
