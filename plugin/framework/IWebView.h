// iplug::IWebView: the editor's web view, over the platform's WebView seam. It creates the view
// in a parent window (asynchronously), adds the scripts every page needs before its own, runs
// scripts once the view is ready (and drops them before), places the view in physical pixels
// from logical coordinates, and turns the view's reports into its own operations, which the
// web-view editor delegate implements. User-interface thread only.
// Tests: tests/plugin/framework/WebViewEditorDelegate_test.cpp.
#pragma once

#include <functional>
#include <memory>
#include <string>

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

  // Starts making the view in `parent` (closing a previous one) and returns the parent at once.
  mv7::platform::WindowHandle CreateView(mv7::platform::WindowHandle parent);
  // Closes and releases the view; nothing when there is none.
  void CloseView();
  // Runs a script in the page without waiting; dropped while the view is not ready.
  void RunScript(const std::string& script, ScriptResult onResult = {});
  void LoadFile(const std::string& path);
  void LoadHtmlText(const std::string& html);
  // Logical pixels; stored, and applied to the view now or once it exists.
  void SetViewBounds(float x, float y, float width, float height, float zoom);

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
  virtual bool AllowNavigation(const std::string& url) { return true; }
  // No download is ever permitted.
  virtual bool AllowDownload(const std::string& mimeType) { return false; }

 protected:
  mv7::platform::WebViewFactory* WebViewFactory() const { return mFactory; }

 private:
  // The seam's reports.
  void OnViewCreated() override;
  void OnNavigationCompleted(bool success) override;
  void OnPageMessage(const std::string& json) override;
  bool OnNavigationRequested(const std::string& url) override;
  bool OnDownloadRequested(const std::string& mimeType) override;

  mv7::platform::WebViewFactory* mFactory;
  bool mOpaque;
  bool mDeveloperTools = false;
  std::unique_ptr<mv7::platform::WebView> mView;
  bool mReady = false;
  mv7::platform::WindowHandle mParent = nullptr;
  mv7::platform::PixelRect mBounds;
  double mZoom = 1.0;
};

}  // namespace iplug
