// A window manager for tests that need windows framed as on a desktop: openbox (reparenting, with
// a title bar, and it publishes the work area and each frame's extents) on the X server named by
// DISPLAY, with its default configuration and the test's own HOME and XDG folders. Ready once it
// has claimed the screen (_NET_SUPPORTING_WM_CHECK on the root window); stopped when the object
// goes. Also what a test reads of a framed window, and a request to maximise one. Header-only; link x11.
#pragma once

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <csignal>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/ChildProcess.h"
#include "common/TestEnv.h"
#include "common/TestTime.h"

namespace mv7::test {

struct ScreenRect {
  int x = 0, y = 0, width = 0, height = 0;
  int Bottom() const { return y + height; }
  int Right() const { return x + width; }
  bool Holds(const ScreenRect& r) const {
    return r.x >= x && r.y >= y && r.Right() <= Right() && r.Bottom() <= Bottom();
  }
};

// The root window's 32-bit CARDINAL or WINDOW property `name`, up to `count` values (none: empty).
inline std::vector<long> RootProperty(Display* d, const char* name, Atom type, int count) {
  Atom actual = None;
  int format = 0;
  unsigned long n = 0, after = 0;
  unsigned char* data = nullptr;
  std::vector<long> values;
  if (XGetWindowProperty(d, DefaultRootWindow(d), XInternAtom(d, name, False), 0, count, False, type, &actual,
                         &format, &n, &after, &data) == Success &&
      data && format == 32) {
    const auto* longs = reinterpret_cast<const long*>(data);
    values.assign(longs, longs + n);
  }
  if (data) XFree(data);
  return values;
}

class WindowManager {
 public:
  WindowManager() {
    Display* d = XOpenDisplay(nullptr);
    if (!d) return;
    mPid = StartProcess({"openbox", "--sm-disable"}, {MakeTempDir("openbox") / "out.txt", {}, true, SIGTERM});
    mReady = mPid > 0 &&
             WaitUntil([&] { return !RootProperty(d, "_NET_SUPPORTING_WM_CHECK", XA_WINDOW, 1).empty(); },
                       std::chrono::seconds(30));
    XCloseDisplay(d);
  }
  ~WindowManager() {
    if (mPid > 0) StopProcess(mPid, 10000);
  }
  WindowManager(const WindowManager&) = delete;
  WindowManager& operator=(const WindowManager&) = delete;

  bool Ok() const { return mReady; }

 private:
  pid_t mPid = -1;
  bool mReady = false;
};

// The first work area the window manager publishes (the whole screen when it publishes none).
inline ScreenRect WorkArea(Display* d) {
  const std::vector<long> v = RootProperty(d, "_NET_WORKAREA", XA_CARDINAL, 4);
  if (v.size() == 4) return {int(v[0]), int(v[1]), int(v[2]), int(v[3])};
  return {0, 0, DisplayWidth(d, DefaultScreen(d)), DisplayHeight(d, DefaultScreen(d))};
}

// Where `w` is on the screen, its own area (the client area) or, `outer`, that of the window
// that holds it at the top (the window manager's frame, title bar included).
inline ScreenRect OnScreen(Display* d, Window w, bool outer) {
  const Window rootWindow = DefaultRootWindow(d);
  for (Window at = w; outer;) {
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(d, at, &root, &parent, &children, &count)) return {};
    if (children) XFree(children);
    if (parent == rootWindow || parent == 0) {
      w = at;
      break;
    }
    at = parent;
  }
  XWindowAttributes a{};
  if (!XGetWindowAttributes(d, w, &a)) return {};
  int x = 0, y = 0;
  Window child = 0;
  XTranslateCoordinates(d, w, rootWindow, 0, 0, &x, &y, &child);
  return {x - a.border_width, y - a.border_width, a.width + 2 * a.border_width,
          a.height + 2 * a.border_width};
}

// Asks the window manager to maximise `w` (or to restore it), as its title bar's button does.
inline void AskMaximised(Display* d, Window w, bool maximised) {
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = w;
  e.xclient.message_type = XInternAtom(d, "_NET_WM_STATE", False);
  e.xclient.format = 32;
  e.xclient.data.l[0] = maximised ? 1 : 0;  // add, remove
  e.xclient.data.l[1] = long(XInternAtom(d, "_NET_WM_STATE_MAXIMIZED_VERT", False));
  e.xclient.data.l[2] = long(XInternAtom(d, "_NET_WM_STATE_MAXIMIZED_HORZ", False));
  e.xclient.data.l[3] = 1;  // from an application
  XSendEvent(d, DefaultRootWindow(d), False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
  XFlush(d);
}

}  // namespace mv7::test
