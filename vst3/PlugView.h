// The editor's view in a VST 3 host on X11 (IPlugView with IPlugViewContentScaleSupport).
//
// - The editor runs in a program of its own (vst3/editorapp), so the host's process never loads
//   GTK or WebKit whatever toolkit it runs itself, and an editor crash cannot take the host down.
//   attached takes only an X11 window id: it makes the module's own window in it (EmbedWindow.h,
//   at the host window's size, in the page's background colour), starts the program found
//   beside the module (<bundle>/Contents/x86_64-linux/mv7-editor, EditorProcess.h) with that
//   window's id and returns at once, never holding the host's thread for the program's start. A
//   host window that cannot take a child gets kResultFalse. Once the program has embedded its
//   window there (XEmbed's GtkPlug) and reported the window's size and its toolkit's scale
//   ("ready", read like its other messages), the plug-in object opens its editor (OpenWindow,
//   then the window's size through OnParentWindowResize); the web view, the desktop and the
//   dialogs are the program's (RemoteEditor.h). isPlatformTypeSupported (and the wrapper's
//   createView) say no when the program is missing, no X display is named or no X library
//   loads, so the host offers its own editor. A window too small for the editor, as some hosts
//   give at first, gets the size AttachSize.h decides, asked of the host through resizeView on
//   its run loop's next turn outside the instance lock (from the idle thread, logged only).
// - A program that ends while attached (crashed, killed, not ready within kReadyWaitMs) is
//   logged and reaped, the plug-in's editor closed, and a new one started into the same window:
//   the host's window never lost its child, so a host that only hides its editor (and never
//   detaches the view) gets it back. It is started again at most kRestarts times in a row (a
//   program that ran steadily for kSteadyMs starts the count again); the next end leaves the
//   window showing one line saying the editor could not start (kCouldNotStart) until the user
//   clicks it, the host shows its window again after hiding it (a host that only hides its
//   editor never removes the view) or the view is removed; the first two start a new program
//   with a fresh count. A host window that went takes no new program. The plug-in plays on
//   throughout.
// - The program's messages are read on the host's run loop (the frame's Linux::IRunLoop: a
//   handler on the link's descriptor and a 10 ms timer); without a run loop, on the module's
//   idle thread on a 10 ms timer of its own, where the plug-in's resize requests are logged and
//   not made (that thread never calls the host). Either way under the instance lock, which the
//   host's thread only tries: while the idle thread holds it (a tick preempted on a busy
//   machine holds it for tens of milliseconds), the turn is skipped, and the descriptor's
//   watch, which would call again at once, rests until the timer's next turn gets the lock;
//   after kMaxSkippedTurns skipped timer turns in a row, one waits for it.
// - A program whose link ended is reaped once its process has ended too, looked for on the
//   next turns rather than waited for; one still there after kExitWaitMs is killed and left
//   to the reaper.
// - removed and terminate close the program and destroy the module's window without holding
//   the host for more than a few tens of milliseconds: a ready program is asked to close (it
//   says so once its window is gone) and waited for that long at most, one still starting is
//   ended at once, and what is left ends and is reaped off the host's threads
//   (EditorProcess::Release). removed answers kResultOk whatever became of the program.
// - Sizing: getSize gives the editor size; onSize keeps the window's size, sizes the module's
//   window and the plug and runs OnParentWindowResize; checkSizeConstraint runs
//   ClampEditorSize; the plug-in's resize requests go through IPlugFrame::resizeView on the
//   host's thread. Sizes of zero or below and a scale that is not a positive finite number are
//   logged and ignored.
// - The view is the plug-in object's parent window (iplug::EditorParent): its size is the last
//   one the host gave, its scale the host's content scale factor, else the program's toolkit's;
//   the web view's zoom makes up what the toolkit does not scale itself, so the page lays out at
//   the logical size.
// - A content scale that changes while attached lays the page out again (OnParentWindowResize
//   at the window's size), so the zoom follows.
// Host's UI thread; every call runs under the instance lock.
// Tests: tests/vst3/view.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>

#include "base/source/fobject.h"
#include "platform/UiLoop.h"
#include "plugin/framework/EditorParent.h"
#include "plugin/framework/IPlugAPIBase.h"
#include "pluginterfaces/gui/iplugview.h"
#include "pluginterfaces/gui/iplugviewcontentscalesupport.h"
#include "vst3/EditorProcess.h"
#include "vst3/EmbedWindow.h"
#include "vst3/RemoteEditor.h"

namespace mv7::vst3 {

// What the view needs of the wrapper that made it.
class PlugViewOwner {
 public:
  virtual iplug::IPlugAPIBase& ViewPlugin() = 0;
  virtual std::recursive_mutex& ViewLock() = 0;
  virtual RemoteEditor& ViewRemote() = 0;
  // The instance's loop on the module's idle thread (its work runs under the instance lock).
  virtual platform::UiLoop& ViewIdleLoop() = 0;
  virtual bool ViewResizable() = 0;
  // The view is going (destroyed or detached for good): forget it.
  virtual void ViewGone(class PlugView* view) = 0;

 protected:
  ~PlugViewOwner() = default;
};

class PlugView final : public Steinberg::FObject,
                       public Steinberg::IPlugView,
                       public Steinberg::IPlugViewContentScaleSupport,
                       public Steinberg::Linux::ITimerHandler,
                       public Steinberg::Linux::IEventHandler,
                       public iplug::EditorParent {
 public:
  static constexpr int kDispatchMs = 10;
  // Timer turns skipped in a row while the idle thread holds the instance before one waits.
  static constexpr int kMaxSkippedTurns = 5;
  static constexpr int kReadyWaitMs = 20000;  // the program's start and embedding
  // Programs started again after ends in a row before the window says the editor could not start.
  static constexpr int kRestarts = 3;
  static constexpr int kSteadyMs = 30000;  // a program up this long after ready ran steadily
  static constexpr const char* kProgramFile = "mv7-editor";
  static constexpr const char* kCouldNotStart = "The editor could not start. Click to try again.";

  explicit PlugView(PlugViewOwner& owner);
  ~PlugView() override;

  // The owner goes (terminate): an attached view is closed; later calls find no owner.
  void Detach();
  bool IsAttached() const { return mAttached; }
  // Whether an editor can be embedded at all: the program is beside the module and an X display
  // is named. Logged once when not.
  static bool EmbeddingPossible();
  // The editor program's pid while one runs (diagnostics and tests), else -1.
  int EditorPid() const { return mProcess.Running() ? mProcess.Pid() : -1; }
  // The plug-in's resize request, device pixels; false when the host did not resize.
  bool RequestHostResize(int width, int height);

  // --- IPlugView ---
  Steinberg::tresult PLUGIN_API isPlatformTypeSupported(Steinberg::FIDString type) override;
  Steinberg::tresult PLUGIN_API attached(void* parent, Steinberg::FIDString type) override;
  Steinberg::tresult PLUGIN_API removed() override;
  Steinberg::tresult PLUGIN_API onWheel(float) override { return Steinberg::kResultFalse; }
  Steinberg::tresult PLUGIN_API onKeyDown(Steinberg::char16, Steinberg::int16, Steinberg::int16) override {
    return Steinberg::kResultFalse;
  }
  Steinberg::tresult PLUGIN_API onKeyUp(Steinberg::char16, Steinberg::int16, Steinberg::int16) override {
    return Steinberg::kResultFalse;
  }
  Steinberg::tresult PLUGIN_API getSize(Steinberg::ViewRect* size) override;
  Steinberg::tresult PLUGIN_API onSize(Steinberg::ViewRect* newSize) override;
  Steinberg::tresult PLUGIN_API onFocus(Steinberg::TBool) override { return Steinberg::kResultOk; }
  Steinberg::tresult PLUGIN_API setFrame(Steinberg::IPlugFrame* frame) override;
  Steinberg::tresult PLUGIN_API canResize() override;
  Steinberg::tresult PLUGIN_API checkSizeConstraint(Steinberg::ViewRect* rect) override;

  // --- IPlugViewContentScaleSupport ---
  Steinberg::tresult PLUGIN_API setContentScaleFactor(ScaleFactor factor) override;

  // --- Linux::ITimerHandler, Linux::IEventHandler: the host's run loop ---
  void PLUGIN_API onTimer() override;
  void PLUGIN_API onFDIsSet(Steinberg::Linux::FileDescriptor fd) override;

  // --- iplug::EditorParent ---
  bool ClientSize(int& width, int& height) const override;
  float DpiScale() const override;
  // The zoom the page needs beyond what the toolkit scales by itself.
  double ExtraZoom() const;
  void ResizeClient(int width, int height) override { RequestHostResize(width, height); }
  void SetLimits(int, int, int, int) override {}  // the host keeps the limits (checkSizeConstraint)

  OBJ_METHODS(PlugView, FObject)
  DEFINE_INTERFACES
  DEF_INTERFACE(Steinberg::IPlugView)
  DEF_INTERFACE(Steinberg::IPlugViewContentScaleSupport)
  DEF_INTERFACE(Steinberg::Linux::ITimerHandler)
  DEF_INTERFACE(Steinberg::Linux::IEventHandler)
  END_DEFINE_INTERFACES(FObject)
  REFCOUNT_METHODS(FObject)

 private:
  // Makes the module's window in the host's `parent` and starts the program in it; the editor
  // opens when it is ready. Instance lock held.
  bool Start(unsigned long parent);
  // Starts a program in the module's window; false (logged) when it could not be.
  bool Launch();
  // The program ended (reaped): the editor closes and a new program starts, or the window says
  // why none will.
  void ProgramEnded();
  // The program is ready: the editor opens at the size AttachSize.h decides. Instance lock held.
  void OpenEditor(const LinkMessage& ready);
  bool IsAttachedLocked();
  void Close();
  // Reads the program's messages; a program that ended is reaped and the editor closed.
  void Pump();
  // Serves the link on the host's run loop when there is one, else on the idle thread; again
  // for a new program's link.
  void StartPumping();
  void StopPumping();
  // Runs `work` under the instance lock.
  bool OnEditorThread(const std::function<bool()>& work);

  PlugViewOwner* mOwner;
  Steinberg::IPlugFrame* mFrame = nullptr;
  Steinberg::Linux::IRunLoop* mRunLoop = nullptr;
  EditorProcess mProcess;
  bool mAttached = false;       // as the host sees it: from attached to removed
  bool mAwaitingReady = false;  // the program started and has not embedded yet
  std::chrono::steady_clock::time_point mReadyBy{};
  bool mWindowOpen = false;  // the plug-in's editor is open (the program is ready)
  bool mAskHost = false;     // the host is to be asked for the editor's size
  EmbedWindow mWindow;       // the module's, in the host's window, from attached to removed
  int mEndsInARow = 0;
  std::chrono::steady_clock::time_point mReadyAt{};   // the running program's ready; epoch: not yet
  std::chrono::steady_clock::time_point mBrokenAt{};  // its link's end, its process not yet; epoch: none
  bool mWatchRests = false;     // the descriptor's watch taken off while the idle thread held the lock
  int mSkippedTurns = 0;        // timer turns skipped in a row for the lock (the host's thread only)
  bool mPumping = false;        // the timer registered on the host's loop
  int mWatchedFd = -1;          // the descriptor handler registered on the host's loop, -1: none
  int mWidth = 0, mHeight = 0;  // the host window's, device pixels
  float mContentScale = 0.0f;   // 0: none given
  float mToolkitScale = 1.0f;   // the program's
  bool mIdleHosted = false;     // attached without a run loop: the idle thread pumps
  platform::UiLoop::TimerId mPumpTimer = platform::UiLoop::kNoTimer;  // the idle thread's pump
};

}  // namespace mv7::vst3
