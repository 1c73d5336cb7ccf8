// The editor's window: opening and closing the view in its parent, following the parent's size
// in logical pixels on a display of any scale, the remembered editor size (window-state.json)
// and the page's stored preferences. The parent reaches the object through its framework class
// (iplug::EditorParent: the standalone program's main window); without one only the view is
// placed. The plug-in builds size through the host instead (Morva7HostEditor.cpp).
#include <algorithm>
#include <cmath>

#include "plugin/Morva7.h"
#include "support/Logger.h"

namespace mv7::plugin {
namespace {

constexpr int kMinWidth = 910;
constexpr int kMinHeight = 650;
constexpr int kMinExpandedHeight = 1000;
constexpr int kMaxSize = 100000;

}  // namespace

float Morva7::GetEditorDpiScale() const {
  if (!mNativeParent) return 1.0f;
  const float s = mNativeParent->DpiScale();
  return std::isfinite(s) && s > 0.0f ? s : 1.0f;
}

std::optional<editor::EditorSize> Morva7::ParentLogicalSize() const {
  int cw = 0;
  int ch = 0;
  if (!mNativeParent || !mNativeParent->ClientSize(cw, ch) || cw <= 0 || ch <= 0) return std::nullopt;
  const float s = GetEditorDpiScale();
  const editor::EditorSize size{static_cast<int>(cw / s), static_cast<int>(ch / s)};
  if (size.width <= 0 || size.height <= 0) return std::nullopt;
  return size;
}

std::optional<editor::EditorSize> Morva7::UsersParentSize() const {
  // A size the screen imposed (a window manager's clamp, a cut to a small screen) is not kept.
  if (mNativeParent && !mNativeParent->SizeIsUsers()) return std::nullopt;
  return ParentLogicalSize();
}

iplug::WindowHandle Morva7::OpenWindow(iplug::WindowHandle parent) {
  if constexpr (kPluginBuild) return OpenHostedWindow(parent);
  mNativeParent = parent ? EditorParentWindow() : nullptr;
  const iplug::WindowHandle result = WebViewEditorDelegate::OpenWindow(parent);
  Logger::Instance().Log("OpenWindow: hwnd=%p, editor=%dx%d, result=%p", parent, EditorWidth(),
                         EditorHeight(), result);
  SetViewBounds(0.0f, 0.0f, static_cast<float>(EditorWidth()), static_cast<float>(EditorHeight()), 1.0f);
  if (mNativeParent) {
    // The window keeps the user from dragging it below the editor's minimum.
    mNativeParent->SetLimits(MinWidth(), MinHeight(), MaxWidth(), MaxHeight());
    const float s = GetEditorDpiScale();
    if (s != 1.0f) {
      mDeferredDpiCorrection = true;
      Logger::Instance().Log("OpenWindow[APP]: DPI=%.2f, defer correction to OnParentWindowResize", s);
      return result;
    }
  }
  mDeferredDpiCorrection = false;
  return result;
}

void Morva7::OnParentWindowResize(int width, int height) {
  if constexpr (kPluginBuild) return OnHostedParentResize(width, height);
  Logger::Instance().Log("OnParentWindowResize: arg=%dx%d, mNativeParent=%p", width, height,
                         static_cast<void*>(mNativeParent));
  if (!mNativeParent) {
    WebViewEditorDelegate::OnParentWindowResize(width, height);
    return;
  }
  const float s = GetEditorDpiScale();
  int cw = 0;
  int ch = 0;
  if (!mNativeParent->ClientSize(cw, ch) || cw < 1 || ch < 1) {
    Logger::Instance().Log("OnParentWindowResize: ignoring empty client=%dx%d", cw, ch);
    return;
  }
  if (mDeferredDpiCorrection && s != 1.0f) {
    const int ew = static_cast<int>(EditorWidth() * s);
    const int eh = static_cast<int>(EditorHeight() * s);
    // The client area read back, not the arguments: a toolkit that reports sizes in its own
    // logical pixels (GTK) would otherwise never match and keep pulling the window back.
    if (cw != ew || ch != eh) {
      Logger::Instance().Log("OnParentWindowResize[APP]: init-correct %dx%d -> %dx%d phys", cw, ch, ew, eh);
      mNativeParent->ResizeClient(ew, eh);
      // A window that cannot take the size (a screen smaller than the editor) keeps the one the
      // screen allows: the editor follows that at once. Otherwise the resize brings a new call.
      if (mNativeParent->SizeIsUsers()) return;
    }
    mDeferredDpiCorrection = false;
    Logger::Instance().Log("OnParentWindowResize[APP]: init complete at %dx%d phys", ew, eh);
  }
  const int lw = static_cast<int>(cw / s);
  const int lh = static_cast<int>(ch / s);
  Logger::Instance().Log("OnParentWindowResize: arg=%dx%d, client=%dx%d phys, logical=%dx%d (DPI %.2f)",
                         width, height, cw, ch, lw, lh, s);
  if constexpr (kInstrumentBuild) {
    if (mNativeParent->SizeIsUsers()) mWindowState.RecordEditorSize(lw, lh);
  }
  SetViewBounds(0.0f, 0.0f, static_cast<float>(lw), static_cast<float>(lh), 1.0f);
  // The editor is the size the window gave it: a later page request or a change of monitor is
  // measured against this, not against the size before the user's drag.
  if (lw > 0 && lh > 0) SetEditorSize(lw, lh);
  RequestEditorResize(lw, lh, false);
}

// The instrument keeps the editor's last size for the next opening; the effect's is fixed.
void Morva7::SaveWindowStateOnClose() {
  if constexpr (kInstrumentBuild) {
    if (mWindowState.SavePending() || mWindowState.Watching()) {
      if (const auto size = UsersParentSize()) mWindowState.RecordEditorSize(size->width, size->height);
      mWindowState.Save(true);
    }
    mWindowState.StopWatch();
  }
}

void Morva7::CloseEditorWindow() {
  if constexpr (kPluginBuild) return CloseHostedWindow();
  SaveWindowStateOnClose();
  WebViewEditorDelegate::CloseEditorWindow();
  mNativeParent = nullptr;
}

// --- Hooks of the constructor and the idle tick ---

void Morva7::LoadUIPrefs() {
  mUIPrefs.Load();
  SetKnobMode(mUIPrefs.ReadKnobMode());
}

void Morva7::LoadWindowState() {
  if (const auto size = mWindowState.Load()) {
    SetEditorSize(size->width, size->height);
    // A new instance in a host opens at the size the last editor had.
    mRememberedWidth = size->width;
    mRememberedHeight = size->height;
    mRememberedValid = true;
  }
}

void Morva7::PollWindowState() {
  mWindowState.PollEditorSize([this] { return UsersParentSize(); });
  mWindowState.Save(false);
}

// The instrument's editor stays within 910..100000 x 650..100000 (1000 high while both tone
// panels show); the effect's has one size (plugin/fx/EffectEditor.cpp).
bool Morva7::ClampInstrumentEditorSize(int& width, int& height) const {
  const int minHeight = ExpandedTones() ? kMinExpandedHeight : kMinHeight;
  const int w = std::clamp(width, kMinWidth, kMaxSize);
  const int h = std::clamp(height, minHeight, kMaxSize);
  const bool unchanged = w == width && h == height;
  width = w;
  height = h;
  return unchanged;
}

}  // namespace mv7::plugin
