// The editor library's side (vst3/EditorLibrary.h): GTK started once on the host's UI thread,
// a GtkPlug inside the host's X11 window for each view, GLib's default context dispatched on
// the host's run loop, and the WebKitGTK views.
#include "vst3/EditorLibrary.h"

#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <gtk/gtkx.h>

#include <algorithm>
#include <mutex>
#include <thread>

#include "platform/gtk/GtkDialogs.h"
#include "platform/gtk/GtkToolkit.h"
#include "platform/webkit/WebKitView.h"
#include "support/Logger.h"

namespace mv7::vst3 {
namespace {

std::mutex gStartLock;
bool gStarted = false;
std::thread::id gGtkThread;

bool Start(std::string* reason) {
  std::lock_guard<std::mutex> hold(gStartLock);
  if (gStarted) return true;
  std::string why;
  if (!platform::StartGtk(why)) {
    if (reason) *reason = why;
    return false;
  }
  gStarted = true;
  gGtkThread = std::this_thread::get_id();
  return true;
}

bool OnGtkThread() {
  std::lock_guard<std::mutex> hold(gStartLock);
  return gStarted && gGtkThread == std::this_thread::get_id();
}

int ToolkitScaleInt() {
  GdkDisplay* display = gdk_display_get_default();
  GdkMonitor* monitor = display ? gdk_display_get_primary_monitor(display) : nullptr;
  if (!monitor && display) monitor = gdk_display_get_monitor(display, 0);
  return monitor ? std::max(1, gdk_monitor_get_scale_factor(monitor)) : 1;
}

// A plain X11 parent gives its children no keyboard focus: a button press anywhere in the plug
// takes it (seen before the web view, in the capture phase).
void FocusOnPress(GtkGestureMultiPress*, gint, gdouble, gdouble, gpointer plug) {
  GdkWindow* window = gtk_widget_get_window(GTK_WIDGET(plug));
  if (!window) return;
  GdkDisplay* display = gdk_window_get_display(window);
  gdk_x11_display_error_trap_push(display);
  XSetInputFocus(GDK_DISPLAY_XDISPLAY(display), GDK_WINDOW_XID(window), RevertToParent, CurrentTime);
  gdk_x11_display_error_trap_pop_ignored(display);
}

void* CreatePlug(unsigned long xid) {
  GtkWidget* plug = gtk_plug_new(static_cast<Window>(xid));
  if (!plug) return nullptr;
  gtk_widget_set_can_focus(plug, TRUE);
  GtkGesture* press = gtk_gesture_multi_press_new(plug);
  gtk_gesture_single_set_button(GTK_GESTURE_SINGLE(press), 0);
  gtk_event_controller_set_propagation_phase(GTK_EVENT_CONTROLLER(press), GTK_PHASE_CAPTURE);
  g_signal_connect(press, "pressed", G_CALLBACK(FocusOnPress), plug);
  g_object_set_data_full(G_OBJECT(plug), "mv7-focus-press", press, g_object_unref);
  gtk_widget_show(plug);
  // A plain X11 parent, unlike an XEmbed socket, never maps the plug: it shows itself.
  if (GdkWindow* window = gtk_widget_get_window(plug)) gdk_window_show(window);
  return plug;
}

void DestroyPlug(void* plug) {
  if (plug && GTK_IS_WIDGET(plug)) gtk_widget_destroy(GTK_WIDGET(plug));
  // The host may look at its window at once: the plug's X window is gone when this returns.
  if (GdkDisplay* display = gdk_display_get_default()) gdk_display_sync(display);
}

void ResizePlug(void* plug, int width, int height) {
  if (!plug || !GTK_IS_WINDOW(plug) || width <= 0 || height <= 0) return;
  const int scale = ToolkitScaleInt();
  const int w = std::max(1, width / scale);
  const int h = std::max(1, height / scale);
  gtk_window_resize(GTK_WINDOW(plug), w, h);
  if (GdkWindow* window = gtk_widget_get_window(GTK_WIDGET(plug))) gdk_window_resize(window, w, h);
}

bool WindowSize(unsigned long xid, int* width, int* height) {
  GdkDisplay* display = gdk_display_get_default();
  if (!display || !GDK_IS_X11_DISPLAY(display)) return false;
  Display* x = GDK_DISPLAY_XDISPLAY(display);
  Window root = 0;
  int px = 0, py = 0;
  unsigned int w = 0, h = 0, border = 0, depth = 0;
  gdk_x11_display_error_trap_push(display);
  const Status ok = XGetGeometry(x, static_cast<Window>(xid), &root, &px, &py, &w, &h, &border, &depth);
  const bool failed = gdk_x11_display_error_trap_pop(display) != 0 || !ok;
  if (failed) return false;
  *width = static_cast<int>(w);
  *height = static_cast<int>(h);
  return true;
}

float ToolkitScale() { return static_cast<float>(ToolkitScaleInt()); }

int ConnectionFd() {
  GdkDisplay* display = gdk_display_get_default();
  if (!display || !GDK_IS_X11_DISPLAY(display)) return -1;
  return ConnectionNumber(GDK_DISPLAY_XDISPLAY(display));
}

void Dispatch() {
  GMainContext* context = g_main_context_default();
  // This thread already runs the default context (a host running GLib): whoever runs it pumps.
  // Dispatching another context (the module's idle thread) does not count.
  if (g_main_context_is_owner(context)) return;
  if (!g_main_context_acquire(context)) return;  // another thread runs it
  for (int i = 0; i < 64 && g_main_context_iteration(context, FALSE); ++i) {
  }
  g_main_context_release(context);
}

void Post(void (*fn)(void*), void* data) {
  struct Work {
    void (*fn)(void*);
    void* data;
  };
  GSource* source = g_idle_source_new();
  g_source_set_priority(source, G_PRIORITY_DEFAULT);
  g_source_set_callback(
      source,
      [](gpointer p) -> gboolean {
        auto* w = static_cast<Work*>(p);
        w->fn(w->data);
        return G_SOURCE_REMOVE;
      },
      new Work{fn, data}, [](gpointer p) { delete static_cast<Work*>(p); });
  g_source_attach(source, g_main_context_default());
  g_source_unref(source);
}

platform::WebViewFactory* WebViews() {
  static platform::WebKitViewFactory factory;
  return &factory;
}

platform::Dialogs* Dialogs() {
  static platform::GtkDialogs dialogs;
  return &dialogs;
}

const EditorLibrary kLibrary{kEditorLibraryVersion,
                             Logger::Share,
                             Start,
                             OnGtkThread,
                             CreatePlug,
                             DestroyPlug,
                             ResizePlug,
                             WindowSize,
                             ToolkitScale,
                             ConnectionFd,
                             Dispatch,
                             Post,
                             WebViews,
                             Dialogs};

}  // namespace
}  // namespace mv7::vst3

extern "C" __attribute__((visibility("default"))) const mv7::vst3::EditorLibrary* Mv7EditorLibrary() {
  return &mv7::vst3::kLibrary;
}
