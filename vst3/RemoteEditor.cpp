/*
 * Stands in for the web view, desktop and dialog services by turning each call into a message to
 * the editor program and routing the program's replies back. Create registers one View as current
 * together with its client. The View turns script, load and bounds calls into messages, and checks
 * that it is still current before sending. Calls that expect an answer take an id from the shared
 * counter mNextId and park their callback in a map until Handle finds the matching reply.
 * Disconnect empties every map and fails each waiting callback.
 */
#include "vst3/RemoteEditor.h"

#include <utility>

#include "support/Logger.h"

namespace mv7::vst3 {

namespace {
// Scripts that start with this prefix and want no result are tagged with a key, so the program
// link can tell repeated updates of one control apart.
constexpr std::string_view kControlValueCall = "SCVFD(";  // WebViewEditorDelegate's control value
}  // namespace

// The view in the program: every call becomes a line; gone with its owner's connection.
class RemoteEditor::View final : public platform::WebView {
 public:
  // Holds only a reference: the owner outlives nothing here, and a View that is no longer current
  // just stops sending.
  explicit View(RemoteEditor& owner) : mOwner(owner) {}
  ~View() override {
    // A replaced or disconnected view must not close or clear the state of the view that now owns
    // the connection.
    if (mOwner.mView != this) return;
    mOwner.Send(LinkVerb::kViewClose);
    mOwner.mView = nullptr;
    mOwner.mClient = nullptr;
    mOwner.mResults.clear();
  }
  void AddDocumentStartScript(const std::string& script) override { Send(LinkVerb::kStartScript, {script}); }
  void RunScript(const std::string& script, ScriptResult onResult) override {
    // Id 0 tells the program that no result is wanted.
    int id = 0;
    // A callback given while the view is not live is dropped and never called.
    if (onResult && Live()) {
      id = mOwner.mNextId++;
      mOwner.mResults.emplace(id, std::move(onResult));
    }
    // A control's shown value (a meter's level, a wheel) matters only as its latest.
    std::string_view latestOnly;
    if (id == 0 && script.rfind(kControlValueCall, 0) == 0)
      latestOnly = std::string_view(script).substr(0, script.find(','));
    if (!Live()) return;
    // Built in place: a list's initializer would copy a long script (a schema, a patch
    // listing) twice more on the host's thread.
    std::vector<std::string> fields;
    fields.reserve(2);
    fields.push_back(IntField(id));
    fields.push_back(script);
    mOwner.mProcess->Send(LinkVerb::kScript, fields, latestOnly);
  }
  void LoadFile(const std::filesystem::path& file) override { Send(LinkVerb::kLoadFile, {file.string()}); }
  void LoadHtmlText(const std::string& html) override { Send(LinkVerb::kLoadHtml, {html}); }
  void SetBounds(const platform::PixelRect& r, double zoom) override {
    // The page zoom is the host's zoom times the extra factor, e.g. 1.5 × 1.25 sends 1.875.
    // Without a provider the factor is 1.
    const double extra = mOwner.mExtraZoom ? mOwner.mExtraZoom() : 1.0;
    Send(LinkVerb::kBounds, {IntField(r.left), IntField(r.top), IntField(r.right), IntField(r.bottom),
                             NumberField(zoom * extra)});
  }

 private:
  // Live only while this object is the registered view and a program is connected.
  bool Live() const { return mOwner.mView == this && mOwner.mProcess; }
  void Send(LinkVerb verb, const std::vector<std::string>& fields) {
    if (Live()) mOwner.Send(verb, fields);
  }
  RemoteEditor& mOwner;
};

RemoteEditor::RemoteEditor(std::function<double()> extraZoom) : mExtraZoom(std::move(extraZoom)) {}

RemoteEditor::~RemoteEditor() { Disconnect(); }

void RemoteEditor::Connect(EditorProcess& process, float toolkitScale) {
  mProcess = &process;
  // A zero or negative scale falls back to 1.
  mToolkitScale = toolkitScale > 0.0f ? toolkitScale : 1.0f;
}

void RemoteEditor::Disconnect() {
  mProcess = nullptr;
  mView = nullptr;  // a view object still held by the plug-in stays silent
  mClient = nullptr;
  mResults.clear();
  // Each map is moved out and then cleared before any callback runs. A callback that calls back
  // in, for example ReadClipboardText, then finds the editor disconnected and is answered at once
  // instead of being queued.
  auto reads = std::move(mReads);
  mReads.clear();
  auto opens = std::move(mOpens);
  mOpens.clear();
  auto choosers = std::move(mChoosers);
  mChoosers.clear();
  for (auto& [id, done] : choosers) {
    Logger::Instance().Log("Dialogs: a file chooser cancelled: the editor closed");
    done(false, {});
  }
  for (auto& [id, done] : reads) done(false, {});
  for (auto& [id, done] : opens) done(false);
}

void RemoteEditor::Send(LinkVerb verb, const std::vector<std::string>& fields) {
  if (mProcess) mProcess->Send(verb, fields);
}

// Replies for ids no longer waiting, such as results cleared when a view was replaced, are
// ignored.
void RemoteEditor::Handle(const LinkMessage& m) {
  switch (m.verb) {
    case LinkVerb::kLog:
      Logger::Instance().Log("%s", m.fields[0].c_str());
      return;
    case LinkVerb::kViewCreated:
      if (mClient) mClient->OnViewCreated();
      return;
    case LinkVerb::kLoaded:
      if (mClient) mClient->OnNavigationCompleted(m.Int(0) != 0);
      return;
    case LinkVerb::kPage:
      if (mClient) mClient->OnPageMessage(m.fields[0]);
      return;
    case LinkVerb::kNewWindow:
      if (mClient) mClient->OnNewWindowRequested(m.fields[0]);
      return;
    case LinkVerb::kResult:
      if (auto it = mResults.find(static_cast<int>(m.Int(0))); it != mResults.end()) {
        // The callback is taken out and erased before it runs, so it may start a new request
        // without touching a map entry that is being removed.
        auto done = std::move(it->second);
        mResults.erase(it);
        done(m.fields[1]);
      }
      return;
    case LinkVerb::kClipText:
      if (auto it = mReads.find(static_cast<int>(m.Int(0))); it != mReads.end()) {
        auto done = std::move(it->second);
        mReads.erase(it);
        done(m.Int(1) != 0, m.fields[2]);
      }
      return;
    case LinkVerb::kFileChosen:
      if (auto it = mChoosers.find(static_cast<int>(m.Int(0))); it != mChoosers.end()) {
        auto done = std::move(it->second);
        mChoosers.erase(it);
        // A file counts as chosen only if the program reports success and sends a non-empty path.
        const bool chosen = m.Int(1) != 0 && !m.fields[2].empty();
        done(chosen, chosen ? std::filesystem::path(m.fields[2]) : std::filesystem::path());
      }
      return;
    case LinkVerb::kUriOpened:
      if (auto it = mOpens.find(static_cast<int>(m.Int(0))); it != mOpens.end()) {
        auto done = std::move(it->second);
        mOpens.erase(it);
        done(m.Int(1) != 0);
      }
      return;
    default:
      Logger::Instance().Log("RemoteEditor: \"%s\" from the editor program ignored", VerbName(m.verb));
      return;
  }
}

std::unique_ptr<platform::WebView> RemoteEditor::Create(platform::WindowHandle,
                                                        const platform::WebViewOptions& options,
                                                        platform::WebViewClient& client) {
  // Returns null while no program is connected.
  if (!mProcess) return nullptr;
  // Any previous View stays with its holder but stops being current, so its destructor and its
  // calls do nothing.
  auto view = std::make_unique<View>(*this);
  if (mView) Send(LinkVerb::kViewClose);  // one view in the program at a time
  mView = view.get();
  mClient = &client;
  // Pending script results belonged to the previous view.
  mResults.clear();
  Send(LinkVerb::kViewCreate, {IntField(options.opaque ? 1 : 0), IntField(options.developerTools ? 1 : 0),
                               options.userDataFolder.string()});
  return view;
}

bool RemoteEditor::OpenUri(const std::string& uri) {
  if (!mProcess) return false;
  // Id 0 asks for no reply, unlike OpenUriThen.
  Send(LinkVerb::kOpenUri, {IntField(0), uri});
  return true;  // the program logs what no handler took
}

void RemoteEditor::OpenUriThen(const std::string& uri, OpenUriDone done) {
  if (!mProcess) {
    done(false);
    return;
  }
  // Ids come from one counter shared by results, reads, opens and choosers, so no two waiting
  // requests in any map share an id.
  const int id = mNextId++;
  mOpens.emplace(id, std::move(done));
  Send(LinkVerb::kOpenUri, {IntField(id), uri});
}

bool RemoteEditor::SetClipboardText(const std::string& text) {
  if (!mProcess) return false;
  Send(LinkVerb::kClipSet, {text});
  return true;
}

void RemoteEditor::ReadClipboardText(ClipboardTextReady done) {
  if (!mProcess) {
    done(false, {});
    return;
  }
  const int id = mNextId++;
  mReads.emplace(id, std::move(done));
  Send(LinkVerb::kClipRead, {IntField(id)});
}

bool RemoteEditor::PostKey(platform::WindowHandle editorParent, const platform::ForwardedKey& key) {
  // The parent handle is only checked for null. It is not sent.
  if (!mProcess || !editorParent) return false;
  Send(LinkVerb::kKey, {IntField(key.virtualKey), IntField(key.down), IntField(key.repeat),
                        IntField(key.extended), IntField(key.systemKey)});
  return true;
}

void RemoteEditor::ShowMessage(std::string_view caption, std::string_view text, platform::MessageIcon icon) {
  if (mProcess) {
    Send(LinkVerb::kMessageBox, {IntField(static_cast<int>(icon)), std::string(caption), std::string(text)});
    return;
  }
  Logger::Instance().Log("Dialogs: %s: %s (no editor to show it in)", std::string(caption).c_str(),
                         std::string(text).c_str());
}

bool RemoteEditor::RunPreferences(platform::PreferencesForm&) {
  Logger::Instance().Log("Dialogs: no Preferences dialog in a plug-in");
  return false;
}

bool RemoteEditor::ShowFileDialog(const platform::FileDialogRequest& request, std::filesystem::path&) {
  Logger::Instance().Log("Dialogs: file chooser \"%s\" cancelled: %s", request.title.c_str(),
                         mProcess ? "a plug-in never waits for one" : "no editor to show it in");
  return false;
}

void RemoteEditor::ChooseFile(const platform::FileDialogRequest& request, FileChosen done) {
  if (!mProcess) {
    Logger::Instance().Log("Dialogs: file chooser \"%s\" cancelled: no editor to show it in",
                           request.title.c_str());
    done(false, {});
    return;
  }
  const int id = mNextId++;
  // Fields: id, kind, default extension, folder, file name and title, then a name and pattern pair
  // for each filter.
  std::vector<std::string> fields{IntField(id),
                                  IntField(static_cast<int>(request.kind)),
                                  request.defaultExtension,
                                  request.initialFolder.string(),
                                  request.fileName,
                                  request.title};
  for (const platform::FileFilter& filter : request.filters) {
    std::string patterns;
    // Patterns are joined with ';', e.g. {"*.wav", "*.aif"} becomes "*.wav;*.aif".
    for (const std::string& p : filter.patterns) patterns += (patterns.empty() ? "" : ";") + p;
    fields.push_back(filter.name);
    fields.push_back(patterns);
  }
  mChoosers.emplace(id, std::move(done));
  Send(LinkVerb::kFileDialog, fields);
}

}  // namespace mv7::vst3
