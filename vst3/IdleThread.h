// Where the plug-in's 20 ms idle tick runs inside a host.
//
// The tick (MIDI and SysEx to the page, the page's parameter requests, the MKS-80 link's
// polling, the meters) must run whether or not the editor is open. On Linux a VST 3 host lends
// a plug-in its run loop only through the editor's frame, so a plug-in whose editor is closed
// gets no user-interface thread at all. The module therefore keeps one thread of its own for
// the whole process, running a GLib main context that belongs to the module alone (never the
// host's), and every instance's timers run there. The thread lives while any instance does:
// the first instance starts it, the last one stops and joins it, so nothing of the module runs
// once the host has released every instance and may unload it.
//
// That thread is not the host's, so a tick could meet a host call that touches the same state
// (setState loading parameters while the tick applies the page's requests). Each instance has
// one lock that every host call on a non-audio thread holds for its whole duration, and its
// timers run only while they hold it too: InstanceUiLoop wraps each tick in a try-lock and
// skips the tick (the next comes 20 ms later) when a host call is under way; posted one-shot
// work queues per instance and, while the lock is held, is tried again a few ms later, then
// runs in the order posted. Trying instead of waiting keeps the thread from ever blocking on a
// host thread: one thread serves every instance of the process, so a wait for one instance's
// lock (a long host call) would stop the ticks of all of them. For the same reason no tick
// calls into the host: the wrapper turns the tick's parameter notifications and MIDI output
// into output parameter changes and events of the next process call (see IPlugVST3). The
// audio thread never takes the lock. Tests:
// tests/vst3/IdleThread_test.cpp.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/UiLoop.h"

namespace mv7::vst3 {

class IdleThread {
 public:
  // The process's idle thread, started on first use; it stops when the last holder lets go.
  static std::shared_ptr<IdleThread> Acquire();
  // True on the idle thread.
  static bool OnIdleThread();

  ~IdleThread();
  IdleThread(const IdleThread&) = delete;
  IdleThread& operator=(const IdleThread&) = delete;

  platform::UiLoop& Loop();

 private:
  struct Impl;
  IdleThread();
  std::unique_ptr<Impl> mImpl;
};

// One instance's view of the idle thread: its callbacks run on the idle thread, each only
// while it holds `lock`. A repeating tick tries the lock and is skipped when a host call holds
// it; posted one-shot work is queued and runs in the order posted once a try gets the lock
// (tried again every kRetryMs meanwhile), so it may run well after Post returns. Once StopTimer
// returns no new call of that timer starts; work still queued when this object goes never
// runs; callbacks that outlive this object only find their timer gone.
class InstanceUiLoop final : public platform::UiLoop {
 public:
  InstanceUiLoop(std::shared_ptr<IdleThread> thread, std::shared_ptr<std::recursive_mutex> lock);
  ~InstanceUiLoop() override;

  TimerId StartTimer(int intervalMs, std::function<void()> tick) override;
  void StopTimer(TimerId id) override;
  void Post(std::function<void()> work) override;

  // How many ticks were skipped because the lock was held (diagnostics and tests).
  long SkippedTicks() const;

  // How soon posted work tries the lock again while a host call holds it.
  static constexpr int kRetryMs = 5;

 private:
  struct Shared;
  std::shared_ptr<IdleThread> mThread;
  std::shared_ptr<Shared> mShared;
};

}  // namespace mv7::vst3
