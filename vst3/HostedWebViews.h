// The editor's web views as the plug-in wrapper hands them to the plug-in object: the editor
// library's views, kept to their thread and to the instance lock.
// - Calls from the GTK thread go straight to the view; calls from any other thread (the idle
//   tick sending values to the page) are posted to the GTK thread and run there in order, or
//   not at all once the view is gone.
// - What the view reports (page messages, loads, its creation) reaches the plug-in object while
//   the instance lock is held, as every host call does.
// Tests: tests/vst3/view (the view in the test host under Xvfb).
#pragma once

#include <functional>
#include <memory>
#include <mutex>

#include "platform/WebView.h"
#include "vst3/EditorLibrary.h"

namespace mv7::vst3 {

class HostedWebViews final : public platform::WebViewFactory {
 public:
  // `extraZoom` gives the zoom the page needs beyond the toolkit's own scale (a host's content
  // scale factor over GTK's), read each time the view is placed.
  // No view is made until the library is set.
  HostedWebViews(std::shared_ptr<std::recursive_mutex> lock, std::function<double()> extraZoom);
  void SetLibrary(const EditorLibrary* library) { mLibrary = library; }

  // GTK thread. Null before the library is set.
  std::unique_ptr<platform::WebView> Create(platform::WindowHandle parent,
                                            const platform::WebViewOptions& options,
                                            platform::WebViewClient& client) override;
  // The toolkit's scale (on the GTK thread; 1 elsewhere).
  float WindowDpiScale(platform::WindowHandle window) override;
  // Calls posted to the GTK thread and not yet run, in the whole module: they run module code,
  // so the last view waits for them before the host may unload the module.
  static int PendingPosts();

 private:
  const EditorLibrary* mLibrary = nullptr;
  std::shared_ptr<std::recursive_mutex> mLock;
  std::function<double()> mExtraZoom;
};

}  // namespace mv7::vst3
