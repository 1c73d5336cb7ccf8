// The real UiLoop: timers and posted work are GLib sources attached to one main context, so
// they run on whichever thread iterates that context (the GTK main thread in the programs).
// Timer callbacks run outside the context's lock, so they may start and stop timers.
// Tests: tests/platform/glib.
#pragma once

#include <glib.h>

#include <map>
#include <mutex>

#include "platform/UiLoop.h"

namespace mv7::platform {

class GlibUiLoop final : public UiLoop {
 public:
  // Attaches to `context`; null means the process's default context (the one GTK runs).
  explicit GlibUiLoop(GMainContext* context = nullptr);
  // Stops every timer still running. Work posted and not yet run stays queued in the context.
  ~GlibUiLoop() override;
  GlibUiLoop(const GlibUiLoop&) = delete;
  GlibUiLoop& operator=(const GlibUiLoop&) = delete;

  TimerId StartTimer(int intervalMs, std::function<void()> tick) override;
  void StopTimer(TimerId id) override;
  void Post(std::function<void()> work) override;

  GMainContext* Context() const { return mContext; }
  // Runs the context on the calling thread until Quit (GTK programs run it through GTK instead).
  void Run();
  // Any thread: makes Run return.
  void Quit();

 private:
  GMainContext* mContext;
  GMainLoop* mLoop;
  std::mutex mLock;  // guards mTimers; never held while a callback runs
  std::map<TimerId, GSource*> mTimers;
};

}  // namespace mv7::platform
