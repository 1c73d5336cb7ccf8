// The editor program's side of the link (vst3/EditorLink.h), over the platform's seams only, so
// its rules are tested without a display: the module's requests become calls on the web view,
// the desktop and the dialogs; the web view's reports and the answers become lines back.
// - The program keeps the page's rules itself: navigation only to the page's own address, no
//   download; links asking for a new window go back to the plug-in, which decides.
// - Only http, https and file addresses go to the desktop (the plug-in sends no others); any
//   other is refused and logged.
// - A file chooser's answer goes back when the user closes it, and a message box closes itself:
//   neither waits inside Handle, so the program reads its link all the while.
// Main thread of the program. Tests: tests/vst3/editorapp/EditorSession_test.cpp.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/Desktop.h"
#include "platform/Dialogs.h"
#include "platform/WebView.h"
#include "vst3/EditorLink.h"

namespace mv7::vst3 {

class EditorSession final : private platform::WebViewClient {
 public:
  using Sender = std::function<void(LinkVerb, const std::vector<std::string>&)>;
  struct Services {
    platform::WebViewFactory* webViews = nullptr;
    platform::Desktop* desktop = nullptr;
    platform::Dialogs* dialogs = nullptr;
    platform::WindowHandle plug = nullptr;              // the embedded window, the view's parent
    std::function<void(int width, int height)> resize;  // device pixels
  };

  EditorSession(Services services, Sender send);
  ~EditorSession();
  // One message from the module; false once it asks the program to close.
  bool Handle(const LinkMessage& message);
  bool HasView() const { return mView != nullptr; }

 private:
  void OnViewCreated() override;
  void OnNavigationCompleted(bool success) override;
  void OnPageMessage(const std::string& json) override;
  bool OnNavigationRequested(const std::string& url) override;
  bool OnDownloadRequested(const std::string&) override { return false; }
  std::filesystem::path DownloadDestination(const std::string&) override { return {}; }
  void OnDownloadProgress(std::uint64_t, std::uint64_t) override {}
  void OnDownloadFinished(const std::filesystem::path&, bool) override {}
  void OnNewWindowRequested(const std::string& url) override;

  void FileDialog(const LinkMessage& m);

  Services mServices;
  Sender mSend;
  std::unique_ptr<platform::WebView> mView;
  std::shared_ptr<bool> mAlive = std::make_shared<bool>(true);  // for answers that come later
};

}  // namespace mv7::vst3
