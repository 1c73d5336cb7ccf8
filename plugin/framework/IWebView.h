// iplug::IWebView: the editor's web view, over the platform's WebView seam. It creates the view
// in a parent window (asynchronously), adds the scripts every page needs before its own, runs
// scripts once the view is ready (and drops them before), places the view in physical pixels
// from logical coordinates, and turns the view's reports into its own operations, which the
// web-view editor delegate implements.
//
// Rules it keeps whatever the page does:
// - navigation, in any frame, only to the page's own address (platform::kPageOrigin);
// - a new window is never opened: http and https links go to the desktop's browser (Desktop
//   seam), anything else is refused;
// - page messages are handled one at a time: a message that arrives while one is being handled
//   (a modal dialog runs the toolkit's loop inside a handler) waits and runs after it, in order.
// User-interface thread only. Tests: tests/plugin/framework/WebViewEditorDelegate_test.cpp,
// tests/plugin/framework/PageMessages_test.cpp.
#pragma once

#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "platform/Desktop.h"
#include "platform/WebView.h"

namespace iplug {

class IWebView : private mv7::platform::WebViewClient {
 public:
  using ScriptResult = mv7::platform::WebView::ScriptResult;

  // `factory` may be null: then no view is ever made and every script is dropped.
  explicit IWebView(mv7::platform::WebViewFactory* factory, bool opaque = true);
  virtual ~IWebView();
  IWebView(const IWebView&) = delete;
  IWebView& operator=(const IWebView&) = delete;

  // Where links leaving the page go (null: nowhere; they are refused and logged).
  void SetDesktop(mv7::platform::Desktop* desktop) { mDesktop = desktop; }
  mv7::platform::Desktop* DesktopService() const { return mDesktop; }

  // Starts making the view in `parent` (closing a previous one) and returns the parent at once.
  mv7::platform::WindowHandle CreateView(mv7::platform::WindowHandle parent);
  // Closes and releases the view; nothing when there is none.
  void CloseView();
  // Runs a script in the page without waiting; dropped while the view is not ready or a page
  // it was asked for is still loading and has not spoken yet.
  void RunScript(const std::string& script, ScriptResult onResult = {});
  void LoadFile(const std::string& path);
  void LoadHtmlText(const std::string& html);
  // Logical pixels; stored, and applied to the view now or once it exists.
  void SetViewBounds(float x, float y, float width, float height, float zoom);
  // Device pixels per logical pixel of `window`; 1 when unknown, 0 or not a number.
  float GetWindowDpiScale(mv7::platform::WindowHandle window) const;

  bool ViewReady() const { return mReady; }
  const mv7::platform::PixelRect& ViewBounds() const { return mBounds; }
  mv7::platform::WindowHandle ViewParent() const { return mParent; }

  // --- The view's operations, in slot order ---
  // The view can run scripts.
  virtual void OnViewReady() {}
  // A navigation completed successfully.
  virtual void OnWebContentLoaded() {}
  // One message posted by the page, as JSON text. Ignored here.
  virtual void OnMessageFromPage(const std::string& json) {}
  // True only for the page's own address.
  virtual bool AllowNavigation(const std::string& url);
  // No download is ever permitted.
  virtual bool AllowDownload(const std::string& mimeType) { return false; }
  // Where a permitted download would go: the suggested name in the temporary folder.
  virtual void DownloadPath(const std::string& suggestedName, std::filesystem::path& path);
  virtual void OnDownloadCompleted(const std::string& path) {}
  virtual void OnDownloadFailed(const std::string& path) {}
  // Also the seam's own progress report.
  void OnDownloadProgress(std::uint64_t received, std::uint64_t total) override {}

 protected:
  mv7::platform::WebViewFactory* WebViewFactory() const { return mFactory; }

 private:
  // The seam's reports.
  void OnViewCreated() override;
  void OnNavigationCompleted(bool success) override;
  void OnPageMessage(const std::string& json) override;
  bool OnNavigationRequested(const std::string& url) override;
  bool OnDownloadRequested(const std::string& mimeType) override;
  std::filesystem::path DownloadDestination(const std::string& suggestedName) override;
  void OnDownloadFinished(const std::filesystem::path& file, bool ok) override;
  void OnNewWindowRequested(const std::string& url) override;
  void Deliver(const std::string& json);

  mv7::platform::WebViewFactory* mFactory;
  mv7::platform::Desktop* mDesktop = nullptr;
  bool mOpaque;
  bool mDeveloperTools = false;
  std::unique_ptr<mv7::platform::WebView> mView;
  bool mReady = false;
  bool mLoading = false;  // a page was asked for: neither loaded nor heard from yet
  mv7::platform::WindowHandle mParent = nullptr;
  mv7::platform::PixelRect mBounds;
  double mZoom = 1.0;
  bool mInMessage = false;
  std::deque<std::string> mWaitingMessages;
  int mRefusedLinks = 0;
};

}  // namespace iplug
