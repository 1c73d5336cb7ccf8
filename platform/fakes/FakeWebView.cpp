#include "platform/fakes/FakeWebView.h"

#include <utility>

namespace mv7::platform {

FakeWebView::FakeWebView(WindowHandle parent, WebViewOptions options, WebViewClient& client)
    : mParent(parent), mOptions(std::move(options)), mClient(client) {}

FakeWebView::~FakeWebView() { *mAlive = false; }

void FakeWebView::AddDocumentStartScript(const std::string& script) { mStartScripts.push_back(script); }

void FakeWebView::RunScript(const std::string& script, ScriptResult onResult) {
  if (!mReady) {
    ++mLostScripts;
    return;
  }
  mScripts.push_back(script);
  if (onResult) mPendingResults.push_back(std::move(onResult));
}

void FakeWebView::LoadFile(const std::filesystem::path& file) { mLoadedFile = file; }
void FakeWebView::LoadHtmlText(const std::string& html) { mLoadedHtml = html; }

void FakeWebView::SetBounds(const PixelRect& rect, double zoom) {
  mBounds = rect;
  mZoom = zoom;
}

void FakeWebView::CompleteCreation() {
  mReady = true;
  mClient.OnViewCreated();
}

void FakeWebView::CompleteNavigation(bool success) { mClient.OnNavigationCompleted(success); }

void FakeWebView::PostFromPage(const std::string& json) { mClient.OnPageMessage(json); }

bool FakeWebView::RequestNavigation(const std::string& url) { return mClient.OnNavigationRequested(url); }

bool FakeWebView::RequestDownload(const std::string& mimeType) {
  return mClient.OnDownloadRequested(mimeType);
}

std::vector<std::string> FakeWebView::TakeScripts() {
  std::vector<std::string> out;
  out.swap(mScripts);
  return out;
}

void FakeWebView::AnswerScripts(const std::string& json) {
  auto pending = std::move(mPendingResults);
  mPendingResults.clear();
  for (auto& cb : pending) cb(json);
}

std::unique_ptr<WebView> FakeWebViewFactory::Create(WindowHandle parent, const WebViewOptions& options,
                                                    WebViewClient& client) {
  if (mUnavailable) return nullptr;
  auto view = std::make_unique<FakeWebView>(parent, options, client);
  mLast = view.get();
  mLastAlive = view->mAlive;
  ++mCreated;
  return view;
}

FakeWebView* FakeWebViewFactory::Current() const {
  return (mLast && mLastAlive && *mLastAlive) ? mLast : nullptr;
}

}  // namespace mv7::platform
