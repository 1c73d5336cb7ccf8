/*
 * Holds the loop's process-wide state: whether a callback failed, whether a termination signal
 * came, and numbered closers for modal dialogs. RunGtkLoop runs gtk_main unless a signal already
 * came. GuardedCall and the signal handlers both end the loop through QuitGtkLoop, which runs
 * every registered closer, newest token first, and then quits the running gtk_main.
 */
#include "platform/gtk/GtkToolkit.h"

#include <clocale>
#include <cstdlib>
#include <exception>
#include <map>

#include <glib-unix.h>
#include <gtk/gtk.h>

#include "support/Logger.h"

namespace mv7::platform {

namespace {
bool gLoopFailed = false;
bool gTerminating = false;
int gLoopDepth = 0;
// Tokens start at 1 and only grow, so no two registrations share one.
int gNextCloser = 1;
std::map<int, std::function<void()>>& Closers() {
  static std::map<int, std::function<void()>> closers;
  return closers;
}
}  // namespace

int RegisterModalCloser(std::function<void()> close) {
  const int token = gNextCloser++;
  Closers()[token] = std::move(close);
  return token;
}

void UnregisterModalCloser(int token) { Closers().erase(token); }

bool StartGtk(std::string& reason, GtkBackend backend) {
  const bool x11Only = backend == GtkBackend::kX11Only;
  if (x11Only) {
    // GDK_BACKEND outranks the allowed list, and the program's helpers read it too.
    g_setenv("GDK_BACKEND", "x11", TRUE);
    gdk_set_allowed_backends("x11");
  }
  if (!gtk_init_check(nullptr, nullptr)) {
    const char* display = std::getenv("DISPLAY");
    const char* wayland = x11Only ? nullptr : std::getenv("WAYLAND_DISPLAY");
    // With X11 only, WAYLAND_DISPLAY is not read, so an empty DISPLAY is the reason given.
    if (x11Only && !(display && *display)) {
      reason = "no X display is named (DISPLAY)";
    } else if (display && *display) {
      reason = std::string("cannot open display ") + display;
    } else if (wayland && *wayland) {
      reason = std::string("cannot open Wayland display ") + wayland;
    } else {
      reason = "neither DISPLAY nor WAYLAND_DISPLAY is set";
    }
    // Reset on this path too, so a caller that goes on without a display still writes numbers in
    // the C form.
    std::setlocale(LC_NUMERIC, "C");
    return false;
  }
  std::setlocale(LC_NUMERIC, "C");
  return true;
}

bool RunGtkLoop() {
  gLoopFailed = false;
  // gLoopFailed was cleared first, so a loop skipped by an early signal reports success.
  if (gTerminating) return true;  // closed before the loop could start
  ++gLoopDepth;
  gtk_main();
  --gLoopDepth;
  return !gLoopFailed;
}

void QuitGtkLoop() {
  // Innermost dialog first; each closer unregisters itself once its dialog has ended.
  auto closers = Closers();
  for (auto it = closers.rbegin(); it != closers.rend(); ++it) it->second();
  // Quits only when a gtk_main is running, and then only the innermost one.
  if (gtk_main_level() > 0) gtk_main_quit();
}

void GuardedCall(const char* where, const std::function<void()>& fn) {
  try {
    fn();
  } catch (const std::exception& e) {
    Logger::Instance().Log("%s: exception in the loop: %s", where, e.what());
    gLoopFailed = true;
    QuitGtkLoop();
  } catch (...) {
    Logger::Instance().Log("%s: unknown exception in the loop", where);
    gLoopFailed = true;
    QuitGtkLoop();
  }
}

void QuitGtkLoopOnTerminationSignals() {
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
    g_unix_signal_add(
        sig,
        [](gpointer data) -> gboolean {
          Logger::Instance().Log("Main: signal %d, closing", GPOINTER_TO_INT(data));
          gTerminating = true;
          QuitGtkLoop();
          // The source stays installed, so a second signal again runs the closers and quits
          // whatever loop runs then.
          return G_SOURCE_CONTINUE;
        },
        GINT_TO_POINTER(sig));
  }
}

bool TerminationRequested() { return gTerminating; }

}  // namespace mv7::platform
