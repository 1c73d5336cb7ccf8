#include "platform/gtk/GioDesktop.h"

#include <gdk/gdkx.h>
#include <gio/gio.h>
#include <gtk/gtk.h>
#include <gtk/gtkx.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "support/Logger.h"

namespace mv7::platform {
namespace {

std::vector<std::string>& KeptVariables() {
  static std::vector<std::string> kept;
  return kept;
}

GtkClipboard* Clipboard() { return gtk_clipboard_get(GDK_SELECTION_CLIPBOARD); }

// The modifier a virtual key holds down, 0 for another key.
unsigned ModifierOf(int vk) {
  switch (vk) {
    case 16:
    case 160:
    case 161:
      return GDK_SHIFT_MASK;
    case 17:
    case 162:
    case 163:
      return GDK_CONTROL_MASK;
    case 18:
    case 164:
    case 165:
      return GDK_MOD1_MASK;
    case 91:
    case 92:
      return GDK_SUPER_MASK;
    default:
      return 0;
  }
}

struct PostedKey {
  GtkWindow* window = nullptr;  // referenced until the key is handled
  GdkEvent* event = nullptr;
};

gboolean DeliverKey(gpointer data) {
  std::unique_ptr<PostedKey> posted(static_cast<PostedKey*>(data));
  if (gtk_widget_get_realized(GTK_WIDGET(posted->window))) {
    gtk_window_activate_key(posted->window, &posted->event->key);
  }
  gdk_event_free(posted->event);
  g_object_unref(posted->window);
  return G_SOURCE_REMOVE;
}

// The top-level X window above `window` (a child of the root), or `window` itself.
::Window TopLevelXWindow(::Display* display, ::Window window) {
  for (int depth = 0; depth < 64; ++depth) {
    ::Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display, window, &root, &parent, &children, &count)) return window;
    if (children) XFree(children);
    if (parent == 0 || parent == root) return window;
    window = parent;
  }
  return window;
}

}  // namespace

void KeepFromLaunchedPrograms(const char* name) { KeptVariables().emplace_back(name); }

GAppLaunchContext* MakeLaunchContext() {
  GAppLaunchContext* context = g_app_launch_context_new();
  for (const std::string& name : KeptVariables()) g_app_launch_context_unsetenv(context, name.c_str());
  return context;
}

bool GioDesktop::OpenUri(const std::string& uri) {
  GError* error = nullptr;
  GAppLaunchContext* context = MakeLaunchContext();
  const bool ok = g_app_info_launch_default_for_uri(uri.c_str(), context, &error);
  g_object_unref(context);
  if (!ok) {
    Logger::Instance().Log("Desktop: could not open %.200s: %s", uri.c_str(),
                           error ? error->message : "no handler");
    g_clear_error(&error);
  }
  return ok;
}

bool GioDesktop::SetClipboardText(const std::string& text) {
  GtkClipboard* clipboard = Clipboard();
  if (!clipboard) return false;
  gtk_clipboard_set_text(clipboard, text.data(), static_cast<gint>(text.size()));
  return true;
}

void GioDesktop::ReadClipboardText(ClipboardTextReady done) {
  GtkClipboard* clipboard = Clipboard();
  if (!clipboard) {
    done(false, {});
    return;
  }
  // GTK calls back exactly once: with the text, or with null when the clipboard holds none.
  auto* pending = new ClipboardTextReady(std::move(done));
  gtk_clipboard_request_text(
      clipboard,
      [](GtkClipboard*, const gchar* text, gpointer data) {
        std::unique_ptr<ClipboardTextReady> ready(static_cast<ClipboardTextReady*>(data));
        (*ready)(text != nullptr, text ? std::string(text) : std::string());
      },
      pending);
}

unsigned GioDesktop::KeyvalOfVirtualKey(int vk) {
  if (vk >= 'A' && vk <= 'Z') return GDK_KEY_a + unsigned(vk - 'A');
  if (vk >= '0' && vk <= '9') return GDK_KEY_0 + unsigned(vk - '0');
  if (vk >= 96 && vk <= 105) return GDK_KEY_KP_0 + unsigned(vk - 96);
  if (vk >= 112 && vk <= 135) return GDK_KEY_F1 + unsigned(vk - 112);
  switch (vk) {
    case 8:
      return GDK_KEY_BackSpace;
    case 9:
      return GDK_KEY_Tab;
    case 12:
      return GDK_KEY_Clear;
    case 13:
      return GDK_KEY_Return;
    case 19:
      return GDK_KEY_Pause;
    case 20:
      return GDK_KEY_Caps_Lock;
    case 27:
      return GDK_KEY_Escape;
    case 32:
      return GDK_KEY_space;
    case 33:
      return GDK_KEY_Page_Up;
    case 34:
      return GDK_KEY_Page_Down;
    case 35:
      return GDK_KEY_End;
    case 36:
      return GDK_KEY_Home;
    case 37:
      return GDK_KEY_Left;
    case 38:
      return GDK_KEY_Up;
    case 39:
      return GDK_KEY_Right;
    case 40:
      return GDK_KEY_Down;
    case 44:
      return GDK_KEY_Print;
    case 45:
      return GDK_KEY_Insert;
    case 46:
      return GDK_KEY_Delete;
    case 93:
      return GDK_KEY_Menu;
    case 106:
      return GDK_KEY_KP_Multiply;
    case 107:
      return GDK_KEY_KP_Add;
    case 109:
      return GDK_KEY_KP_Subtract;
    case 110:
      return GDK_KEY_KP_Decimal;
    case 111:
      return GDK_KEY_KP_Divide;
    case 144:
      return GDK_KEY_Num_Lock;
    case 145:
      return GDK_KEY_Scroll_Lock;
    case 186:
      return GDK_KEY_semicolon;
    case 187:
      return GDK_KEY_equal;
    case 188:
      return GDK_KEY_comma;
    case 189:
      return GDK_KEY_minus;
    case 190:
      return GDK_KEY_period;
    case 191:
      return GDK_KEY_slash;
    case 192:
      return GDK_KEY_grave;
    case 219:
      return GDK_KEY_bracketleft;
    case 220:
      return GDK_KEY_backslash;
    case 221:
      return GDK_KEY_bracketright;
    case 222:
      return GDK_KEY_apostrophe;
    case 226:
      return GDK_KEY_less;
    default:
      return 0;
  }
}

bool GioDesktop::PostKey(WindowHandle editorParent, const ForwardedKey& key) {
  if (!editorParent || !GTK_IS_WIDGET(editorParent)) return false;
  GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(editorParent));
  if (!top || !gtk_widget_is_toplevel(top) || !GTK_IS_WINDOW(top)) return false;

  if (const unsigned modifier = ModifierOf(key.virtualKey)) {
    mModifiers = key.down ? (mModifiers | modifier) : (mModifiers & ~modifier);
    return true;  // the state travels with the keys that follow
  }
  const unsigned keyval = KeyvalOfVirtualKey(key.virtualKey);
  if (keyval == 0) return false;

  GdkDisplay* display = gtk_widget_get_display(top);
  guint16 keycode = 0;
  gint group = 0;
  GdkKeymapKey* entries = nullptr;
  gint count = 0;
  if (gdk_keymap_get_entries_for_keyval(gdk_keymap_get_for_display(display), keyval, &entries, &count) &&
      count > 0) {
    keycode = static_cast<guint16>(entries[0].keycode);
    group = entries[0].group;
  }
  g_free(entries);

  if (GTK_IS_PLUG(top)) {
    // Inside a plug-in host: its window is not ours, so it gets an X key event of its own.
    GdkWindow* socket = gtk_plug_get_socket_window(GTK_PLUG(top));
    if (!socket || !GDK_IS_X11_DISPLAY(display) || keycode == 0) return false;
    ::Display* x = GDK_DISPLAY_XDISPLAY(display);
    const ::Window target = TopLevelXWindow(x, GDK_WINDOW_XID(socket));
    XKeyEvent e{};
    e.type = key.down ? KeyPress : KeyRelease;
    e.display = x;
    e.window = target;
    e.root = DefaultRootWindow(x);
    e.time = CurrentTime;
    e.same_screen = True;
    e.keycode = keycode;
    e.state = mModifiers & (GDK_SHIFT_MASK | GDK_CONTROL_MASK | GDK_MOD1_MASK);
    XSendEvent(x, target, True, key.down ? KeyPressMask : KeyReleaseMask, reinterpret_cast<XEvent*>(&e));
    XFlush(x);
    return true;
  }

  GdkWindow* window = gtk_widget_get_window(top);
  if (!window) return false;
  GdkEvent* event = gdk_event_new(key.down ? GDK_KEY_PRESS : GDK_KEY_RELEASE);
  event->key.window = GDK_WINDOW(g_object_ref(window));
  event->key.send_event = TRUE;
  event->key.time = GDK_CURRENT_TIME;
  event->key.state = mModifiers;
  event->key.keyval = keyval;
  event->key.hardware_keycode = keycode;
  event->key.group = static_cast<guint8>(group);
  if (GdkSeat* seat = gdk_display_get_default_seat(display)) {
    if (GdkDevice* keyboard = gdk_seat_get_keyboard(seat)) gdk_event_set_device(event, keyboard);
  }
  auto* posted = new PostedKey{GTK_WINDOW(g_object_ref(top)), event};
  g_idle_add(DeliverKey, posted);
  return true;
}

}  // namespace mv7::platform
