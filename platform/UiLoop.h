// The user-interface loop seam: repeating timers and one-shot work that run on the loop's own
// thread. The framework's 20 ms idle timer and anything posted "to the UI thread" go through it.
// Real implementation: platform/glib (a GLib main context); fake for tests: fakes/ManualUiLoop, whose
// clock only moves when a test says so. Tests: tests/platform.
//
// Contract every implementation keeps:
// - callbacks run only on the thread that runs the loop, never inside StartTimer or Post;
// - the loop holds none of its own locks while a callback runs, so a callback may start and
//   stop timers and post work;
// - once StopTimer returns, that timer's callback is not started again.
#pragma once

#include <cstdint>
#include <functional>

namespace mv7::platform {

class UiLoop {
 public:
  using TimerId = std::uint64_t;  // 0 means "no timer"
  static constexpr TimerId kNoTimer = 0;

  virtual ~UiLoop() = default;

  // Any thread. Calls `tick` every `intervalMs` (values below 1 count as 1) until StopTimer.
  // Returns kNoTimer when the loop refuses the timer; the callback then never runs.
  virtual TimerId StartTimer(int intervalMs, std::function<void()> tick) = 0;

  // Any thread, also from inside the timer's own callback. Unknown ids are ignored.
  virtual void StopTimer(TimerId id) = 0;

  // Any thread. Runs `work` once, soon, on the loop's thread.
  virtual void Post(std::function<void()> work) = 0;
};

}  // namespace mv7::platform
