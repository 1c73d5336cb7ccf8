// The editor's view in a VST 3 host on X11 (IPlugView with IPlugViewContentScaleSupport).
//
// - attached takes only an X11 window id. The editor library (EditorLibrary.h) is opened then,
//   GTK starts on that thread (once per process), a GtkPlug inside the host's window holds the
//   web view, and the plug-in object opens its editor there (OpenWindow, then the size
//   AttachSize.h decides through OnParentWindowResize; a window too small for the editor, as
//   some hosts give at first, is resized through resizeView once attached is done with GTK). A host without
//   WebKitGTK or running GTK 2 gets kResultFalse, logged; the plug-in plays on without an editor.
// - The host's run loop (the frame's Linux::IRunLoop) drives GTK: a 10 ms timer and a handler
//   on the X connection's descriptor each dispatch GLib's default context without blocking.
//   Without a run loop the module's idle thread hosts GTK and pumps it on a 10 ms timer of its
//   own: attached, onSize, removed and a later content scale hand it their toolkit work and
//   wait for it without holding the instance lock (the idle thread's work takes it), and the
//   plug-in's resize requests, which then start on that thread, are logged and not made.
// - Sizing: getSize gives the editor size; onSize keeps the window's size, sizes the plug and
//   runs OnParentWindowResize; checkSizeConstraint runs ClampEditorSize; the plug-in's resize
//   requests go through IPlugFrame::resizeView on the host's thread (from the idle thread they
//   are logged, never made: that thread never calls the host). Sizes of zero or below and a
//   scale that is not a positive finite number are logged and ignored.
// - The view is the plug-in object's parent window (iplug::EditorParent): its size is the last
//   one the host gave, its scale the host's content scale factor, else the toolkit's; the web
//   view's zoom makes up what the toolkit does not scale itself, so the page lays out at the
//   logical size.
// - A content scale that changes while attached lays the page out again (OnParentWindowResize
//   at the window's size), so the zoom follows.
// Host's UI thread; the toolkit work of every call runs under the instance lock.
// Tests: tests/vst3/view.
#pragma once

#include <functional>
#include <memory>
#include <mutex>

#include "base/source/fobject.h"
#include "platform/UiLoop.h"
#include "plugin/framework/EditorParent.h"
#include "plugin/framework/IPlugAPIBase.h"
#include "pluginterfaces/gui/iplugview.h"
#include "pluginterfaces/gui/iplugviewcontentscalesupport.h"
#include "vst3/EditorLibrary.h"
#include "vst3/HostedWebViews.h"

namespace mv7::vst3 {

// What the view needs of the wrapper that made it.
class PlugViewOwner {
 public:
  virtual iplug::IPlugAPIBase& ViewPlugin() = 0;
  virtual std::recursive_mutex& ViewLock() = 0;
  virtual HostedWebViews& ViewWebViews() = 0;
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

  explicit PlugView(PlugViewOwner& owner);
  ~PlugView() override;

  // The owner goes (terminate): an attached view is closed; later calls find no owner.
  void Detach();
  bool IsAttached() const { return mPlug != nullptr; }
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
  // Makes the plug and opens the editor in it at the size AttachSize.h decides; `askHost`: the
  // host must be asked for that size. GTK thread, instance lock held.
  bool Open(unsigned long xid, bool& askHost);
  bool IsAttachedLocked();
  void Close();
  // Runs `work` on the GTK thread under the instance lock: here with a run loop; without one,
  // on the idle thread, waited for without holding the lock. False when it could not run.
  bool OnGtkThread(const std::function<bool()>& work);

  PlugViewOwner* mOwner;
  const EditorLibrary* mLibrary = nullptr;
  Steinberg::IPlugFrame* mFrame = nullptr;
  Steinberg::Linux::IRunLoop* mRunLoop = nullptr;
  void* mPlug = nullptr;
  int mWidth = 0, mHeight = 0;  // the host window's, device pixels
  float mContentScale = 0.0f;   // 0: none given
  bool mIdleHosted = false;     // attached without a run loop: GTK work on the idle thread
  platform::UiLoop::TimerId mPumpTimer = platform::UiLoop::kNoTimer;  // the idle thread's pump
};

}  // namespace mv7::vst3
