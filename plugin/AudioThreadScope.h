// AudioThreadScope: marks the calling thread as the audio thread for as long as it lives. The
// plug-in opens one around RenderBlock and HandleMidiMsg, so a parameter change made inside them
// (the controller map, the host's automation handed over with MIDI) reaches the engines at once
// instead of waiting for the next block. Nests; costs one thread-local counter.
#pragma once

namespace mv7::plugin {

class AudioThreadScope {
 public:
  AudioThreadScope() noexcept { ++Depth(); }
  ~AudioThreadScope() { --Depth(); }
  AudioThreadScope(const AudioThreadScope&) = delete;
  AudioThreadScope& operator=(const AudioThreadScope&) = delete;

  static bool Active() noexcept { return Depth() > 0; }

 private:
  static int& Depth() noexcept {
    static thread_local int depth = 0;
    return depth;
  }
};

}  // namespace mv7::plugin
