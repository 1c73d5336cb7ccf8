// iplug::Timer: a repeating timer on a UiLoop (the user-interface thread's loop), used for the
// framework's 20 ms idle tick. Every running timer is in one process-wide list with its own
// lock. The loop's event does not call a timer directly: under the list's lock it looks the
// timer up and calls its callback only if it is still listed, so a stopped or deleted timer
// never fires. The callback runs while the list's lock is held; starting and stopping timers
// take the same (recursive) lock, so a callback may start and stop timers on its own thread,
// but it must never wait for another thread that is starting or stopping a timer: that thread
// waits for the lock the callback holds. Tests: tests/plugin/framework/Timer_test.cpp.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "platform/UiLoop.h"

namespace iplug {

class Timer {
 public:
  using Callback = std::function<void(Timer&)>;

  // User-interface thread. Starts a timer that calls `callback` every `intervalMs` on the
  // loop's thread. A timer the loop refuses exists but is not running and never fires.
  static std::unique_ptr<Timer> Start(mv7::platform::UiLoop& loop, Callback callback, int intervalMs);

  // Stops and releases the callback.
  virtual ~Timer() = default;
  // Stops the timer (nothing when it is not running). When Stop returns, the callback is not
  // called again; a call already running on the loop's thread is waited for unless Stop is
  // called from inside that very callback.
  virtual void Stop() = 0;
  virtual bool IsRunning() const = 0;
  virtual int IntervalMs() const = 0;
};

// How many timers are listed as running, process-wide (for diagnostics and tests).
int RunningTimerCount();

}  // namespace iplug
