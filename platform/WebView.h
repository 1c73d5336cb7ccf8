// The web view seam: one browser view that fills an editor area of a parent window, runs
// scripts in its page and hands the page's messages back. The editor side (iplug::IWebView)
// is the only client. Real implementation: platform/webkit (WebKitGTK); fake for tests:
// fakes/FakeWebView, which records what it is asked to do and lets a test play the page.
// Tests: tests/plugin/framework (the client over the fake), tests/platform/webkit (the real one).
//
// The page is served from its own address, kPageOrigin: LoadFile serves the file's folder there
// (and nothing outside it), and LoadHtmlText uses it as the base address. Every navigation, in
// any frame, asks the client first; a page message reaches the client only while the view shows
// a document of kPageOrigin.
//
// Creation is asynchronous, as in every real browser engine: Create returns at once and the
// view reports OnViewCreated when it can run scripts. Every client call arrives on the
// user-interface thread; no client call is made from inside Create.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace mv7::platform {

// Where the page lives: a scheme of the view's own (secure, never on a network) and a host name
// reserved for examples, so the address can never reach a real server.
inline constexpr const char* kPageScheme = "morva7";
inline constexpr const char* kPageOrigin = "morva7://morva7.example/";

// A native window (an X11 window id or a toolkit widget); opaque to the system's own code.
using WindowHandle = void*;

struct PixelRect {
  int left = 0, top = 0, right = 0, bottom = 0;
  friend bool operator==(const PixelRect&, const PixelRect&) = default;
};

struct WebViewOptions {
  bool opaque = true;                   // paints an opaque background
  std::uint32_t background = 0xFFFFFF;  // that background (0xRRGGBB), shown until the page paints
  bool developerTools = false;          // developer tools and the default context menus
  std::filesystem::path userDataFolder;
};

// What a view reports to its owner.
class WebViewClient {
 public:
  virtual void OnViewCreated() = 0;  // scripts can run from now on
  virtual void OnNavigationCompleted(bool success) = 0;
  virtual void OnPageMessage(const std::string& json) = 0;            // one posted message, as JSON
  virtual bool OnNavigationRequested(const std::string& url) = 0;     // false cancels it
  virtual bool OnDownloadRequested(const std::string& mimeType) = 0;  // false cancels it
  // A permitted download: where its file goes, its progress, and its end (ok false: failed).
  virtual std::filesystem::path DownloadDestination(const std::string& suggestedName) = 0;
  virtual void OnDownloadProgress(std::uint64_t received, std::uint64_t total) = 0;
  virtual void OnDownloadFinished(const std::filesystem::path& file, bool ok) = 0;
  // A link or script asks for a new window; the view never opens one itself.
  virtual void OnNewWindowRequested(const std::string& url) = 0;

 protected:
  ~WebViewClient() = default;
};

class WebView {
 public:
  using ScriptResult = std::function<void(const std::string& json)>;

  // Destroying the view closes it; no client call follows.
  virtual ~WebView() = default;

  // Added before the page's own scripts in every document loaded after this call.
  virtual void AddDocumentStartScript(const std::string& script) = 0;
  // Runs `script` in the current page without waiting; `onResult` (may be empty) gets the
  // result later. Scripts sent before OnViewCreated are lost.
  virtual void RunScript(const std::string& script, ScriptResult onResult) = 0;
  // Serves the file's folder at kPageOrigin and shows the file.
  virtual void LoadFile(const std::filesystem::path& file) = 0;
  // Shows `html` with kPageOrigin as its address.
  virtual void LoadHtmlText(const std::string& html) = 0;
  // Physical pixels inside the parent; `zoom` scales the page.
  virtual void SetBounds(const PixelRect& rect, double zoom) = 0;
};

class WebViewFactory {
 public:
  virtual ~WebViewFactory() = default;
  // User-interface thread. Starts creating a view in `parent`; the view talks to `client`,
  // which must outlive it. Returns null when no view can be made (no engine installed).
  virtual std::unique_ptr<WebView> Create(WindowHandle parent, const WebViewOptions& options,
                                          WebViewClient& client) = 0;
  // Device pixels per logical pixel of `window`; 1 when unknown.
  virtual float WindowDpiScale(WindowHandle window) = 0;
};

}  // namespace mv7::platform
