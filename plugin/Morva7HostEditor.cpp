// The editor in a plug-in host's window. The host makes and sizes the window, and hosts differ
// in whether they hand over physical or logical pixels and in when they report a size, so the
// plug-in builds keep a remembered logical size across closing and reopening the editor and
// correct two host habits: attaching at the default size taken as physical pixels on a scaled
// display (once per object), and reopening at a size of the host's own instead of the
// remembered one. A correction asks the host for a new size and changes nothing else; the
// resize the host then reports runs the checks again. The parent (iplug::EditorParent, given by
// the plug-in wrapper) reports the host window's size and the display scale; no window
// procedure is installed on it. User-interface thread (the host's), under the instance lock.
// Tests: tests/vst3/editor/HostEditorSize_test.cpp.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "plugin/Morva7.h"
#include "support/Logger.h"

namespace mv7::plugin {
namespace {

struct HostSizing {
  int defaultWidth, defaultHeight;  // logical
  int minWidth, minHeight;          // for the attach check
  int shrunkWidth, shrunkHeight;    // a logical size below these was shrunk below the minimum
};
constexpr HostSizing kSizing =
    kInstrumentBuild ? HostSizing{1180, 760, 910, 650, 909, 649} : HostSizing{900, 200, 900, 200, 899, 199};
constexpr int kPhysTolerance = 4;       // default-as-phys, min-as-phys and the reopen comparison
constexpr int kPreAttachTolerance = 8;  // a pre-attach size against the reference
constexpr int kClientTolerance = 24;    // the client size against the reference
constexpr int kMaxSize = 100000;

// x in single precision plus one half, cut toward zero.
int Round(float x) { return static_cast<int>(x + 0.5f); }

// The reference size of a host that scales by itself: 1.5 times the default, physical.
int ReferenceWidth() { return Round(1.5f * kSizing.defaultWidth); }
int ReferenceHeight() { return Round(1.5f * kSizing.defaultHeight); }

bool Near(int a, int b, int tolerance) { return std::abs(a - b) <= tolerance; }

}  // namespace

iplug::WindowHandle Morva7::OpenHostedWindow(iplug::WindowHandle parent) {
  SetEditorSize(mRememberedWidth, mRememberedHeight);
  mReopened = mRememberedValid;
  mNativeParent = parent ? EditorParentWindow() : nullptr;
  mFirstResizePending = true;
  const iplug::WindowHandle result = WebViewEditorDelegate::OpenWindow(parent);
  Logger::Instance().Log("OpenWindow: hwnd=%p, editor=%dx%d, result=%p", parent, EditorWidth(),
                         EditorHeight(), result);
  SetViewBounds(0.0f, 0.0f, static_cast<float>(EditorWidth()), static_cast<float>(EditorHeight()), 1.0f);
  return result;
}

void Morva7::OnHostedParentResize(int width, int height) {
  Logger::Instance().Log("OnParentWindowResize: arg=%dx%d, mNativeParent=%p", width, height,
                         static_cast<void*>(mNativeParent));
  if (!mNativeParent) {
    if (width > 0 && height > 0) {
      mPreAttachPending = true;
      mPreAttachWidth = width;
      mPreAttachHeight = height;
    }
    Logger::Instance().Log("OnParentWindowResize[VST3]: ignoring pre-attach resize %dx%d", width, height);
    return;
  }
  const float s = GetEditorDpiScale();
  int cw = 0;
  int ch = 0;
  if (!mNativeParent->ClientSize(cw, ch) || cw <= 0 || ch <= 0) {
    Logger::Instance().Log("OnParentWindowResize: ignoring empty client=%dx%d", cw, ch);
    return;
  }

  // A host that attached at the default size taken as physical pixels, or below the minimum.
  if (!mDpiCheckDone && s != 1.0f) {
    mDpiCheckDone = true;
    const int tw = Round(s * kSizing.defaultWidth);
    const int th = Round(s * kSizing.defaultHeight);
    const bool defaultAsPhys =
        Near(cw, kSizing.defaultWidth, kPhysTolerance) && Near(ch, kSizing.defaultHeight, kPhysTolerance);
    const bool shrunk = cw / s < kSizing.shrunkWidth || ch / s < kSizing.shrunkHeight;
    const bool minAsPhys = Near(cw, Round(s * kSizing.minWidth), kPhysTolerance) &&
                           Near(ch, Round(s * kSizing.minHeight), kPhysTolerance);
    // The effect's minimum is its default, so at the right size the minimum-as-physical test
    // holds too: a window already at the target needs no correction.
    const bool atTarget = Near(cw, tw, kPhysTolerance) && Near(ch, th, kPhysTolerance);
    if ((defaultAsPhys || shrunk || minAsPhys) && !atTarget) {
      Logger::Instance().Log(
          "OnParentWindowResize[VST3]: host attached at %dx%d phys (logical=%.0fx%.0f, scale=%.2f, "
          "default-as-phys=%d, shrunk-below-min=%d, min-as-phys=%d), correcting to %dx%d phys",
          cw, ch, cw / s, ch / s, s, defaultAsPhys ? 1 : 0, shrunk ? 1 : 0, minAsPhys ? 1 : 0, tw, th);
      RequestEditorResize(tw, th, true);
      return;
    }
  }

  // The first size after opening: a reopened editor, or a fresh one in a host that scales by
  // itself, is brought to the remembered size.
  if (mFirstResizePending) {
    mFirstResizePending = false;
    const bool reopened = mReopened;
    mReopened = false;
    const bool hostScales =
        !mRememberedValid && s == 1.0f &&
        ((mPreAttachPending && Near(mPreAttachWidth, ReferenceWidth(), kPreAttachTolerance) &&
          Near(mPreAttachHeight, ReferenceHeight(), kPreAttachTolerance)) ||
         (Near(cw, ReferenceWidth(), kClientTolerance) && Near(ch, ReferenceHeight(), kClientTolerance)));
    if (reopened || hostScales) {
      const int tw = Round(mRememberedWidth * s);
      const int th = Round(mRememberedHeight * s);
      if (!Near(cw, tw, kPhysTolerance) || !Near(ch, th, kPhysTolerance)) {
        Logger::Instance().Log(
            "OnParentWindowResize[VST3]: correcting reopened size %dx%d phys -> %dx%d phys (logical=%dx%d, "
            "DPI %.2f)",
            cw, ch, tw, th, mRememberedWidth, mRememberedHeight, s);
        mDeferredHostResize = true;
        mDeferredWidth = tw;
        mDeferredHeight = th;
        SetEditorSize(cw, ch);
        RequestEditorResize(tw, th, true);
        return;
      }
    }
  }

  const int lw = static_cast<int>(cw / s);
  const int lh = static_cast<int>(ch / s);
  Logger::Instance().Log("OnParentWindowResize: arg=%dx%d, client=%dx%d phys, logical=%dx%d (DPI %.2f)",
                         width, height, cw, ch, lw, lh, s);
  if constexpr (kInstrumentBuild) mWindowState.RecordEditorSize(lw, lh);
  SetViewBounds(0.0f, 0.0f, static_cast<float>(lw), static_cast<float>(lh), 1.0f);
  if (lw > 0 && lh > 0) {
    mRememberedWidth = lw;
    mRememberedHeight = lh;
    mRememberedValid = true;
  }
  SetEditorSize(cw, ch);  // the host is told the physical size
  RequestEditorResize(lw, lh, false);
}

void Morva7::CloseHostedWindow() {
  SaveWindowStateOnClose();
  WebViewEditorDelegate::CloseEditorWindow();
  SetEditorSize(mRememberedWidth, mRememberedHeight);
  mReopened = false;
  mFirstResizePending = false;
  mDeferredHostResize = false;
  mNativeParent = nullptr;
}

bool Morva7::ClampHostedEditorSize(int& width, int& height) const {
  // Without the host's window the view's own parent tells the scale, when there is one.
  const float s = mNativeParent ? GetEditorDpiScale() : ViewParent() ? GetWindowDpiScale(ViewParent()) : 1.0f;
  int w = width;
  int h = height;
  if constexpr (kInstrumentBuild) {
    const int minHeight = ExpandedTones() ? 1000 : 650;
    if (s != 1.0f) {
      const int maxSize = Round(kMaxSize * s);
      w = std::min(std::max(w, Round(910 * s)), maxSize);
      h = std::min(std::max(h, Round(minHeight * s)), maxSize);
    } else {
      w = std::clamp(w, 910, kMaxSize);
      h = std::clamp(h, minHeight, kMaxSize);
    }
  } else {
    // The effect's one size, scaled as the host's pixels are.
    w = static_cast<int>(s * kSizing.defaultWidth + 0.5f);
    h = static_cast<int>(s * kSizing.defaultHeight + 0.5f);
  }
  const bool unchanged = w == width && h == height;
  width = w;
  height = h;
  return unchanged;
}

void Morva7::ResizeHostedEditor(int width, int height) {
  mRememberedWidth = width;
  mRememberedHeight = height;
  mRememberedValid = true;
  int toWidth = width;
  int toHeight = height;
  if (mNativeParent) {
    const float s = GetEditorDpiScale();
    toWidth = static_cast<int>(width * s + 0.5f);
    toHeight = static_cast<int>(height * s + 0.5f);
  }
  Logger::Instance().Log("OnMessage[ResizeEditor]: logical=%dx%d, toHost=%dx%d, current=%dx%d", width, height,
                         toWidth, toHeight, EditorWidth(), EditorHeight());
  if (toWidth == EditorWidth() && toHeight == EditorHeight()) return;
  RequestEditorResize(toWidth, toHeight, true);
  Logger::Instance().Log("OnMessage[ResizeEditor]: after EditorResize, current=%dx%d", EditorWidth(),
                         EditorHeight());
  if constexpr (kInstrumentBuild) mWindowState.WatchEditorSize([this] { return UsersParentSize(); });
}

void Morva7::ApplyDeferredHostResize() {
  if (!mDeferredHostResize) return;
  mDeferredHostResize = false;
  Logger::Instance().Log("OnWebContentLoaded[VST3]: deferred host resize to %dx%d phys", mDeferredWidth,
                         mDeferredHeight);
  int cw = 0;
  int ch = 0;
  if (mNativeParent && mNativeParent->ClientSize(cw, ch) && cw > 0 && ch > 0) SetEditorSize(cw, ch);
  RequestEditorResize(mDeferredWidth, mDeferredHeight, true);
}

void Morva7::ForgetRememberedEditorSize() {
  mRememberedWidth = kSizing.defaultWidth;
  mRememberedHeight = kSizing.defaultHeight;
  mRememberedValid = false;
}

}  // namespace mv7::plugin
