#include "platform/webkit/WebKitView.h"

#include <webkit2/webkit2.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "platform/PageFiles.h"
#include "platform/gtk/GtkSnapshots.h"
#include "platform/gtk/GtkToolkit.h"
#include "platform/webkit/RenderingPolicy.h"
#include "support/FileIo.h"
#include "support/Logger.h"
#include "support/StartupClock.h"

namespace fs = std::filesystem;

namespace mv7::platform {

namespace {

constexpr const char* kMessageHandler = "callback";
constexpr int kMaxLoggedRefusals = 100;

// Lets the page's own bridge post through WebKit's handler as it would elsewhere.
constexpr const char* kShimScript =
    "(function(){var h=window.webkit&&window.webkit.messageHandlers&&window.webkit.messageHandlers.callback;"
    "if(!h)return;window.chrome=window.chrome||{};window.chrome.webview=window.chrome.webview||{};"
    "window.chrome.webview.postMessage=function(m){h.postMessage(m);};})();";

// Resolves once the document's load event has passed, one task later.
constexpr const char* kAfterLoadEvent =
    "await new Promise(function(done){function later(){setTimeout(done,0);}"
    "if(document.readyState==='complete')later();else addEventListener('load',later,{once:true});});"
    "return true;";

fs::path XdgFolder(const char* variable, const char* homeRelative) {
  const char* value = std::getenv(variable);
  if (value && value[0] == '/') return value;
  const char* home = std::getenv("HOME");
  if (home && home[0] == '/') return fs::path(home) / homeRelative;
  return fs::temp_directory_path();
}

class WebKitView;

// The views alive, for the handlers of the one shared context.
std::map<WebKitWebView*, WebKitView*>& Views() {
  static std::map<WebKitWebView*, WebKitView*> views;
  return views;
}

class WebKitView final : public WebView {
 public:
  WebKitView(GtkContainer* parent, const WebViewOptions& options, WebViewClient& client);
  ~WebKitView() override;

  void AddDocumentStartScript(const std::string& script) override;
  void RunScript(const std::string& script, ScriptResult onResult) override;
  void LoadFile(const fs::path& file) override;
  void LoadHtmlText(const std::string& html) override;
  void SetBounds(const PixelRect& rect, double zoom) override;

  static void ServeRequest(WebKitURISchemeRequest* request, gpointer);
  static void OnDownloadStarted(WebKitWebContext*, WebKitDownload* download, gpointer);

 private:
  bool ShowsPage() const {
    const char* uri = webkit_web_view_get_uri(mView);
    return uri && std::string(uri).rfind(kPageOrigin, 0) == 0;
  }
  void Refused(const char* what, const std::string& detail) {
    if (++mRefusals <= kMaxLoggedRefusals) Logger::Instance().Log("WebView: %s %.200s", what, detail.c_str());
  }
  cairo_surface_t* Snapshot();

  static void OnScriptMessage(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer self);
  static gboolean OnDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision,
                                 WebKitPolicyDecisionType type, gpointer self);
  static void OnLoadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer self);
  static gboolean OnLoadFailed(WebKitWebView*, WebKitLoadEvent, gchar*, GError*, gpointer self);
  // Script-opened windows may come here without a new-window decision first.
  static GtkWidget* OnCreate(WebKitWebView*, WebKitNavigationAction* action, gpointer self) {
    auto* view = static_cast<WebKitView*>(self);
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    const std::string url = uri ? uri : "";
    GuardedCall("WebView", [view, &url] { view->mClient.OnNewWindowRequested(url); });
    return nullptr;
  }
  static gboolean OnContextMenu(WebKitWebView*, WebKitContextMenu*, GdkEvent*, WebKitHitTestResult*,
                                gpointer) {
    return TRUE;
  }

  GtkContainer* mParent;
  WebViewClient& mClient;
  WebKitUserContentManager* mContent = nullptr;
  WebKitWebView* mView = nullptr;
  GdkRGBA mBackground{1, 1, 1, 1};  // the opaque background, for the window before the first frame
  fs::path mRoot;                   // the folder the page's address serves
  bool mLoadFailed = false;
  bool mCreatedReported = false;
  bool mLoadRequested = false;  // a page was asked for
  bool mLoadDone = false;       // and a load has finished since
  int mRefusals = 0;
  std::shared_ptr<bool> mAlive = std::make_shared<bool>(true);
  std::vector<std::weak_ptr<ScriptResult>> mScriptResults;  // scripts WebKit has not answered
};

WebKitWebContext* SharedContext() {
  static WebKitWebContext* context = [] {
    const fs::path data = XdgFolder("XDG_DATA_HOME", ".local/share") / "Morva-7" / "webview";
    const fs::path cache = XdgFolder("XDG_CACHE_HOME", ".cache") / "Morva-7" / "webview";
    WebKitWebsiteDataManager* manager = webkit_website_data_manager_new(
        "base-data-directory", data.c_str(), "base-cache-directory", cache.c_str(), nullptr);
    WebKitWebContext* ctx = webkit_web_context_new_with_website_data_manager(manager);
    g_object_unref(manager);
    webkit_web_context_set_cache_model(ctx, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
    webkit_web_context_register_uri_scheme(ctx, kPageScheme, WebKitView::ServeRequest, nullptr, nullptr);
    webkit_security_manager_register_uri_scheme_as_secure(webkit_web_context_get_security_manager(ctx),
                                                          kPageScheme);
    g_signal_connect(ctx, "download-started", G_CALLBACK(WebKitView::OnDownloadStarted), nullptr);
    return ctx;
  }();
  return context;
}

WebKitView::WebKitView(GtkContainer* parent, const WebViewOptions& options, WebViewClient& client)
    : mParent(parent), mClient(client) {
  mContent = webkit_user_content_manager_new();
  g_signal_connect(mContent, "script-message-received::callback", G_CALLBACK(OnScriptMessage), this);
  webkit_user_content_manager_register_script_message_handler(mContent, kMessageHandler);
  AddDocumentStartScript(kShimScript);

  mView = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", SharedContext(),
                                       "user-content-manager", mContent, nullptr));
  g_object_ref_sink(mView);
  WebKitSettings* settings = webkit_web_view_get_settings(mView);
  webkit_settings_set_enable_javascript(settings, TRUE);
  // Let window.open reach the new-window decision (which never opens one) instead of being
  // dropped silently: a web link the page opens goes to the desktop's browser.
  webkit_settings_set_javascript_can_open_windows_automatically(settings, TRUE);
  webkit_settings_set_enable_developer_extras(settings, options.developerTools);
  webkit_settings_set_allow_file_access_from_file_urls(settings, FALSE);
  webkit_settings_set_allow_universal_access_from_file_urls(settings, FALSE);
  static const RenderingChoice rendering = [] {
    const RenderingChoice& choice = ProcessWebViewRendering();
    Logger::Instance().Log(
        "WebView: %s (%s)",
        choice.rendering == WebViewRendering::kComposited ? "composited" : "drawn without compositing",
        choice.reason.c_str());
    return choice;
  }();
  webkit_settings_set_hardware_acceleration_policy(settings,
                                                   rendering.rendering == WebViewRendering::kComposited
                                                       ? WEBKIT_HARDWARE_ACCELERATION_POLICY_ON_DEMAND
                                                       : WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  if (!options.opaque) {
    const GdkRGBA clear{0, 0, 0, 0};
    webkit_web_view_set_background_color(mView, &clear);
  } else {
    const GdkRGBA colour{((options.background >> 16) & 0xff) / 255.0,
                         ((options.background >> 8) & 0xff) / 255.0, (options.background & 0xff) / 255.0,
                         1.0};
    webkit_web_view_set_background_color(mView, &colour);
    // And its window's own, shown before the page's first frame.
    mBackground = colour;
    g_signal_connect(mView, "realize", G_CALLBACK(+[](GtkWidget* widget, gpointer self) {
                       G_GNUC_BEGIN_IGNORE_DEPRECATIONS
                       if (GdkWindow* window = gtk_widget_get_window(widget))
                         gdk_window_set_background_rgba(window, &static_cast<WebKitView*>(self)->mBackground);
                       G_GNUC_END_IGNORE_DEPRECATIONS
                     }),
                     this);
  }
  g_signal_connect(mView, "decide-policy", G_CALLBACK(OnDecidePolicy), this);
  g_signal_connect(mView, "load-changed", G_CALLBACK(OnLoadChanged), this);
  g_signal_connect(mView, "load-failed", G_CALLBACK(OnLoadFailed), this);
  g_signal_connect(mView, "create", G_CALLBACK(OnCreate), this);
  if (!options.developerTools) g_signal_connect(mView, "context-menu", G_CALLBACK(OnContextMenu), this);
  Views()[mView] = this;
  SetWidgetSnapshot(GTK_WIDGET(mView), [this] { return Snapshot(); });

  if (mParent) gtk_container_add(mParent, GTK_WIDGET(mView));
  gtk_widget_show(GTK_WIDGET(mView));

  // Ready on the loop's next turn: the client is never called from inside Create.
  std::weak_ptr<bool> alive = mAlive;
  auto* pending = new std::pair<std::weak_ptr<bool>, WebKitView*>(alive, this);
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        auto* p = static_cast<std::pair<std::weak_ptr<bool>, WebKitView*>*>(data);
        if (!p->first.expired()) {
          WebKitView* view = p->second;
          view->mCreatedReported = true;
          GuardedCall("WebView", [view] { view->mClient.OnViewCreated(); });
        }
        return G_SOURCE_REMOVE;
      },
      pending, [](gpointer data) { delete static_cast<std::pair<std::weak_ptr<bool>, WebKitView*>*>(data); });
}

WebKitView::~WebKitView() {
  *mAlive = false;
  for (const std::weak_ptr<ScriptResult>& w : mScriptResults)
    if (const auto slot = w.lock()) *slot = nullptr;
  Views().erase(mView);
  SetWidgetSnapshot(GTK_WIDGET(mView), {});
  g_signal_handlers_disconnect_by_data(mView, this);
  g_signal_handlers_disconnect_by_data(mContent, this);
  webkit_user_content_manager_unregister_script_message_handler(mContent, kMessageHandler);
  webkit_web_view_stop_loading(mView);
  gtk_widget_destroy(GTK_WIDGET(mView));
  g_object_unref(mView);
  g_object_unref(mContent);
}

void WebKitView::AddDocumentStartScript(const std::string& script) {
  WebKitUserScript* s = webkit_user_script_new(script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(mContent, s);
  webkit_user_script_unref(s);
}

void WebKitView::RunScript(const std::string& script, ScriptResult onResult) {
  struct Pending {
    std::weak_ptr<bool> alive;
    std::shared_ptr<ScriptResult> onResult;
  };
  // WebKit may answer after the view is gone, and the callback may be code of a plug-in module
  // the host unloads once its views are gone: the view lets go of it as it goes (~WebKitView).
  auto slot = std::make_shared<ScriptResult>(std::move(onResult));
  std::erase_if(mScriptResults, [](const std::weak_ptr<ScriptResult>& w) { return w.expired(); });
  mScriptResults.push_back(slot);
  auto* pending = new Pending{mAlive, std::move(slot)};
  webkit_web_view_evaluate_javascript(
      mView, script.data(), gssize(script.size()), nullptr, nullptr, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<Pending> p(static_cast<Pending*>(data));
        GError* error = nullptr;
        JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error);
        if (value && *p->onResult && !p->alive.expired()) {
          gchar* json = jsc_value_to_json(value, 0);
          const std::string text = json ? json : "null";
          g_free(json);
          // A copy: the call may close the view, which empties the slot.
          const ScriptResult call = *p->onResult;
          GuardedCall("WebView", [&] { call(text); });
        }
        if (value) g_object_unref(value);
        g_clear_error(&error);
      },
      pending);
}

void WebKitView::LoadFile(const fs::path& file) {
  mRoot = file.parent_path();
  const std::string name = PathToUtf8(file.filename());
  gchar* escaped = g_uri_escape_string(name.c_str(), nullptr, FALSE);
  const std::string uri = std::string(kPageOrigin) + escaped;
  g_free(escaped);
  mLoadRequested = true;
  mLoadDone = false;
  // A page is handed over whole, under its own address (what it names beside it still comes
  // through the scheme): WebKit reads what the scheme serves 8 KB at a time, and its parser copies
  // a large inline script again for every piece, which cost the single-file editor page about
  // 0.3 s of its start. What cannot be read is asked of the scheme, whose failure is reported.
  std::vector<uint8_t> bytes;
  std::string error;
  const auto served = ResolvePageFile(mRoot, uri);
  if (served && PageContentType(*served) == "text/html" && ReadFileBytes(*served, bytes, error)) {
    GBytes* data = g_bytes_new(bytes.data(), bytes.size());
    webkit_web_view_load_bytes(mView, data, "text/html", nullptr, uri.c_str());
    g_bytes_unref(data);
    return;
  }
  webkit_web_view_load_uri(mView, uri.c_str());
}

void WebKitView::LoadHtmlText(const std::string& html) {
  mLoadRequested = true;
  mLoadDone = false;
  webkit_web_view_load_html(mView, html.c_str(), kPageOrigin);
}

void WebKitView::SetBounds(const PixelRect& rect, double zoom) {
  webkit_web_view_set_zoom_level(mView, zoom > 0.0 ? zoom : 1.0);
  if (!mParent || !GTK_IS_FIXED(mParent)) return;  // a bin's one child fills it
  const int scale = std::max(1, gtk_widget_get_scale_factor(GTK_WIDGET(mParent)));
  gtk_fixed_move(GTK_FIXED(mParent), GTK_WIDGET(mView), rect.left / scale, rect.top / scale);
  gtk_widget_set_size_request(GTK_WIDGET(mView), (rect.right - rect.left) / scale,
                              (rect.bottom - rect.top) / scale);
}

void WebKitView::ServeRequest(WebKitURISchemeRequest* request, gpointer) {
  const auto it = Views().find(webkit_uri_scheme_request_get_web_view(request));
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  const auto file = it == Views().end() ? std::nullopt : ResolvePageFile(it->second->mRoot, uri ? uri : "");
  std::vector<uint8_t> bytes;
  std::string error;
  if (!file || !ReadFileBytes(*file, bytes, error)) {
    if (it != Views().end()) it->second->Refused("not served:", uri ? uri : "");
    GError* e = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not found");
    webkit_uri_scheme_request_finish_error(request, e);
    g_error_free(e);
    return;
  }
  GBytes* data = g_bytes_new(bytes.data(), bytes.size());
  GInputStream* stream = g_memory_input_stream_new_from_bytes(data);
  webkit_uri_scheme_request_finish(request, stream, gint64(bytes.size()), PageContentType(*file).c_str());
  g_object_unref(stream);
  g_bytes_unref(data);
}

void WebKitView::OnDownloadStarted(WebKitWebContext*, WebKitDownload* download, gpointer) {
  const auto it = Views().find(webkit_download_get_web_view(download));
  if (it == Views().end()) {
    webkit_download_cancel(download);  // no view of ours asked for it
    return;
  }
  WebKitView* view = it->second;
  WebKitURIResponse* response = webkit_download_get_response(download);
  const char* mime = response ? webkit_uri_response_get_mime_type(response) : nullptr;
  bool allowed = false;
  GuardedCall("WebView", [&] { allowed = view->mClient.OnDownloadRequested(mime ? mime : ""); });
  if (!allowed) {
    view->Refused("download refused:", mime ? mime : "");
    webkit_download_cancel(download);
    return;
  }
  const fs::path destination = view->mClient.DownloadDestination("download");
  gchar* uri = g_filename_to_uri(destination.c_str(), nullptr, nullptr);
  if (uri) webkit_download_set_destination(download, uri);
  g_free(uri);
}

void WebKitView::OnScriptMessage(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer self) {
  auto* view = static_cast<WebKitView*>(self);
  if (!view->ShowsPage()) {
    const char* uri = webkit_web_view_get_uri(view->mView);
    view->Refused("message from a document that is not the page:", uri ? uri : "(none)");
    return;
  }
  JSCValue* value = webkit_javascript_result_get_js_value(result);
  gchar* json = value ? jsc_value_to_json(value, 0) : nullptr;
  const std::string text = json ? json : "null";
  g_free(json);
  GuardedCall("WebView", [view, &text] { view->mClient.OnPageMessage(text); });
}

gboolean WebKitView::OnDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision,
                                    WebKitPolicyDecisionType type, gpointer self) {
  auto* view = static_cast<WebKitView*>(self);
  switch (type) {
    case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION: {
      WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
          WEBKIT_NAVIGATION_POLICY_DECISION(decision));
      const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
      bool allowed = false;
      GuardedCall("WebView", [&] { allowed = view->mClient.OnNavigationRequested(uri ? uri : ""); });
      if (allowed) {
        webkit_policy_decision_use(decision);
      } else {
        view->Refused("navigation refused:", uri ? uri : "");
        webkit_policy_decision_ignore(decision);
      }
      return TRUE;
    }
    case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION: {
      WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
          WEBKIT_NAVIGATION_POLICY_DECISION(decision));
      const std::string uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
      webkit_policy_decision_ignore(decision);
      GuardedCall("WebView", [&] { view->mClient.OnNewWindowRequested(uri); });
      return TRUE;
    }
    case WEBKIT_POLICY_DECISION_TYPE_RESPONSE: {
      auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
      if (webkit_response_policy_decision_is_mime_type_supported(response)) return FALSE;
      const char* mime =
          webkit_uri_response_get_mime_type(webkit_response_policy_decision_get_response(response));
      bool allowed = false;
      GuardedCall("WebView", [&] { allowed = view->mClient.OnDownloadRequested(mime ? mime : ""); });
      if (allowed) {
        webkit_policy_decision_download(decision);
      } else {
        view->Refused("download refused:", mime ? mime : "");
        webkit_policy_decision_ignore(decision);
      }
      return TRUE;
    }
    default:
      return FALSE;
  }
}

void WebKitView::OnLoadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer self) {
  auto* view = static_cast<WebKitView*>(self);
  // The process's first page: how long the web process took to take it (committed) and load it.
  static int firstLoadSteps = 0;
  if (firstLoadSteps < 3) {
    const int step = event == WEBKIT_LOAD_STARTED     ? 0
                     : event == WEBKIT_LOAD_COMMITTED ? 1
                     : event == WEBKIT_LOAD_FINISHED  ? 2
                                                      : -1;
    constexpr const char* kSteps[] = {"first page load started", "web process took the first page",
                                      "first page loaded"};
    if (step == firstLoadSteps) {
      LogStartupStep(kSteps[step]);
      ++firstLoadSteps;
    }
  }
  if (event == WEBKIT_LOAD_STARTED) view->mLoadFailed = false;
  if (event != WEBKIT_LOAD_FINISHED) return;
  view->mLoadDone = true;
  if (view->mLoadFailed || !view->ShowsPage()) {
    GuardedCall("WebView", [view] { view->mClient.OnNavigationCompleted(false); });
    return;
  }
  // WebKit can report a load finished before the document's module scripts have run, and what
  // the client sends then would find none of the page's receivers: the page counts as loaded
  // once its load event has passed (a script that fails to run cannot hold it back).
  struct Pending {
    std::weak_ptr<bool> alive;
    WebKitView* view;
  };
  webkit_web_view_call_async_javascript_function(
      view->mView, kAfterLoadEvent, -1, nullptr, nullptr, nullptr, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<Pending> p(static_cast<Pending*>(data));
        GError* error = nullptr;
        JSCValue* value =
            webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &error);
        if (value) g_object_unref(value);
        g_clear_error(&error);
        if (p->alive.expired()) return;
        WebKitView* view = p->view;
        if (!view->mLoadDone) return;  // another load began meanwhile; its own end reports
        const bool ok = !view->mLoadFailed && view->ShowsPage();
        GuardedCall("WebView", [view, ok] { view->mClient.OnNavigationCompleted(ok); });
      },
      new Pending{view->mAlive, view});
}

gboolean WebKitView::OnLoadFailed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error, gpointer self) {
  auto* view = static_cast<WebKitView*>(self);
  view->mLoadFailed = true;
  view->Refused("load failed:", std::string(uri ? uri : "") + " (" + (error ? error->message : "") + ")");
  return FALSE;
}

cairo_surface_t* WebKitView::Snapshot() {
  // Under load the capture can come before the view is ready or its page has loaded: wait for
  // both, boundedly (a view that never gets a page is captured as it is).
  const gint64 deadline = g_get_monotonic_time() + 10 * G_USEC_PER_SEC;
  auto settled = [this] {
    return mCreatedReported && (!mLoadRequested || (mLoadDone && !webkit_web_view_is_loading(mView)));
  };
  while (!settled() && g_get_monotonic_time() < deadline)
    g_main_context_iteration(nullptr, FALSE) || (g_usleep(2000), true);
  struct Result {
    cairo_surface_t* surface = nullptr;
    bool done = false;
    ~Result() {
      if (surface) cairo_surface_destroy(surface);  // a snapshot that came too late
    }
  };
  auto result = std::make_shared<Result>();
  auto* keep = new std::shared_ptr<Result>(result);
  webkit_web_view_get_snapshot(
      mView, WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE, nullptr,
      [](GObject* source, GAsyncResult* res, gpointer data) {
        std::unique_ptr<std::shared_ptr<Result>> r(static_cast<std::shared_ptr<Result>*>(data));
        (*r)->surface = webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(source), res, nullptr);
        (*r)->done = true;
      },
      keep);
  while (!result->done && g_get_monotonic_time() < deadline + 3 * G_USEC_PER_SEC)
    g_main_context_iteration(nullptr, FALSE) || (g_usleep(2000), true);
  if (!result->done) Logger::Instance().Log("WebView: no snapshot came");
  cairo_surface_t* surface = result->surface;
  result->surface = nullptr;
  return surface;
}

}  // namespace

std::unique_ptr<WebView> WebKitViewFactory::Create(WindowHandle parent, const WebViewOptions& options,
                                                   WebViewClient& client) {
  GtkContainer* container = parent && GTK_IS_CONTAINER(parent) ? GTK_CONTAINER(parent) : nullptr;
  if (!container)
    Logger::Instance().Log("WebView: the parent is not a GTK container; the view is not placed");
  return std::make_unique<WebKitView>(container, options, client);
}

float WebKitViewFactory::WindowDpiScale(WindowHandle window) {
  if (!window || !GTK_IS_WIDGET(window)) return 1.0f;
  return float(std::max(1, gtk_widget_get_scale_factor(GTK_WIDGET(window))));
}

}  // namespace mv7::platform
