// The desktop seam: hands an address to the user's own applications (a web link to the
// browser, a document to its viewer), carries text to and from the system clipboard, and posts
// key events to the window around the editor. Real implementation: platform/gtk (GioDesktop,
// through GIO's default handlers, never a shell, so no address can become a command; GTK's
// clipboard and key events); fake for tests: DesktopFake, which records. User-interface thread.
// Tests: tests/platform.
#pragma once

#include <functional>
#include <string>

#include "platform/WebView.h"

namespace mv7::platform {

// One key event for the window around the editor, in the common virtual-key numbering (letters
// 65-90, digits 48-57, F1-F24 112-135, sided modifiers 160-165; editor/KeyForward.h).
struct ForwardedKey {
  int virtualKey = 0;
  bool down = true;        // a press; false: a release
  bool repeat = false;     // an auto-repeated press
  bool extended = false;   // a key of the extended block (arrows, Insert, Delete, right Ctrl/Alt...)
  bool systemKey = false;  // a plain Alt or F10 (menu keys)
};

class Desktop {
 public:
  // Called with the clipboard's text (empty when it holds none); `ok` is false when no text
  // could be read.
  using ClipboardTextReady = std::function<void(bool ok, const std::string& text)>;

  using OpenUriDone = std::function<void(bool opened)>;

  virtual ~Desktop() = default;
  // Opens `uri` with the desktop's handler for its scheme; false when none took it.
  virtual bool OpenUri(const std::string& uri) = 0;
  // The same for a caller that must know the result where it is known only later (the editor
  // program of a plug-in): `done` runs exactly once, on this thread, possibly later.
  virtual void OpenUriThen(const std::string& uri, OpenUriDone done) { done(OpenUri(uri)); }

  // Puts UTF-8 text on the clipboard; false when the clipboard did not take it.
  virtual bool SetClipboardText(const std::string& text) { return false; }
  // Reads the clipboard's text without blocking: `done` runs exactly once, on this thread,
  // possibly later (never inside the call when the clipboard belongs to another program).
  virtual void ReadClipboardText(ClipboardTextReady done) { done(false, {}); }
  // Posts `key` to the top-level window that holds `editorParent`, through the loop (it is
  // handled after the current work); false when there is no such window.
  virtual bool PostKey(WindowHandle editorParent, const ForwardedKey& key) { return false; }
};

}  // namespace mv7::platform
