// A WebView for tests. It records every script it is asked to run, the documents it is asked to
// load and its bounds; the test plays the page and the engine: CompleteCreation (the view is
// ready), CompleteNavigation (a page has loaded), PostFromPage (the page posts a message).
// Scripts sent before CompleteCreation are counted as lost, as a real engine would lose them.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/WebView.h"

namespace mv7::platform {

class FakeWebView final : public WebView {
 public:
  FakeWebView(WindowHandle parent, WebViewOptions options, WebViewClient& client);
  ~FakeWebView() override;

  void AddDocumentStartScript(const std::string& script) override;
  void RunScript(const std::string& script, ScriptResult onResult) override;
  void LoadFile(const std::filesystem::path& file) override;
  void LoadHtmlText(const std::string& html) override;
  void SetBounds(const PixelRect& rect, double zoom) override;

  // Engine side.
  void CompleteCreation();                            // -> OnViewCreated
  void CompleteNavigation(bool success = true);       // -> OnNavigationCompleted
  void PostFromPage(const std::string& json);         // -> OnPageMessage
  bool RequestNavigation(const std::string& url);     // -> OnNavigationRequested
  bool RequestDownload(const std::string& mimeType);  // -> OnDownloadRequested

  bool Ready() const { return mReady; }
  WindowHandle Parent() const { return mParent; }
  const WebViewOptions& Options() const { return mOptions; }
  const std::vector<std::string>& Scripts() const { return mScripts; }  // run, in order
  std::vector<std::string> TakeScripts();                               // returns them and forgets them
  int LostScripts() const { return mLostScripts; }
  const std::vector<std::string>& DocumentStartScripts() const { return mStartScripts; }
  const std::filesystem::path& LoadedFile() const { return mLoadedFile; }
  const std::string& LoadedHtml() const { return mLoadedHtml; }
  const PixelRect& Bounds() const { return mBounds; }
  double Zoom() const { return mZoom; }
  // Gives `json` to the result callbacks of the scripts run so far that asked for one.
  void AnswerScripts(const std::string& json);

 private:
  WindowHandle mParent;
  WebViewOptions mOptions;
  WebViewClient& mClient;
  bool mReady = false;
  std::vector<std::string> mScripts;
  std::vector<ScriptResult> mPendingResults;
  int mLostScripts = 0;
  std::vector<std::string> mStartScripts;
  std::filesystem::path mLoadedFile;
  std::string mLoadedHtml;
  PixelRect mBounds;
  double mZoom = 1.0;
  std::shared_ptr<bool> mAlive = std::make_shared<bool>(true);
  friend class FakeWebViewFactory;
};

class FakeWebViewFactory final : public WebViewFactory {
 public:
  std::unique_ptr<WebView> Create(WindowHandle parent, const WebViewOptions& options,
                                  WebViewClient& client) override;
  float WindowDpiScale(WindowHandle window) override { return mDpiScale; }

  // The most recently created view while it is alive, else null.
  FakeWebView* Current() const;
  int CreatedCount() const { return mCreated; }
  void SetDpiScale(float scale) { mDpiScale = scale; }
  // While set, Create returns null, as on a machine without a browser engine.
  void SetUnavailable(bool unavailable) { mUnavailable = unavailable; }

 private:
  FakeWebView* mLast = nullptr;
  std::shared_ptr<bool> mLastAlive;
  int mCreated = 0;
  float mDpiScale = 1.0f;
  bool mUnavailable = false;
};

}  // namespace mv7::platform
