#include "vst3/RemoteEditor.h"

#include <charconv>
#include <climits>
#include <utility>

#include "support/Logger.h"

namespace mv7::vst3 {
namespace {

std::string Num(double value) {
  char buf[64];
  const auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, 6);
  return std::string(buf, r.ptr);
}

std::string Int(long value) { return std::to_string(value); }

}  // namespace

// The view in the program: every call becomes a line; gone with its owner's connection.
class RemoteEditor::View final : public platform::WebView {
 public:
  explicit View(RemoteEditor& owner) : mOwner(owner) {}
  ~View() override {
    if (mOwner.mView != this) return;
    mOwner.Send(LinkVerb::kViewClose);
    mOwner.mView = nullptr;
    mOwner.mClient = nullptr;
    mOwner.mResults.clear();
  }
  void AddDocumentStartScript(const std::string& script) override { Send(LinkVerb::kStartScript, {script}); }
  void RunScript(const std::string& script, ScriptResult onResult) override {
    int id = 0;
    if (onResult && Live()) {
      id = mOwner.mNextId++;
      mOwner.mResults.emplace(id, std::move(onResult));
    }
    Send(LinkVerb::kScript, {Int(id), script});
  }
  void LoadFile(const std::filesystem::path& file) override { Send(LinkVerb::kLoadFile, {file.string()}); }
  void LoadHtmlText(const std::string& html) override { Send(LinkVerb::kLoadHtml, {html}); }
  void SetBounds(const platform::PixelRect& r, double zoom) override {
    const double extra = mOwner.mExtraZoom ? mOwner.mExtraZoom() : 1.0;
    Send(LinkVerb::kBounds, {Int(r.left), Int(r.top), Int(r.right), Int(r.bottom), Num(zoom * extra)});
  }

 private:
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
  mToolkitScale = toolkitScale > 0.0f ? toolkitScale : 1.0f;
}

void RemoteEditor::Disconnect() {
  mProcess = nullptr;
  mView = nullptr;  // a view object still held by the plug-in stays silent
  mClient = nullptr;
  mResults.clear();
  auto reads = std::move(mReads);
  mReads.clear();
  for (auto& [id, done] : reads) done(false, {});
}

void RemoteEditor::Send(LinkVerb verb, const std::vector<std::string>& fields) {
  if (mProcess) mProcess->Send(verb, fields);
}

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
    default:
      Logger::Instance().Log("RemoteEditor: \"%s\" from the editor program ignored", VerbName(m.verb));
      return;
  }
}

std::unique_ptr<platform::WebView> RemoteEditor::Create(platform::WindowHandle,
                                                        const platform::WebViewOptions& options,
                                                        platform::WebViewClient& client) {
  if (!mProcess) return nullptr;
  auto view = std::make_unique<View>(*this);
  if (mView) Send(LinkVerb::kViewClose);  // one view in the program at a time
  mView = view.get();
  mClient = &client;
  mResults.clear();
  Send(LinkVerb::kViewCreate,
       {Int(options.opaque ? 1 : 0), Int(options.developerTools ? 1 : 0), options.userDataFolder.string()});
  return view;
}

bool RemoteEditor::OpenUri(const std::string& uri) {
  if (!mProcess) return false;
  Send(LinkVerb::kOpenUri, {uri});
  return true;  // the program logs what no handler took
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
  Send(LinkVerb::kClipRead, {Int(id)});
}

bool RemoteEditor::PostKey(platform::WindowHandle editorParent, const platform::ForwardedKey& key) {
  if (!mProcess || !editorParent) return false;
  Send(LinkVerb::kKey,
       {Int(key.virtualKey), Int(key.down), Int(key.repeat), Int(key.extended), Int(key.systemKey)});
  return true;
}

void RemoteEditor::ShowMessage(std::string_view caption, std::string_view text, platform::MessageIcon icon) {
  if (mProcess) {
    Send(LinkVerb::kMessageBox, {Int(static_cast<int>(icon)), std::string(caption), std::string(text)});
    return;
  }
  Logger::Instance().Log("Dialogs: %s: %s (no editor to show it in)", std::string(caption).c_str(),
                         std::string(text).c_str());
}

bool RemoteEditor::RunPreferences(platform::PreferencesForm&) {
  Logger::Instance().Log("Dialogs: no Preferences dialog in a plug-in");
  return false;
}

bool RemoteEditor::ShowFileDialog(const platform::FileDialogRequest& request, std::filesystem::path& chosen) {
  if (!mProcess) {
    Logger::Instance().Log("Dialogs: file chooser \"%s\" cancelled: no editor to show it in",
                           request.title.c_str());
    return false;
  }
  const int id = mNextId++;
  std::vector<std::string> fields{Int(id),
                                  Int(static_cast<int>(request.kind)),
                                  request.defaultExtension,
                                  request.initialFolder.string(),
                                  request.fileName,
                                  request.title};
  for (const platform::FileFilter& filter : request.filters) {
    std::string patterns;
    for (const std::string& p : filter.patterns) patterns += (patterns.empty() ? "" : ";") + p;
    fields.push_back(filter.name);
    fields.push_back(patterns);
  }
  Send(LinkVerb::kFileDialog, fields);
  // The user takes their time: the wait ends with the answer or with the program.
  EditorProcess* process = mProcess;
  while (mProcess == process) {
    LinkMessage answer;
    if (!process->WaitFor(LinkVerb::kFileChosen, INT_MAX / 2, answer,
                          [this](const LinkMessage& m) { Handle(m); })) {
      if (!process->Alive()) break;
      continue;
    }
    if (answer.Int(0) != id) continue;
    if (answer.Int(1) == 0) return false;
    chosen = answer.fields[2];
    return true;
  }
  Logger::Instance().Log("Dialogs: file chooser \"%s\" cancelled: the editor closed", request.title.c_str());
  return false;
}

}  // namespace mv7::vst3
