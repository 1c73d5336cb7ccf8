// Starting GTK for the standalone program and running its loop.
//
// StartGtk uses gtk_init_check (gtk_init would end the process without a display) and, since GTK
// sets the process locale from the environment, puts LC_NUMERIC back to "C": numbers the program
// writes (scripts, JSON, INI, logs) never follow the user's decimal separator.
//
// Callbacks from GTK run inside C code, which no exception may cross: every callback of this
// folder goes through GuardedCall, which logs an escaping exception and ends the loop as failed.
// Tests: tests/platform/gtk.
#pragma once

#include <functional>
#include <string>

namespace mv7::platform {

// Which of GDK's backends may open the display: the one GTK picks for the session (Wayland
// first when WAYLAND_DISPLAY is set), or X11 alone, for a program that embeds in another's X11
// window (XWayland serves it in a Wayland session) whatever GDK_BACKEND the session names.
enum class GtkBackend { kSession, kX11Only };
// False with a reason when no display can be opened.
bool StartGtk(std::string& reason, GtkBackend backend = GtkBackend::kSession);
// Runs the GTK main loop until QuitGtkLoop; false when it ended because a callback threw.
bool RunGtkLoop();
// Also ends every modal dialog that is up (as Cancel), so the program can close.
void QuitGtkLoop();
// A modal dialog's way to be ended by QuitGtkLoop; the token undoes the registration.
int RegisterModalCloser(std::function<void()> close);
void UnregisterModalCloser(int token);
// Runs `fn`; an exception is logged under `where` and ends the loop as failed.
void GuardedCall(const char* where, const std::function<void()>& fn);
// Makes SIGTERM, SIGINT and SIGHUP end the loop as a normal close would (so the program shuts its
// devices and writes its files instead of dying). A signal that arrives before the main loop runs
// (taken by a dialog's own loop during the start) is kept: the main loop then does not start.
void QuitGtkLoopOnTerminationSignals();
// Whether a termination signal came: no dialog opens any more.
bool TerminationRequested();

}  // namespace mv7::platform
