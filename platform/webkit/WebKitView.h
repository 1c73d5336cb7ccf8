// The real WebView: a WebKitGTK 4.1 view placed in a GTK container (the standalone window's
// editor area; a GtkBin is filled whole, a GtkFixed takes the bounds divided by its scale).
//
// - One WebKitWebContext of our own per process, never a host's default: its data and cache
//   live in $XDG_DATA_HOME and $XDG_CACHE_HOME (else ~/.local/share, ~/.cache) under
//   Morva-7/webview.
// - The page's address (kPageOrigin) is a URI scheme of ours, registered secure: LoadFile serves
//   the file's folder there through PageFiles.h (nothing outside it), and LoadHtmlText uses it
//   as the base address. An HTML file LoadFile shows is handed to WebKit whole, under its
//   address: the scheme serves in 8 KB pieces, which a large inline script pays for dearly.
// - Page messages travel through the script message handler "callback"; a document-start script
//   defines window.chrome.webview.postMessage over it. A message reaches the client only while
//   the view shows a document of kPageOrigin.
// - Every navigation, in any frame, asks the client; new windows are never opened (the client
//   hears of them); a response the view cannot show is a download, which the client may refuse.
// - Scripts run with webkit_web_view_evaluate_javascript; a capture of the editor area gets the
//   view's own snapshot (GtkSnapshots.h).
// Threads: the GTK thread only. Tests: tests/platform/webkit/WebKitView_test.cpp.
#pragma once

#include <memory>

#include "platform/WebView.h"

namespace mv7::platform {

class WebKitViewFactory final : public WebViewFactory {
 public:
  // `parent` is a GtkContainer*. Needs a started GTK.
  std::unique_ptr<WebView> Create(WindowHandle parent, const WebViewOptions& options,
                                  WebViewClient& client) override;
  // The GTK scale factor of the widget `window`; 1 for null.
  float WindowDpiScale(WindowHandle window) override;
};

}  // namespace mv7::platform
