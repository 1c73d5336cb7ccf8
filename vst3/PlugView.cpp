#include "vst3/PlugView.h"

#include <dlfcn.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>

#include "support/Logger.h"
#include "vst3/AttachSize.h"
#include "vst3/IdleThread.h"

namespace mv7::vst3 {

using namespace Steinberg;

namespace {

// The folder of the module this function is in: the program is found there, never on PATH.
std::filesystem::path ModuleFolder() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&ModuleFolder), &info) == 0 || !info.dli_fname) return {};
  return std::filesystem::path(info.dli_fname).parent_path();
}

std::filesystem::path ProgramPath() { return ModuleFolder() / PlugView::kProgramFile; }

}  // namespace

PlugView::PlugView(PlugViewOwner& owner) : mOwner(&owner) {}

PlugView::~PlugView() {
  Detach();
  if (mFrame) mFrame->release();
}

void PlugView::Detach() {
  if (!mOwner) return;
  OnEditorThread([this] {
    Close();
    return true;
  });
  mOwner->ViewGone(this);
  mOwner = nullptr;
}

bool PlugView::OnEditorThread(const std::function<bool()>& work) {
  std::lock_guard<std::recursive_mutex> hold(mOwner->ViewLock());
  return work();
}

bool PlugView::EmbeddingPossible() {
  static bool logged = false;
  std::string why;
  const std::filesystem::path program = ProgramPath();
  const char* display = std::getenv("DISPLAY");
  if (::access(program.c_str(), X_OK) != 0) {
    why = program.string() + " is missing or not executable";
  } else if (!display || !*display) {
    why = "no X display is named (DISPLAY)";
  } else if (std::string reason; !EmbedWindow::Available(reason)) {
    why = reason;
  }
  if (!why.empty() && !logged) {
    logged = true;
    Logger::Instance().Log("Vst3View: no editor can be embedded: %s", why.c_str());
  }
  return why.empty();
}

tresult PLUGIN_API PlugView::isPlatformTypeSupported(FIDString type) {
  return type && std::strcmp(type, kPlatformTypeX11EmbedWindowID) == 0 && EmbeddingPossible() ? kResultTrue
                                                                                              : kResultFalse;
}

tresult PLUGIN_API PlugView::attached(void* parent, FIDString type) {
  if (!mOwner || IsAttachedLocked()) return kResultFalse;
  if (!parent || isPlatformTypeSupported(type) != kResultTrue) {
    Logger::Instance().Log("Vst3View: attached refused: only an X11 window id is taken (got %s)",
                           type ? type : "(none)");
    return kResultFalse;
  }
  const auto xid = static_cast<unsigned long>(reinterpret_cast<std::uintptr_t>(parent));
  if (!mRunLoop)
    Logger::Instance().Log("Vst3View: the host gave no run loop; the idle thread runs the editor");
  // The program's start is not waited for: the editor opens once it reports ready (Pump), the
  // module's window showing the page's background until then.
  return OnEditorThread([this, xid] { return Start(xid); }) ? kResultOk : kResultFalse;
}

bool PlugView::IsAttachedLocked() {
  std::lock_guard<std::recursive_mutex> hold(mOwner->ViewLock());
  return mAttached;
}

bool PlugView::Start(unsigned long parent) {
  std::string reason;
  if (!mWindow.Create(parent, reason)) {
    Logger::Instance().Log("Vst3View: attached refused: window 0x%lx cannot take the editor: %s", parent,
                           reason.c_str());
    return false;
  }
  Logger::Instance().Log("Vst3View: the editor's window 0x%lx made in the host's 0x%lx (%dx%d)", mWindow.Id(),
                         parent, mWindow.Width(), mWindow.Height());
  mEndsInARow = 0;
  if (!Launch()) {
    mWindow.Destroy();
    return false;
  }
  mAttached = true;
  StartPumping();
  return true;
}

bool PlugView::Launch() {
  std::string reason;
  iplug::IPlugAPIBase& plugin = mOwner->ViewPlugin();
  const float scale = mContentScale > 0.0f ? mContentScale : 1.0f;
  const std::vector<std::string> args{
      "--xid",    IntField(static_cast<long>(mWindow.Id())),
      "--width",  IntField(static_cast<int>(plugin.EditorWidth() * scale + 0.5f)),
      "--height", IntField(static_cast<int>(plugin.EditorHeight() * scale + 0.5f)),
      "--scale",  NumberField(mContentScale)};
  if (!mProcess.Start(ProgramPath(), args, reason)) {
    Logger::Instance().Log("Vst3View: no editor: %s", reason.c_str());
    return false;
  }
  Logger::Instance().Log("Vst3View: editor program started (pid %d) in 0x%lx",
                         static_cast<int>(mProcess.Pid()), mWindow.Id());
  mAwaitingReady = true;
  mReadyAt = {};
  mBrokenAt = {};
  mReadyBy = std::chrono::steady_clock::now() + std::chrono::milliseconds(kReadyWaitMs);
  return true;
}

void PlugView::OpenEditor(const LinkMessage& ready) {
  mAwaitingReady = false;
  mReadyAt = std::chrono::steady_clock::now();
  const ReadyReport report = DecodeReady(ready);
  mToolkitScale = report.toolkitScale;
  // The program reported the host's window as it found it; a window the editor does not accept
  // as it is (a host's 1 x 1 placeholder) gets the editor's own size, asked of the host.
  const int parentWidth = report.width, parentHeight = report.height;
  mWidth = parentWidth;
  mHeight = parentHeight;
  mOwner->ViewRemote().Connect(mProcess, mToolkitScale);
  iplug::IPlugAPIBase& plugin = mOwner->ViewPlugin();
  plugin.OpenWindow(this);  // the editor's size is now its remembered one
  mWindowOpen = true;
  const AttachSize size = DecideAttachSize(
      parentWidth, parentHeight, plugin.EditorWidth(), plugin.EditorHeight(), DpiScale(),
      mOwner->ViewResizable(), [&plugin](int& w, int& h) { return plugin.ClampEditorSize(w, h); });
  if (size.askHost)
    Logger::Instance().Log("Vst3View: attached to a %dx%d window; asking the host for %dx%d", parentWidth,
                           parentHeight, size.width, size.height);
  mWidth = size.width;
  mHeight = size.height;
  if (mWidth > 0 && mHeight > 0) mProcess.Send(LinkVerb::kSize, {IntField(mWidth), IntField(mHeight)});
  plugin.OnParentWindowResize(mWidth, mHeight);
  // Asked on the host's thread once the instance lock is let go (onTimer); from the idle
  // thread, logged only.
  mAskHost = size.askHost;
  if (mAskHost && IdleThread::OnIdleThread()) {
    mAskHost = false;
    RequestHostResize(mWidth, mHeight);
  }
}

void PlugView::Pump() {
  if (!mAttached) return;
  if (!mProcess.Running()) {
    // Given up: the window says so until the user asks to try again.
    if (!mWindow.Text().empty() && mWindow.TryAgainAsked()) {
      Logger::Instance().Log("Vst3View: trying the editor program again, as asked in 0x%lx", mWindow.Id());
      mWindow.ShowText("");
      mEndsInARow = 0;
      if (Launch()) {
        StartPumping();
      } else {
        mWindow.ShowText(kCouldNotStart);
      }
    }
    return;
  }
  RemoteEditor& remote = mOwner->ViewRemote();
  std::optional<LinkMessage> ready;
  const bool up = mProcess.Receive([&](const LinkMessage& m) {
    if (mAwaitingReady && m.verb == LinkVerb::kReady) {
      if (!ready) ready = m;
      return;
    }
    remote.Handle(m);
  });
  if (ready && mProcess.Running()) OpenEditor(*ready);
  if (up) {
    if (!mAwaitingReady || std::chrono::steady_clock::now() < mReadyBy) return;
    const pid_t pid = mProcess.Pid();
    const std::string how = mProcess.Release(false);
    Logger::Instance().Log("Vst3View: the editor program (pid %d) did not embed in 0x%lx within %d s: %s",
                           static_cast<int>(pid), mWindow.Id(), kReadyWaitMs / 1000, how.c_str());
  } else {
    if (!mProcess.Running()) return;  // closed from inside a handler
    // Its socket closes before its process has gone (a big program takes tens of milliseconds
    // to end on a busy machine): later turns look again rather than this one waiting.
    const auto now = std::chrono::steady_clock::now();
    const bool ended = mProcess.Ended();
    if (!ended) {
      if (mBrokenAt == std::chrono::steady_clock::time_point{}) mBrokenAt = now;
      if (now - mBrokenAt < std::chrono::milliseconds(EditorProcess::kExitWaitMs)) return;
    }
    mBrokenAt = {};
    // The program ended: before it embedded (the window could not take it), or while open
    // (crashed or killed). One that did not end by itself is killed and left to the reaper.
    const pid_t pid = mProcess.Pid();
    const std::string how = ended ? mProcess.Reap() : mProcess.Release(false);
    if (mAwaitingReady) {
      Logger::Instance().Log("Vst3View: the editor program (pid %d) did not embed in 0x%lx: %s",
                             static_cast<int>(pid), mWindow.Id(), how.c_str());
    } else {
      Logger::Instance().Log("Vst3View: the editor program (pid %d) ended while open: %s",
                             static_cast<int>(pid), how.c_str());
    }
  }
  ProgramEnded();
}

void PlugView::ProgramEnded() {
  if (mWindowOpen) mOwner->ViewPlugin().CloseEditorWindow();
  mWindowOpen = false;
  mAwaitingReady = false;
  mAskHost = false;
  mOwner->ViewRemote().Disconnect();
  const auto now = std::chrono::steady_clock::now();
  if (mReadyAt != std::chrono::steady_clock::time_point{} &&
      now - mReadyAt >= std::chrono::milliseconds(kSteadyMs))
    mEndsInARow = 0;
  ++mEndsInARow;
  // The plug-in plays on whatever follows; the module's window stays in the host's.
  if (!mWindow.StillThere()) {
    Logger::Instance().Log("Vst3View: the host's window went; no editor program is started again");
    StopPumping();
    return;
  }
  if (mEndsInARow > kRestarts) {
    Logger::Instance().Log("Vst3View: the editor could not start: its program ended %d times in a row",
                           mEndsInARow);
  } else {
    Logger::Instance().Log("Vst3View: starting the editor program again in 0x%lx (%d of %d)", mWindow.Id(),
                           mEndsInARow, kRestarts);
    if (Launch()) {
      StartPumping();  // the new program's link
      return;
    }
  }
  // The timer goes on, for the user's way back (a click, the window shown again); no link.
  mWindow.ShowText(kCouldNotStart);
  StartPumping();
}

void PlugView::StartPumping() {
  mIdleHosted = !mRunLoop;
  if (mIdleHosted) {
    if (mPumpTimer == platform::UiLoop::kNoTimer)
      mPumpTimer = mOwner->ViewIdleLoop().StartTimer(kDispatchMs, [this] { Pump(); });
    return;
  }
  if (!mPumping) {
    mRunLoop->registerTimer(this, kDispatchMs);
    mPumping = true;
  }
  // A new program's link is watched anew, even where its descriptor got the old one's number:
  // the host's watch of the old one is its own, and may go by itself (see onFDIsSet).
  if (mWatchedFd >= 0) mRunLoop->unregisterEventHandler(this);
  mWatchedFd = mProcess.Fd();
  if (mWatchedFd >= 0) mRunLoop->registerEventHandler(this, mWatchedFd);
}

void PlugView::StopPumping() {
  if (mPumpTimer != platform::UiLoop::kNoTimer) {
    if (mOwner) mOwner->ViewIdleLoop().StopTimer(mPumpTimer);
    mPumpTimer = platform::UiLoop::kNoTimer;
  }
  if (mRunLoop && mPumping) mRunLoop->unregisterTimer(this);
  if (mRunLoop && mWatchedFd >= 0) mRunLoop->unregisterEventHandler(this);
  mPumping = false;
  mWatchedFd = -1;
  mWatchRests = false;
}

tresult PLUGIN_API PlugView::removed() {
  if (!mOwner) return kResultFalse;
  const bool closed = OnEditorThread([this] {
    if (!mAttached) return false;
    Close();
    return true;
  });
  return closed ? kResultOk : kResultFalse;
}

void PlugView::Close() {
  if (!mAttached) return;
  if (mOwner && mWindowOpen) mOwner->ViewPlugin().CloseEditorWindow();
  const bool ready = !mAwaitingReady;
  mWindowOpen = false;
  mAwaitingReady = false;
  mAskHost = false;
  StopPumping();
  // A ready program says it closed once its window is gone from the host's window; then it
  // ends. Whatever is left of it ends off the host's thread; one still starting is ended now.
  if (mProcess.Running()) {
    const pid_t pid = mProcess.Pid();
    const auto start = std::chrono::steady_clock::now();
    const std::string how = mProcess.Release(ready);
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    Logger::Instance().Log("Vst3View: editor program (pid %d) closed in %lld ms: %s", static_cast<int>(pid),
                           static_cast<long long>(ms.count()), how.c_str());
  }
  if (mOwner) mOwner->ViewRemote().Disconnect();
  mWindow.Destroy();
  mEndsInARow = 0;
  mAttached = false;
  mIdleHosted = false;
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
  OnEditorThread([this, w, h] {
    mWidth = w;
    mHeight = h;
    mWindow.Resize(w, h);
    if (mAttached) mProcess.Send(LinkVerb::kSize, {IntField(w), IntField(h)});
    mOwner->ViewPlugin().OnParentWindowResize(w, h);
    return true;
  });
  return kResultOk;
}

tresult PLUGIN_API PlugView::setFrame(IPlugFrame* frame) {
  Linux::IRunLoop* runLoop = nullptr;
  if (frame) {
    frame->addRef();
    void* loop = nullptr;
    if (frame->queryInterface(Linux::IRunLoop::iid, &loop) == kResultOk && loop)
      runLoop = static_cast<Linux::IRunLoop*>(loop);
  }
  const auto swap = [&] {
    // The old loop hears no more of this view before it is let go (it would call a released
    // view, on a descriptor since closed); an open editor is served by the new loop, else by
    // the idle thread.
    const bool serving = mAttached && (mPumping || mPumpTimer != platform::UiLoop::kNoTimer);
    if (serving) StopPumping();
    if (mRunLoop) mRunLoop->release();
    mRunLoop = runLoop;
    if (mFrame) mFrame->release();
    mFrame = frame;
    if (serving) StartPumping();
    return true;
  };
  if (mOwner) {
    OnEditorThread(swap);
  } else {
    swap();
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
  if (factor > kMaxToolkitScale) {
    Logger::Instance().Log("Vst3View: content scale factor %g taken as %g", static_cast<double>(factor),
                           static_cast<double>(kMaxToolkitScale));
    factor = kMaxToolkitScale;
  }
  if (!mOwner) {
    mContentScale = factor;
    return kResultOk;
  }
  OnEditorThread([this, factor] {
    const bool changed = factor != mContentScale;
    mContentScale = factor;
    // Attached: the page is laid out again at the new scale, and its zoom with it.
    if (changed && mWindowOpen) mOwner->ViewPlugin().OnParentWindowResize(mWidth, mHeight);
    return true;
  });
  return kResultOk;
}

void PLUGIN_API PlugView::onTimer() {
  if (!mOwner) return;
  int askWidth = 0, askHeight = 0;
  {
    // The idle thread holds the instance: this turn is skipped, the next comes in kDispatchMs;
    // after kMaxSkippedTurns in a row the turn waits, so a lock held nearly always (a machine
    // so busy that each tick is preempted) cannot keep the link unread.
    std::unique_lock<std::recursive_mutex> hold(mOwner->ViewLock(), std::try_to_lock);
    if (!hold.owns_lock()) {
      if (++mSkippedTurns < kMaxSkippedTurns) return;
      hold.lock();
    }
    mSkippedTurns = 0;
    Pump();
    if (mWatchRests) {
      mWatchRests = false;
      if (mRunLoop && mPumping && mWatchedFd < 0 && mProcess.Alive()) {
        mWatchedFd = mProcess.Fd();
        mRunLoop->registerEventHandler(this, mWatchedFd);
      }
    }
    if (mAskHost) {
      mAskHost = false;
      askWidth = mWidth;
      askHeight = mHeight;
    }
  }
  // The host's thread, no lock held: where the host is asked for the editor's size.
  if (askWidth > 0) RequestHostResize(askWidth, askHeight);
}

void PLUGIN_API PlugView::onFDIsSet(Linux::FileDescriptor fd) {
  if (!mOwner) return;
  std::unique_lock<std::recursive_mutex> hold(mOwner->ViewLock(), std::try_to_lock);
  if (!hold.owns_lock()) {
    // Not waited for (see onTimer). The watch, which would call again at once while the lock is
    // held, rests; the timer serves the link meanwhile. With a run loop the idle thread never
    // touches the view, so these members are the host thread's alone.
    if (mRunLoop && fd == mWatchedFd) {
      mRunLoop->unregisterEventHandler(this);
      mWatchedFd = -1;
      mWatchRests = true;
    }
    return;
  }
  Pump();
  // A descriptor at its end (the program went) is one a GLib host stops watching by itself once
  // this returns: unregistered here, while the host's watch is still there to be removed, so
  // it is never removed twice; the timer serves the link until the end is handled.
  if (mRunLoop && fd == mWatchedFd) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 0) > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL))) {
      mRunLoop->unregisterEventHandler(this);
      mWatchedFd = -1;
    }
  }
}

bool PlugView::ClientSize(int& width, int& height) const {
  if (!mAttached || mWidth <= 0 || mHeight <= 0) return false;
  width = mWidth;
  height = mHeight;
  return true;
}

float PlugView::DpiScale() const { return mContentScale > 0.0f ? mContentScale : mToolkitScale; }

double PlugView::ExtraZoom() const {
  return mContentScale > 0.0f && mToolkitScale > 0.0f ? mContentScale / mToolkitScale : 1.0;
}

bool PlugView::RequestHostResize(int width, int height) {
  if (IdleThread::OnIdleThread()) {
    Logger::Instance().Log("Vst3View: resize to %dx%d not asked: the idle thread never calls the host", width,
                           height);
    return false;
  }
  if (!mFrame || !mAttached || width <= 0 || height <= 0) return false;
  ViewRect rect(0, 0, width, height);
  return mFrame->resizeView(this, &rect) == kResultTrue;
}

}  // namespace mv7::vst3
