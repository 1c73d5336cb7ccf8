// mv7-editor: the plug-ins' editor program. The module starts one for each open editor
// (vst3/EditorProcess.h) with the host's X11 window and the link's socket as descriptor 3:
//   mv7-editor --xid <window> --width <px> --height <px> --scale <factor, 0: none>
// It starts GTK 3 on X11 whatever the session (it embeds in an X11 window; a Wayland session
// serves it through XWayland), puts a GtkPlug inside the host's window (XEmbed; a plain X11 parent never
// maps it, so the plug shows itself), answers "ready" with its toolkit's scale and the window's
// size, then serves the link (EditorSession.h) with WebKitGTK, GIO's desktop and GTK's dialogs.
// Its log lines go to the module's log over the link. It ends when asked to close (after its
// window is gone from the host's), when the link closes (the plug-in or the host went) and when
// the host destroys its window.
#include <fcntl.h>
#include <gdk/gdkx.h>
#include <glib-unix.h>
#include <gtk/gtk.h>
#include <gtk/gtkx.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "platform/gtk/GioDesktop.h"
#include "platform/gtk/GtkDialogs.h"
#include "platform/gtk/GtkToolkit.h"
#include "platform/webkit/WebKitView.h"
#include "support/Logger.h"
#include "vst3/EditorLink.h"
#include "vst3/editorapp/EditorSession.h"

namespace {

using mv7::vst3::LinkVerb;

constexpr int kLinkFd = 3;

std::mutex gWriteLock;

// Whole lines, in order, from any thread. A link that is gone ends the program: nobody is left
// to show the editor to.
void WriteLine(const std::string& line) {
  std::lock_guard<std::mutex> hold(gWriteLock);
  std::size_t done = 0;
  while (done < line.size()) {
    const ssize_t n = ::send(kLinkFd, line.data() + done, line.size() - done, MSG_NOSIGNAL);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd p{kLinkFd, POLLOUT, 0};
      ::poll(&p, 1, -1);
    } else {
      ::_exit(0);
    }
  }
}

void Send(LinkVerb verb, const std::vector<std::string>& fields) {
  WriteLine(mv7::vst3::EncodeLine(verb, fields));
}

void LogToModule(const char* message) { Send(LinkVerb::kLog, {message}); }

// GTK's and GLib's own warnings (dconf without a session bus, X errors) go to the module's log
// with the program's other lines, never to the host's terminal. What the default writer would
// drop (debug and info unless asked for) is dropped; fatal levels still end the program.
GLogWriterOutput LogFromGlib(GLogLevelFlags level, const GLogField* fields, gsize count, gpointer) {
  const char* domain = nullptr;
  const char* message = nullptr;
  for (gsize i = 0; i < count; ++i) {
    if (std::strcmp(fields[i].key, "GLIB_DOMAIN") == 0) domain = static_cast<const char*>(fields[i].value);
    if (std::strcmp(fields[i].key, "MESSAGE") == 0) message = static_cast<const char*>(fields[i].value);
  }
  if (g_log_writer_default_would_drop(level, domain)) return G_LOG_WRITER_HANDLED;
  const char* kind = (level & G_LOG_LEVEL_ERROR)      ? "error"
                     : (level & G_LOG_LEVEL_CRITICAL) ? "critical"
                     : (level & G_LOG_LEVEL_WARNING)  ? "warning"
                                                      : "message";
  Logger::Instance().Log("EditorProgram: %s %s: %s", domain ? domain : "GLib", kind, message ? message : "");
  return G_LOG_WRITER_HANDLED;
}

bool ParseLong(std::string_view text, long& out) {
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  return ec == std::errc() && end == text.data() + text.size();
}

int ToolkitScale() {
  GdkDisplay* display = gdk_display_get_default();
  GdkMonitor* monitor = display ? gdk_display_get_primary_monitor(display) : nullptr;
  if (!monitor && display) monitor = gdk_display_get_monitor(display, 0);
  return monitor ? std::max(1, gdk_monitor_get_scale_factor(monitor)) : 1;
}

bool WindowSize(unsigned long xid, int& width, int& height) {
  GdkDisplay* display = gdk_display_get_default();
  if (!display || !GDK_IS_X11_DISPLAY(display)) return false;
  Window root = 0;
  int px = 0, py = 0;
  unsigned int w = 0, h = 0, border = 0, depth = 0;
  gdk_x11_display_error_trap_push(display);
  const Status ok = XGetGeometry(GDK_DISPLAY_XDISPLAY(display), static_cast<Window>(xid), &root, &px, &py, &w,
                                 &h, &border, &depth);
  if (gdk_x11_display_error_trap_pop(display) != 0 || !ok) return false;
  width = static_cast<int>(w);
  height = static_cast<int>(h);
  return true;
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

void ResizePlug(GtkWidget* plug, int width, int height) {
  const int scale = ToolkitScale();
  const int w = std::max(1, width / scale);
  const int h = std::max(1, height / scale);
  gtk_window_resize(GTK_WINDOW(plug), w, h);
  if (GdkWindow* window = gtk_widget_get_window(plug)) gdk_window_resize(window, w, h);
}

struct Program {
  GtkWidget* plug = nullptr;
  std::unique_ptr<mv7::vst3::EditorSession> session;
  mv7::vst3::LineBuffer lines;
  bool closing = false;
};

// Asked to close: the view and the plug go, the host's window has no child of ours when the
// module hears "closed".
[[noreturn]] void CloseAndExit(Program& program) {
  program.closing = true;
  program.session.reset();
  if (program.plug) gtk_widget_destroy(program.plug);
  program.plug = nullptr;
  if (GdkDisplay* display = gdk_display_get_default()) gdk_display_sync(display);
  Send(LinkVerb::kClosed, {});
  ::_exit(0);
}

gboolean OnLink(gint fd, GIOCondition, gpointer data) {
  auto& program = *static_cast<Program*>(data);
  char buffer[64 * 1024];
  const ssize_t n = ::read(fd, buffer, sizeof buffer);
  if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR && errno != EWOULDBLOCK)) {
    ::_exit(0);  // the plug-in or the host went
  }
  if (n > 0) program.lines.Append(buffer, static_cast<std::size_t>(n));
  std::string line;
  while (program.lines.Next(line)) {
    std::string reason;
    const auto message = mv7::vst3::ParseLine(line, reason);
    if (!message) {
      Logger::Instance().Log("EditorProgram: refused a line from the plug-in: %s", reason.c_str());
      ::_exit(3);
    }
    // Handle never runs a loop of its own (dialogs answer later): GLib would not call this
    // callback again until it returns, and the link would go unread.
    if (!program.session || !program.session->Handle(*message)) CloseAndExit(program);
  }
  if (program.lines.Overflow()) {
    Logger::Instance().Log("EditorProgram: a line from the plug-in is over %zu bytes",
                           mv7::vst3::kMaxLinkLine);
    ::_exit(3);
  }
  return G_SOURCE_CONTINUE;
}

}  // namespace

int main(int argc, char** argv) {
  struct stat st {};
  if (::fstat(kLinkFd, &st) != 0 || !S_ISSOCK(st.st_mode)) {
    std::fprintf(stderr, "mv7-editor: started by the plug-in only (no link on descriptor %d)\n", kLinkFd);
    return 2;
  }
  // Ours alone: a helper the program starts (the web view's processes, a desktop handler) must
  // not hold the link open, or the module would not see the program end.
  ::fcntl(kLinkFd, F_SETFD, FD_CLOEXEC);
  Logger::SetSink(LogToModule);
  g_log_set_writer_func(LogFromGlib, nullptr, nullptr);
  long xid = 0, width = 0, height = 0;
  double scale = 0.0;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string_view key = argv[i], value = argv[i + 1];
    bool ok = true;
    if (key == "--xid") {
      ok = ParseLong(value, xid) && xid > 0;
    } else if (key == "--width") {
      ok = ParseLong(value, width);
    } else if (key == "--height") {
      ok = ParseLong(value, height);
    } else if (key == "--scale") {
      const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), scale);
      ok = ec == std::errc() && end == value.data() + value.size();
    } else {
      ok = false;
    }
    if (!ok) {
      Logger::Instance().Log("EditorProgram: bad argument %s %s", argv[i], argv[i + 1]);
      return 2;
    }
  }
  if (xid <= 0) {
    Logger::Instance().Log("EditorProgram: no --xid given");
    return 2;
  }
  std::string reason;
  if (!mv7::platform::StartGtk(reason, mv7::platform::GtkBackend::kX11Only)) {
    Logger::Instance().Log("EditorProgram: GTK did not start: %s", reason.c_str());
    return 1;
  }
  int hostWidth = 0, hostHeight = 0;
  if (!WindowSize(static_cast<unsigned long>(xid), hostWidth, hostHeight)) {
    Logger::Instance().Log("EditorProgram: no window 0x%lx on the display", xid);
    return 1;
  }

  Program program;
  program.plug = gtk_plug_new(static_cast<Window>(xid));
  if (!program.plug) {
    Logger::Instance().Log("EditorProgram: no plug in 0x%lx", xid);
    return 1;
  }
  // The page's background from the first frame: the X window's own (shown before GTK draws)
  // and GTK's, under the web view's (EditorSession gives it the same colour).
  gtk_widget_realize(program.plug);
  if (GdkWindow* window = gtk_widget_get_window(program.plug)) {
    const GdkRGBA background{((mv7::vst3::kPageBackground >> 16) & 0xff) / 255.0,
                             ((mv7::vst3::kPageBackground >> 8) & 0xff) / 255.0,
                             (mv7::vst3::kPageBackground & 0xff) / 255.0, 1.0};
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    gdk_window_set_background_rgba(window, &background);
    G_GNUC_END_IGNORE_DEPRECATIONS
  }
  // The theme's window background never shows: the plug paints the page's own under its child.
  gtk_widget_set_app_paintable(program.plug, TRUE);
  g_signal_connect(program.plug, "draw", G_CALLBACK(+[](GtkWidget*, cairo_t* cr, gpointer) -> gboolean {
                     cairo_set_source_rgb(cr, ((mv7::vst3::kPageBackground >> 16) & 0xff) / 255.0,
                                          ((mv7::vst3::kPageBackground >> 8) & 0xff) / 255.0,
                                          (mv7::vst3::kPageBackground & 0xff) / 255.0);
                     cairo_paint(cr);
                     return FALSE;
                   }),
                   nullptr);
  gtk_widget_set_can_focus(program.plug, TRUE);
  GtkGesture* press = gtk_gesture_multi_press_new(program.plug);
  gtk_gesture_single_set_button(GTK_GESTURE_SINGLE(press), 0);
  gtk_event_controller_set_propagation_phase(GTK_EVENT_CONTROLLER(press), GTK_PHASE_CAPTURE);
  g_signal_connect(press, "pressed", G_CALLBACK(FocusOnPress), program.plug);
  if (width > 0 && height > 0) ResizePlug(program.plug, static_cast<int>(width), static_cast<int>(height));
  gtk_widget_show(program.plug);
  if (GdkWindow* window = gtk_widget_get_window(program.plug)) gdk_window_show(window);
  // The host destroyed its window (or the plug went some other way): nothing left to show.
  g_signal_connect(program.plug, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer data) {
                     if (!static_cast<Program*>(data)->closing) {
                       Logger::Instance().Log("EditorProgram: the host's window went; ending");
                       ::_exit(0);
                     }
                   }),
                   &program);

  mv7::platform::WebKitViewFactory webViews;
  mv7::platform::GioDesktop desktop;
  mv7::platform::GtkDialogs dialogs;
  dialogs.SetParent(GTK_WINDOW(program.plug));
  // The link is read all the while a chooser is open: the module ends a program that stops
  // reading.
  dialogs.SetChoosersAnswerLater(true);
  mv7::vst3::EditorSession::Services services;
  services.webViews = &webViews;
  services.desktop = &desktop;
  services.dialogs = &dialogs;
  services.plug = program.plug;
  services.resize = [&program](int w, int h) {
    if (program.plug) ResizePlug(program.plug, w, h);
  };
  program.session = std::make_unique<mv7::vst3::EditorSession>(services, Send);

  ::fcntl(kLinkFd, F_SETFL, ::fcntl(kLinkFd, F_GETFL) | O_NONBLOCK);
  g_unix_fd_add(kLinkFd, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR), OnLink, &program);
  Logger::Instance().Log("EditorProgram: embedded in 0x%lx (%dx%d, content scale %g)", xid, hostWidth,
                         hostHeight, scale);
  Send(LinkVerb::kReady, {mv7::vst3::IntField(ToolkitScale()), mv7::vst3::IntField(hostWidth),
                          mv7::vst3::IntField(hostHeight)});
  mv7::platform::RunGtkLoop();
  return 0;
}
