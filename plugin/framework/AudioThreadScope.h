// Two marks of the calling thread, each one thread-local counter (both nest):
//   - ProcessCallScope: the thread is inside a framework's process call. The frameworks open it
//     around their whole process call (IPlugVST3::process, IPlugAPP::RunAppBlock); plug-in code
//     that sees it never takes a lock and never waits.
//   - AudioThreadScope: the thread is inside a block (the plug-in opens it around RenderBlock
//     and HandleMidiMsg) and owns the engines: a parameter change made there (the controller
//     map, a host's automation handed over with MIDI) reaches the engines at once.
// Tests: tests/plugin/Dispatch_test.cpp, tests/plugin/tsan/ParamRuleThreads_test.cpp.
#pragma once

namespace iplug {

class ProcessCallScope {
 public:
  ProcessCallScope() noexcept { ++Depth(); }
  ~ProcessCallScope() { --Depth(); }
  ProcessCallScope(const ProcessCallScope&) = delete;
  ProcessCallScope& operator=(const ProcessCallScope&) = delete;

  static bool Active() noexcept { return Depth() > 0; }

 private:
  static int& Depth() noexcept {
    static thread_local int depth = 0;
    return depth;
  }
};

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

}  // namespace iplug
