// GioDesktop: the real Desktop. Addresses go to GIO's default handler for their scheme (the
// user's browser for http and https), never through a shell, so no address can become a
// command. The clipboard is GTK's CLIPBOARD selection, read asynchronously (a blocking read
// would run a nested loop inside a page message). Keys become GDK key events for the editor's
// top-level window, posted through the loop, with the modifier state kept from the modifier
// keys' own events; only the window's accelerators and mnemonics see them, so a key never
// travels back into the page it came from. An editor embedded in a plug-in host's window sends
// the key to the host's top-level X window instead (best effort: a host may ignore sent events).
// Variables this process set in its own environment for itself only (KeepFromLaunchedPrograms)
// are removed from the environment of what the desktop launches for it.
// User-interface thread. Tests: tests/platform/webkit/WebKitView_test.cpp,
// tests/platform/gtk/GioDesktop_test.cpp.
#pragma once

#include <gio/gio.h>

#include "platform/Desktop.h"

namespace mv7::platform {

// `name` stays out of the programs the desktop launches for this process. Before any thread starts.
void KeepFromLaunchedPrograms(const char* name);
// A launch context without those variables; the caller unrefs it.
GAppLaunchContext* MakeLaunchContext();

class GioDesktop final : public Desktop {
 public:
  bool OpenUri(const std::string& uri) override;
  bool SetClipboardText(const std::string& text) override;
  void ReadClipboardText(ClipboardTextReady done) override;
  bool PostKey(WindowHandle editorParent, const ForwardedKey& key) override;

  // The GDK key value of a virtual key (0 for none), for tests.
  static unsigned KeyvalOfVirtualKey(int virtualKey);

 private:
  unsigned mModifiers = 0;  // GdkModifierType of the forwarded modifier keys held down
};

}  // namespace mv7::platform
