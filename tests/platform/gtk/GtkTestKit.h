// Shared by the GTK tests: an X server of the test's own with GTK started on it, and a pump
// that runs GTK's events until a condition holds.
#pragma once

#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <gdk/gdkx.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <chrono>
#include <functional>
#include <string>

#include "common/TestTime.h"
#include "platform/XvfbServer.h"
#include "platform/gtk/GtkToolkit.h"

namespace mv7::test {

// Runs pending GTK events until `done` holds or `timeoutMs` passes; returns `done()`.
inline bool PumpUntil(const std::function<bool()>& done, int timeoutMs = 5000) {
  const auto end = std::chrono::steady_clock::now() + Within(std::chrono::milliseconds(timeoutMs));
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    while (gtk_events_pending()) gtk_main_iteration_do(FALSE);
    g_usleep(2000);
  }
  return true;
}

inline void PumpFor(int ms) {
  PumpUntil([] { return false; }, ms);
}

struct GtkDisplayTest : ::testing::Test {
  XvfbServer xvfb;
  void SetUp() override {
    ASSERT_TRUE(xvfb.Ok()) << "Xvfb did not start";
    std::string reason;
    ASSERT_TRUE(mv7::platform::StartGtk(reason)) << reason;
  }
};

// Gives `window` the keyboard focus and types `key` (an X keysym) on the real keyboard path
// (XTEST), holding Ctrl when asked.
inline void TypeKey(GtkWindow* window, KeySym key, bool control) {
  GdkWindow* gdkWindow = gtk_widget_get_window(GTK_WIDGET(window));
  Display* display = GDK_DISPLAY_XDISPLAY(gdk_window_get_display(gdkWindow));
  XSetInputFocus(display, GDK_WINDOW_XID(gdkWindow), RevertToParent, CurrentTime);
  const KeyCode ctrl = XKeysymToKeycode(display, XK_Control_L);
  const KeyCode code = XKeysymToKeycode(display, key);
  if (control) XTestFakeKeyEvent(display, ctrl, True, 0);
  XTestFakeKeyEvent(display, code, True, 0);
  XTestFakeKeyEvent(display, code, False, 0);
  if (control) XTestFakeKeyEvent(display, ctrl, False, 0);
  XFlush(display);
}

// Every descendant of `widget` (depth first), the widget itself first.
inline void ForEachWidget(GtkWidget* widget, const std::function<void(GtkWidget*)>& fn) {
  fn(widget);
  if (!GTK_IS_CONTAINER(widget)) return;
  GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
  for (GList* c = children; c; c = c->next) ForEachWidget(GTK_WIDGET(c->data), fn);
  g_list_free(children);
}

}  // namespace mv7::test
