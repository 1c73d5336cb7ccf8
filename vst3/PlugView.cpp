#include "vst3/PlugView.h"

#include <cmath>
#include <cstring>
#include <future>
#include <string>

#include "support/Logger.h"
#include "vst3/AttachSize.h"
#include "vst3/EditorLibraryLoader.h"
#include "vst3/IdleThread.h"

namespace mv7::vst3 {

using namespace Steinberg;

namespace {

constexpr int kMaxDrainIterations = 200;

}  // namespace

PlugView::PlugView(PlugViewOwner& owner) : mOwner(&owner) {}

PlugView::~PlugView() {
  Detach();
  if (mFrame) mFrame->release();
}

void PlugView::Detach() {
  if (!mOwner) return;
  OnGtkThread([this] {
    Close();
    return true;
  });
  mIdleHosted = false;
  mOwner->ViewGone(this);
  mOwner = nullptr;
}

bool PlugView::OnGtkThread(const std::function<bool()>& work) {
  if (!mIdleHosted || IdleThread::OnIdleThread()) {
    std::lock_guard<std::recursive_mutex> hold(mOwner->ViewLock());
    return work();
  }
  // The promise lives only in the posted work: work dropped unrun (the loop going) breaks it.
  auto done = std::make_shared<std::promise<bool>>();
  std::future<bool> result = done->get_future();
  mOwner->ViewIdleLoop().Post([done = std::move(done), &work] { done->set_value(work()); });
  try {
    return result.get();
  } catch (const std::future_error&) {
    return false;
  }
}

tresult PLUGIN_API PlugView::isPlatformTypeSupported(FIDString type) {
  return type && std::strcmp(type, kPlatformTypeX11EmbedWindowID) == 0 ? kResultTrue : kResultFalse;
}

tresult PLUGIN_API PlugView::attached(void* parent, FIDString type) {
  if (!mOwner || IsAttachedLocked()) return kResultFalse;
  if (!parent || isPlatformTypeSupported(type) != kResultTrue) {
    Logger::Instance().Log("Vst3View: attached refused: only an X11 window id is taken (got %s)",
                           type ? type : "(none)");
    return kResultFalse;
  }
  std::string reason;
  mLibrary = LoadEditorLibrary(reason);
  if (!mLibrary) {
    Logger::Instance().Log("Vst3View: no editor: %s", reason.c_str());
    return kResultFalse;
  }
  const auto xid = static_cast<unsigned long>(reinterpret_cast<std::uintptr_t>(parent));
  // Without the host's run loop nothing on its thread would pump GTK: the idle thread hosts it.
  mIdleHosted = !mRunLoop;
  if (mIdleHosted)
    Logger::Instance().Log("Vst3View: the host gave no run loop; the idle thread runs the editor");
  bool askHost = false;
  const bool opened = OnGtkThread([this, xid, &askHost] { return Open(xid, askHost); });
  if (!opened) mIdleHosted = false;
  // On the host's thread, outside the instance lock.
  if (opened && askHost) RequestHostResize(mWidth, mHeight);
  return opened ? kResultOk : kResultFalse;
}

bool PlugView::IsAttachedLocked() {
  std::lock_guard<std::recursive_mutex> hold(mOwner->ViewLock());
  return mPlug != nullptr;
}

bool PlugView::Open(unsigned long xid, bool& askHost) {
  std::string reason;
  if (!mLibrary->start(&reason)) {
    Logger::Instance().Log("Vst3View: no editor: GTK did not start: %s", reason.c_str());
    return false;
  }
  if (!mLibrary->onGtkThread()) {
    Logger::Instance().Log("Vst3View: attached refused: GTK runs on another thread of the process");
    return false;
  }
  mPlug = mLibrary->createPlug(xid);
  if (!mPlug) {
    Logger::Instance().Log("Vst3View: attached refused: no toolkit window in 0x%lx", xid);
    return false;
  }
  if (mIdleHosted) {
    mPumpTimer = mOwner->ViewIdleLoop().StartTimer(kDispatchMs, [this] {
      if (mLibrary && mPlug) mLibrary->dispatch();
    });
  } else {
    mRunLoop->registerTimer(this, kDispatchMs);
    if (const int fd = mLibrary->connectionFd(); fd >= 0) mRunLoop->registerEventHandler(this, fd);
  }
  int parentWidth = 0, parentHeight = 0;
  if (!mLibrary->windowSize(xid, &parentWidth, &parentHeight)) parentWidth = parentHeight = 0;
  mOwner->ViewWebViews().SetLibrary(mLibrary);
  iplug::IPlugAPIBase& plugin = mOwner->ViewPlugin();
  plugin.OpenWindow(mPlug);  // the editor's size is now its remembered one
  const AttachSize size = DecideAttachSize(
      parentWidth, parentHeight, plugin.EditorWidth(), plugin.EditorHeight(), DpiScale(),
      mOwner->ViewResizable(), [&plugin](int& w, int& h) { return plugin.ClampEditorSize(w, h); });
  if (size.askHost)
    Logger::Instance().Log("Vst3View: attached to a %dx%d window; asking the host for %dx%d", parentWidth,
                           parentHeight, size.width, size.height);
  mWidth = size.width;
  mHeight = size.height;
  mLibrary->resizePlug(mPlug, mWidth, mHeight);
  plugin.OnParentWindowResize(mWidth, mHeight);
  askHost = size.askHost;
  return true;
}

tresult PLUGIN_API PlugView::removed() {
  if (!mOwner) return kResultFalse;
  const bool closed = OnGtkThread([this] {
    if (!mPlug) return false;
    Close();
    return true;
  });
  if (closed) mIdleHosted = false;
  return closed ? kResultOk : kResultFalse;
}

void PlugView::Close() {
  if (!mPlug) return;
  if (mOwner) mOwner->ViewPlugin().CloseEditorWindow();
  if (mPumpTimer != platform::UiLoop::kNoTimer) {
    if (mOwner) mOwner->ViewIdleLoop().StopTimer(mPumpTimer);
    mPumpTimer = platform::UiLoop::kNoTimer;
  }
  if (mRunLoop && !mIdleHosted) {
    mRunLoop->unregisterTimer(this);
    mRunLoop->unregisterEventHandler(this);
  }
  mLibrary->destroyPlug(mPlug);
  mPlug = nullptr;
  // Work posted to the GTK thread runs module code: none may stay queued once the view is gone,
  // or a host that unloads the module would run it from unloaded memory.
  for (int i = 0; i < kMaxDrainIterations && HostedWebViews::PendingPosts() > 0; ++i) mLibrary->dispatch();
}

tresult PLUGIN_API PlugView::getSize(ViewRect* size) {
  if (!size) return kInvalidArgument;
  if (!mOwner) return kResultFalse;
  std::lock_guard<std::recursive_mutex> hold(mOwner->ViewLock());
  iplug::IPlugAPIBase& plugin = mOwner->ViewPlugin();
  *size = ViewRect(0, 0, plugin.EditorWidth(), plugin.EditorHeight());
  return kResultOk;
}

tresult PLUGIN_API PlugView::onSize(ViewRect* newSize) {
  if (!newSize) return kInvalidArgument;
  if (!mOwner) return kResultFalse;
  const int w = newSize->getWidth();
  const int h = newSize->getHeight();
  if (w <= 0 || h <= 0) {
    Logger::Instance().Log("Vst3View: onSize ignored: %dx%d", w, h);
    return kResultFalse;
  }
  OnGtkThread([this, w, h] {
    mWidth = w;
    mHeight = h;
    if (mPlug) mLibrary->resizePlug(mPlug, w, h);
    mOwner->ViewPlugin().OnParentWindowResize(w, h);
    return true;
  });
  return kResultOk;
}

tresult PLUGIN_API PlugView::setFrame(IPlugFrame* frame) {
  if (frame) frame->addRef();
  if (mFrame) mFrame->release();
  mFrame = frame;
  if (mRunLoop) {
    mRunLoop->release();
    mRunLoop = nullptr;
  }
  if (frame) {
    void* loop = nullptr;
    if (frame->queryInterface(Linux::IRunLoop::iid, &loop) == kResultOk && loop)
      mRunLoop = static_cast<Linux::IRunLoop*>(loop);
  }
  return kResultOk;
}

tresult PLUGIN_API PlugView::canResize() {
  return mOwner && mOwner->ViewResizable() ? kResultTrue : kResultFalse;
}

tresult PLUGIN_API PlugView::checkSizeConstraint(ViewRect* rect) {
  if (!rect) return kInvalidArgument;
  if (!mOwner) return kResultFalse;
  std::lock_guard<std::recursive_mutex> hold(mOwner->ViewLock());
  int w = rect->getWidth();
  int h = rect->getHeight();
  mOwner->ViewPlugin().ClampEditorSize(w, h);
  rect->right = rect->left + w;
  rect->bottom = rect->top + h;
  return kResultTrue;
}

tresult PLUGIN_API PlugView::setContentScaleFactor(ScaleFactor factor) {
  if (!std::isfinite(factor) || factor <= 0.0f) {
    Logger::Instance().Log("Vst3View: content scale factor %g ignored", static_cast<double>(factor));
    return kResultFalse;
  }
  if (!mOwner) {
    mContentScale = factor;
    return kResultOk;
  }
  OnGtkThread([this, factor] {
    const bool changed = factor != mContentScale;
    mContentScale = factor;
    // Attached: the page is laid out again at the new scale, and its zoom with it.
    if (changed && mPlug) mOwner->ViewPlugin().OnParentWindowResize(mWidth, mHeight);
    return true;
  });
  return kResultOk;
}

void PLUGIN_API PlugView::onTimer() {
  if (mLibrary && mPlug) mLibrary->dispatch();
}

void PLUGIN_API PlugView::onFDIsSet(Linux::FileDescriptor) {
  if (mLibrary && mPlug) mLibrary->dispatch();
}

bool PlugView::ClientSize(int& width, int& height) const {
  if (!mPlug || mWidth <= 0 || mHeight <= 0) return false;
  width = mWidth;
  height = mHeight;
  return true;
}

float PlugView::DpiScale() const {
  if (mContentScale > 0.0f) return mContentScale;
  return mLibrary && mLibrary->onGtkThread() ? mLibrary->toolkitScale() : 1.0f;
}

double PlugView::ExtraZoom() const {
  const float toolkit = mLibrary && mLibrary->onGtkThread() ? mLibrary->toolkitScale() : 1.0f;
  return mContentScale > 0.0f && toolkit > 0.0f ? mContentScale / toolkit : 1.0;
}

bool PlugView::RequestHostResize(int width, int height) {
  if (IdleThread::OnIdleThread()) {
    Logger::Instance().Log("Vst3View: resize to %dx%d not asked: the idle thread never calls the host", width,
                           height);
    return false;
  }
  if (!mFrame || !mPlug || width <= 0 || height <= 0) return false;
  ViewRect rect(0, 0, width, height);
  return mFrame->resizeView(this, &rect) == kResultTrue;
}

}  // namespace mv7::vst3
