// A two-channel stream of a test's own on the JACK server, through RtAudio's JACK API: its
// ports are "<client>:outport 0/1" when it plays and "<client>:inport 0/1" when it records.
// What JackPlayer and JackRecorder stand on. Header-only; link mv7_platform_rtaudio.
#pragma once

#include <memory>
#include <string>

#include "platform/rtaudio/RtAudioDevices.h"

namespace mv7::test {

class JackStream {
 public:
  enum class Side { kPlays, kRecords };

  JackStream(std::string clientName, Side side, int rate)
      : mName(std::move(clientName)), mSide(side), mRate(rate) {}
  ~JackStream() { Stop(); }
  JackStream(const JackStream&) = delete;
  JackStream& operator=(const JackStream&) = delete;

  // Opens and starts the stream; `callback` gets `user` on the audio thread.
  bool Start(platform::AudioCallback callback, void* user, std::string& error) {
    mDevices = platform::MakeRtAudioDevices(platform::kAudioDriverJack);
    if (!mDevices) {
      error = "no JACK back-end";
      return false;
    }
    platform::AudioStreamRequest request;
    (mSide == Side::kPlays ? request.output : request.input) = platform::AudioStreamSide{0, 2, 0};
    request.sampleRate = static_cast<unsigned>(mRate);
    request.bufferFrames = 64;
    request.streamName = mName;
    unsigned granted = 0;
    return mDevices->OpenStream(request, callback, user, granted, error) && mDevices->StartStream(error);
  }

  void Stop() {
    if (!mDevices) return;
    mDevices->AbortStream();
    mDevices->CloseStream();
    mDevices.reset();
  }

  std::string Port(int channel) const {
    return mName + (mSide == Side::kPlays ? ":outport " : ":inport ") + std::to_string(channel);
  }
  int Rate() const { return mRate; }

 private:
  std::string mName;
  Side mSide;
  int mRate;
  std::unique_ptr<platform::AudioDevices> mDevices;
};

}  // namespace mv7::test
