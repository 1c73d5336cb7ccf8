// Tells the host of a change the plug-in made to itself (restartComponent), after the host call
// under way has returned. A host may hold its own locks while it calls the plug-in (a preset
// recalled from its menu) and take the same locks again inside restartComponent, so a restart
// asked for inside such a call would wait on the host's own thread for good. Request only
// records the flags; the delivery calls restartComponent later holding no lock of the
// plug-in's, so a host thread that waits on the instance lock can never wait on it too.
// Requests made before a delivery share it. A state the host loads itself (setState) asks for
// none: that host reads the values back on its own (IPlugVST3.cpp), so nothing asks at present.
// - Where: on the host's own user-interface loop while it lends one (an open editor's frame
//   gives its run loop: the view's timer calls DeliverOnHostLoop), else on the loop given here
//   (the module's idle thread).
// - Never waiting: a delivery tries the instance lock and, while a host call holds it, comes
//   back kRetryMs later, so the idle thread's other work (every instance's ticks) goes on.
// Request, SetHandler and SetHostLoop: any thread but the audio thread. Tests:
// tests/vst3/DeferredRestart_test.cpp.
#pragma once

#include <memory>
#include <mutex>

#include "platform/UiLoop.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"

namespace mv7::vst3 {

class DeferredRestart {
 public:
  // `loop` must not run its work under any lock of the plug-in's, and outlives this object.
  // `hostCalls` is the lock every host call holds: a delivery waits for the call under way to
  // return (and lets the lock go again) before it calls the host.
  DeferredRestart(platform::UiLoop& loop, std::shared_ptr<std::recursive_mutex> hostCalls);
  // A delivery still queued finds nothing to do.
  ~DeferredRestart();
  DeferredRestart(const DeferredRestart&) = delete;
  DeferredRestart& operator=(const DeferredRestart&) = delete;

  // The host's component handler (null: none); a reference is kept while it is set.
  void SetHandler(Steinberg::Vst::IComponentHandler* handler);
  static constexpr int kRetryMs = 20;

  // Adds `flags` (RestartFlags) to the pending restart; posts a delivery unless one is queued
  // or the host's loop delivers.
  void Request(Steinberg::int32 flags);
  // Whether the host's loop delivers from now on (true while an editor is served by it);
  // turned off, what is pending goes to the idle loop.
  void SetHostLoop(bool delivers);
  // On the host's loop, holding no lock of the plug-in's: delivers what is pending, unless a
  // host call holds the instance (then the next call does).
  void DeliverOnHostLoop();

 private:
  struct Pending;
  static void OnIdle(const std::weak_ptr<Pending>& weak);
  // True when delivered (or nothing was due); false while a host call holds the instance.
  static bool TryDeliver(Pending& pending);

  platform::UiLoop& mLoop;
  std::shared_ptr<Pending> mPending;
};

}  // namespace mv7::vst3
