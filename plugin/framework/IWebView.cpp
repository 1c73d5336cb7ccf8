#include "plugin/framework/IWebView.h"

#include <cmath>
#include <exception>

#include "support/FileIo.h"
#include "support/Logger.h"

namespace iplug {
namespace {

// Added to every document before its own scripts: the page's way to post a message, and the
// key listeners that forward key presses outside text fields to the native side.
const char* const kDocumentStartScripts[] = {
    "function IPlugSendMsg(m) {window.chrome.webview.postMessage(m)};",
    "document.addEventListener('keydown', function(e) { if(document.activeElement.type != \"text\") { "
    "IPlugSendMsg({'msg': 'SKPFUI', 'keyCode': e.keyCode, 'utf8': e.key, 'S': e.shiftKey, 'C': e.ctrlKey, "
    "'A': e.altKey, 'isUp': false}); }});",
    "document.addEventListener('keyup', function(e) { if(document.activeElement.type != \"text\") { "
    "IPlugSendMsg({'msg': 'SKPFUI', 'keyCode': e.keyCode, 'utf8': e.key, 'S': e.shiftKey, 'C': e.ctrlKey, "
    "'A': e.altKey, 'isUp': true}); }});",
};

constexpr int kMaxLoggedLinks = 100;

int CeilToInt(float v) { return static_cast<int>(std::ceil(v)); }

bool StartsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

}  // namespace

IWebView::IWebView(mv7::platform::WebViewFactory* factory, bool opaque)
    : mFactory(factory), mOpaque(opaque) {}

IWebView::~IWebView() { CloseView(); }

mv7::platform::WindowHandle IWebView::CreateView(mv7::platform::WindowHandle parent) {
  CloseView();
  mParent = parent;
  if (!mFactory) return parent;
  mv7::platform::WebViewOptions options;
  options.opaque = mOpaque;
  options.developerTools = mDeveloperTools;
  mView = mFactory->Create(parent, options, *this);
  if (mView) {
    for (const char* script : kDocumentStartScripts) mView->AddDocumentStartScript(script);
  }
  return parent;
}

void IWebView::CloseView() {
  mReady = false;
  mLoading = false;
  mView.reset();
}

void IWebView::RunScript(const std::string& script, ScriptResult onResult) {
  // While a page loads, a script would run in its half-made document before the page's own
  // scripts define what it calls: it is lost, as while no view is ready, until the load ends or
  // the page's first message shows its scripts running.
  if (mView && mReady && !mLoading) mView->RunScript(script, std::move(onResult));
}

void IWebView::LoadFile(const std::string& path) {
  if (!mView || !mReady) return;
  mLoading = true;
  mView->LoadFile(PathFromUtf8(path));
}

void IWebView::LoadHtmlText(const std::string& html) {
  if (!mView || !mReady) return;
  mLoading = true;
  mView->LoadHtmlText(html);
}

float IWebView::GetWindowDpiScale(mv7::platform::WindowHandle window) const {
  const float s = mFactory ? mFactory->WindowDpiScale(window) : 1.0f;
  // A scale of 0 or NaN would collapse the view or poison every rectangle.
  return std::isfinite(s) && s > 0.0f ? s : 1.0f;
}

void IWebView::SetViewBounds(float x, float y, float width, float height, float zoom) {
  const float s = GetWindowDpiScale(mParent);
  // One extra pixel right and below keeps the view covering the parent's edge after rounding.
  mBounds = {CeilToInt(x * s), CeilToInt(y * s), CeilToInt((x + width) * s) + 1,
             CeilToInt((y + height) * s) + 1};
  mZoom = zoom;
  if (mView) mView->SetBounds(mBounds, mZoom);
}

bool IWebView::AllowNavigation(const std::string& url) { return StartsWith(url, mv7::platform::kPageOrigin); }

void IWebView::DownloadPath(const std::string& suggestedName, std::filesystem::path& path) {
  path = PathFromUtf8(Logger::TempFolder()) / PathFromUtf8(suggestedName).filename();
}

void IWebView::OnViewCreated() {
  if (!mView) return;
  mReady = true;
  mView->SetBounds(mBounds, mZoom);
  OnViewReady();
}

void IWebView::OnNavigationCompleted(bool success) {
  mLoading = false;
  if (success) OnWebContentLoaded();
}

void IWebView::OnPageMessage(const std::string& json) {
  mLoading = false;  // a page that speaks has its scripts running: it can be answered
  if (mInMessage) {
    mWaitingMessages.push_back(json);
    return;
  }
  mInMessage = true;
  Deliver(json);
  while (!mWaitingMessages.empty()) {
    const std::string next = std::move(mWaitingMessages.front());
    mWaitingMessages.pop_front();
    Deliver(next);
  }
  mInMessage = false;
}

void IWebView::Deliver(const std::string& json) {
  // The view calls in from the toolkit's C code: nothing may escape, and no page message may
  // end the program.
  try {
    OnMessageFromPage(json);
  } catch (const std::exception& e) {
    Logger::Instance().Log("IWebView: a page message failed: %s", e.what());
  } catch (...) {
    Logger::Instance().Log("IWebView: a page message failed");
  }
}

bool IWebView::OnNavigationRequested(const std::string& url) { return AllowNavigation(url); }

bool IWebView::OnDownloadRequested(const std::string& mimeType) { return AllowDownload(mimeType); }

std::filesystem::path IWebView::DownloadDestination(const std::string& suggestedName) {
  std::filesystem::path path;
  DownloadPath(suggestedName, path);
  return path;
}

void IWebView::OnDownloadFinished(const std::filesystem::path& file, bool ok) {
  if (ok) {
    OnDownloadCompleted(PathToUtf8(file));
  } else {
    OnDownloadFailed(PathToUtf8(file));
  }
}

void IWebView::OnNewWindowRequested(const std::string& url) {
  const bool web = StartsWith(url, "http://") || StartsWith(url, "https://");
  const bool opened = web && mDesktop && mDesktop->OpenUri(url);
  if (!opened && ++mRefusedLinks <= kMaxLoggedLinks) {
    Logger::Instance().Log("IWebView: a new window for %.200s was %s", url.c_str(),
                           web ? "not opened (no desktop handler took it)" : "refused (not a web address)");
  }
}

}  // namespace iplug
