#include "vst3/HostedWebViews.h"

#include <atomic>
#include <string>
#include <utility>

namespace mv7::vst3 {
namespace {

std::atomic<int> gPendingPosts{0};

// The plug-in object's side of a view, reached under the instance lock.
class LockedClient final : public platform::WebViewClient {
 public:
  LockedClient(platform::WebViewClient& client, std::shared_ptr<std::recursive_mutex> lock)
      : mClient(client), mLock(std::move(lock)) {}

  void OnViewCreated() override {
    Locked([&] { mClient.OnViewCreated(); });
  }
  void OnNavigationCompleted(bool success) override {
    Locked([&] { mClient.OnNavigationCompleted(success); });
  }
  void OnPageMessage(const std::string& json) override {
    Locked([&] { mClient.OnPageMessage(json); });
  }
  bool OnNavigationRequested(const std::string& url) override {
    bool allowed = false;
    Locked([&] { allowed = mClient.OnNavigationRequested(url); });
    return allowed;
  }
  bool OnDownloadRequested(const std::string& mimeType) override {
    bool allowed = false;
    Locked([&] { allowed = mClient.OnDownloadRequested(mimeType); });
    return allowed;
  }
  std::filesystem::path DownloadDestination(const std::string& suggestedName) override {
    std::filesystem::path path;
    Locked([&] { path = mClient.DownloadDestination(suggestedName); });
    return path;
  }
  void OnDownloadProgress(std::uint64_t received, std::uint64_t total) override {
    Locked([&] { mClient.OnDownloadProgress(received, total); });
  }
  void OnDownloadFinished(const std::filesystem::path& file, bool ok) override {
    Locked([&] { mClient.OnDownloadFinished(file, ok); });
  }
  void OnNewWindowRequested(const std::string& url) override {
    Locked([&] { mClient.OnNewWindowRequested(url); });
  }

 private:
  template <class Fn>
  void Locked(Fn&& fn) {
    std::lock_guard<std::recursive_mutex> hold(*mLock);
    fn();
  }
  platform::WebViewClient& mClient;
  std::shared_ptr<std::recursive_mutex> mLock;
};

// One view: the library's, used on the GTK thread only.
class HostedView final : public platform::WebView {
 public:
  HostedView(const EditorLibrary& library, std::unique_ptr<LockedClient> client,
             std::function<double()> extraZoom)
      : mLibrary(library), mClient(std::move(client)), mExtraZoom(std::move(extraZoom)) {}
  // GTK thread (the plug-in closes its view in the host's removed or terminate).
  ~HostedView() override {
    mShared->view.reset();
    mShared->alive = false;
  }
  void Attach(std::unique_ptr<platform::WebView> view) { mShared->view = std::move(view); }

  void AddDocumentStartScript(const std::string& script) override {
    OnGtk([script](platform::WebView& v) { v.AddDocumentStartScript(script); });
  }
  void RunScript(const std::string& script, ScriptResult onResult) override {
    OnGtk([script, onResult = std::move(onResult)](platform::WebView& v) { v.RunScript(script, onResult); });
  }
  void LoadFile(const std::filesystem::path& file) override {
    OnGtk([file](platform::WebView& v) { v.LoadFile(file); });
  }
  void LoadHtmlText(const std::string& html) override {
    OnGtk([html](platform::WebView& v) { v.LoadHtmlText(html); });
  }
  void SetBounds(const platform::PixelRect& rect, double zoom) override {
    const double extra = mExtraZoom ? mExtraZoom() : 1.0;
    OnGtk([rect, zoom = zoom * extra](platform::WebView& v) { v.SetBounds(rect, zoom); });
  }

 private:
  struct Shared {
    std::unique_ptr<platform::WebView> view;
    std::atomic<bool> alive{true};
  };
  struct Posted {
    std::shared_ptr<Shared> shared;
    std::function<void(platform::WebView&)> work;
  };

  void OnGtk(std::function<void(platform::WebView&)> work) {
    if (mLibrary.onGtkThread()) {
      if (mShared->view) work(*mShared->view);
      return;
    }
    gPendingPosts.fetch_add(1);
    mLibrary.post(
        [](void* data) {
          std::unique_ptr<Posted> p(static_cast<Posted*>(data));
          if (p->shared->alive && p->shared->view) p->work(*p->shared->view);
          p.reset();
          gPendingPosts.fetch_sub(1);
        },
        new Posted{mShared, std::move(work)});
  }

  const EditorLibrary& mLibrary;
  std::unique_ptr<LockedClient> mClient;  // outlives the library's view (destroyed first)
  std::function<double()> mExtraZoom;
  std::shared_ptr<Shared> mShared = std::make_shared<Shared>();
};

}  // namespace

HostedWebViews::HostedWebViews(std::shared_ptr<std::recursive_mutex> lock, std::function<double()> extraZoom)
    : mLock(std::move(lock)), mExtraZoom(std::move(extraZoom)) {}

std::unique_ptr<platform::WebView> HostedWebViews::Create(platform::WindowHandle parent,
                                                          const platform::WebViewOptions& options,
                                                          platform::WebViewClient& client) {
  if (!mLibrary) return nullptr;
  auto locked = std::make_unique<LockedClient>(client, mLock);
  LockedClient& lockedRef = *locked;
  auto hosted = std::make_unique<HostedView>(*mLibrary, std::move(locked), mExtraZoom);
  std::unique_ptr<platform::WebView> view = mLibrary->webViews()->Create(parent, options, lockedRef);
  if (!view) return nullptr;
  hosted->Attach(std::move(view));
  return hosted;
}

int HostedWebViews::PendingPosts() { return gPendingPosts.load(); }

float HostedWebViews::WindowDpiScale(platform::WindowHandle) {
  return mLibrary && mLibrary->onGtkThread() ? mLibrary->toolkitScale() : 1.0f;
}

}  // namespace mv7::vst3
