// The editor library: GTK, WebKit and the toolkit's side of the editor's view, in a library of
// the bundle's own (<bundle>/Contents/x86_64-linux/mv7-editor.so) that the module opens at the
// first attached view. The module itself links no toolkit, so scanners, headless hosts and
// machines without WebKitGTK load and play it without an editor. The library is opened with
// RTLD_NODELETE and never closed: GTK cannot shut down, and WebKit keeps callbacks into it.
// It exports one function, Mv7EditorLibrary, returning the table below; every entry but
// `shareLog`, `start` and `post` runs on the GTK thread (the thread `start` first succeeded on).
// The module hands the library its log as it opens it and takes it back as it unloads.
// Tests: tests/vst3/view (the view in the test host under Xvfb).
#pragma once

#include <string>

#include "platform/Dialogs.h"
#include "platform/WebView.h"
#include "support/Logger.h"

namespace mv7::vst3 {

inline constexpr int kEditorLibraryVersion = 3;
inline constexpr const char* kEditorLibraryFile = "mv7-editor.so";
inline constexpr const char* kEditorLibraryEntry = "Mv7EditorLibrary";

struct EditorLibrary {
  int version;
  // Any thread: the library logs through `log` (the module's), or its own log for null.
  void (*shareLog)(Logger* log);
  // Starts GTK on the calling thread, once per process; false with a reason (no display).
  bool (*start)(std::string* reason);
  // True on the thread GTK started on.
  bool (*onGtkThread)();
  // A toolkit window inside the X11 window `xid`, shown by itself (a plain X11 parent never
  // maps its children): the web view's parent. Null when it cannot be made.
  void* (*createPlug)(unsigned long xid);
  void (*destroyPlug)(void* plug);
  // Device pixels.
  void (*resizePlug)(void* plug, int width, int height);
  // The X11 window's size in device pixels; false when it cannot be read.
  bool (*windowSize)(unsigned long xid, int* width, int* height);
  // The toolkit's scale factor (GDK_SCALE and the monitor), 1 when unknown.
  float (*toolkitScale)();
  // The X connection's descriptor, for a host's run loop; -1 without one.
  int (*connectionFd)();
  // Dispatches what is due on GLib's default context without blocking; nothing when this
  // thread already runs that context (a host running GLib pumps it itself).
  void (*dispatch)();
  // Any thread: runs `fn(data)` on the GTK thread's loop, after every earlier post.
  void (*post)(void (*fn)(void*), void* data);
  // The web views (WebKitGTK), placed in a plug.
  platform::WebViewFactory* (*webViews)();
  // The desktop's file choosers and message boxes.
  platform::Dialogs* (*dialogs)();
};

using EditorLibraryEntry = const EditorLibrary* (*)();

}  // namespace mv7::vst3
