#include "plugin/framework/IWebView.h"

#include <cmath>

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

int CeilToInt(float v) { return static_cast<int>(std::ceil(v)); }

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
  mView.reset();
}

void IWebView::RunScript(const std::string& script, ScriptResult onResult) {
  if (mView && mReady) mView->RunScript(script, std::move(onResult));
}

void IWebView::LoadFile(const std::string& path) {
  if (mView && mReady) mView->LoadFile(path);
}

void IWebView::LoadHtmlText(const std::string& html) {
  if (mView && mReady) mView->LoadHtmlText(html);
}

void IWebView::SetViewBounds(float x, float y, float width, float height, float zoom) {
  const float s = mFactory ? mFactory->WindowDpiScale(mParent) : 1.0f;
  // One extra pixel right and below keeps the view covering the parent's edge after rounding.
  mBounds = {CeilToInt(x * s), CeilToInt(y * s), CeilToInt((x + width) * s) + 1,
             CeilToInt((y + height) * s) + 1};
  mZoom = zoom;
  if (mView) mView->SetBounds(mBounds, mZoom);
}

void IWebView::OnViewCreated() {
  if (!mView) return;
  mReady = true;
  mView->SetBounds(mBounds, mZoom);
  OnViewReady();
}

void IWebView::OnNavigationCompleted(bool success) {
  if (success) OnWebContentLoaded();
}

void IWebView::OnPageMessage(const std::string& json) { OnMessageFromPage(json); }

bool IWebView::OnNavigationRequested(const std::string& url) { return AllowNavigation(url); }

bool IWebView::OnDownloadRequested(const std::string& mimeType) { return AllowDownload(mimeType); }

}  // namespace iplug
