// Tells the host that the plug-in's values changed, after the host call that changed them has
// returned. A host may hold its own locks while it calls setState (a preset recalled from its
// menu) and take the same locks again inside restartComponent, so a restart asked for inside
// setState would wait on the host's own thread for good. Request only records the flags and
// posts one delivery to the loop it was given (the module's idle thread); the delivery calls
// restartComponent holding no lock of the plug-in's, so a host thread that waits on the
// instance lock can never wait on it too. Loads made before a delivery runs share that one call.
// Request and SetHandler: any thread but the audio thread. Tests: tests/vst3/DeferredRestart_test.cpp
// and tests/vst3/Host_test.cpp (a handler that takes a lock the host holds during setState).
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
  // Adds `flags` (RestartFlags) to the pending restart; posts a delivery unless one is queued.
  void Request(Steinberg::int32 flags);

 private:
  struct Pending;
  static void Deliver(const std::weak_ptr<Pending>& weak);

  platform::UiLoop& mLoop;
  std::shared_ptr<Pending> mPending;
};

}  // namespace mv7::vst3
