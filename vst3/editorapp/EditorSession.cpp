#include "vst3/editorapp/EditorSession.h"

#include <utility>

#include "support/Logger.h"

namespace mv7::vst3 {
namespace {

bool StartsWith(const std::string& s, std::string_view prefix) { return s.rfind(prefix, 0) == 0; }

std::vector<std::string> SplitPatterns(const std::string& text) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start <= text.size()) {
    const std::size_t end = text.find(';', start);
    const std::string piece = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (!piece.empty()) out.push_back(piece);
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return out;
}

}  // namespace

EditorSession::EditorSession(Services services, Sender send)
    : mServices(std::move(services)), mSend(std::move(send)) {}

EditorSession::~EditorSession() {
  *mAlive = false;
  mView.reset();
}

bool EditorSession::Handle(const LinkMessage& m) {
  const auto& f = m.fields;
  switch (m.verb) {
    case LinkVerb::kViewCreate: {
      mView.reset();
      platform::WebViewOptions options;
      options.opaque = m.Int(0) != 0;
      options.background = kPageBackground;
      options.developerTools = m.Int(1) != 0;
      options.userDataFolder = f[2];
      if (mServices.webViews) mView = mServices.webViews->Create(mServices.plug, options, *this);
      if (!mView) Logger::Instance().Log("EditorProgram: no web view could be made");
      return true;
    }
    case LinkVerb::kViewClose:
      mView.reset();
      return true;
    case LinkVerb::kStartScript:
      if (mView) mView->AddDocumentStartScript(f[0]);
      return true;
    case LinkVerb::kScript: {
      if (!mView) return true;
      const long id = m.Int(0);
      platform::WebView::ScriptResult done;
      if (id != 0) {
        done = [send = mSend, id, alive = mAlive](const std::string& json) {
          if (*alive) send(LinkVerb::kResult, {IntField(id), json});
        };
      }
      mView->RunScript(f[1], std::move(done));
      return true;
    }
    case LinkVerb::kLoadFile:
      if (mView) mView->LoadFile(f[0]);
      return true;
    case LinkVerb::kLoadHtml:
      if (mView) mView->LoadHtmlText(f[0]);
      return true;
    case LinkVerb::kBounds:
      if (mView) {
        const platform::PixelRect r{static_cast<int>(m.Int(0)), static_cast<int>(m.Int(1)),
                                    static_cast<int>(m.Int(2)), static_cast<int>(m.Int(3))};
        const double zoom = m.Number(4);
        mView->SetBounds(r, zoom > 0.0 ? zoom : 1.0);
      }
      return true;
    case LinkVerb::kSize:
      if (m.Int(0) > 0 && m.Int(1) > 0 && mServices.resize)
        mServices.resize(static_cast<int>(m.Int(0)), static_cast<int>(m.Int(1)));
      return true;
    case LinkVerb::kOpenUri: {
      const std::string& uri = f[1];
      bool opened = false;
      if (!StartsWith(uri, "https://") && !StartsWith(uri, "http://") && !StartsWith(uri, "file:///")) {
        Logger::Instance().Log("EditorProgram: refused to open %.200s (not a web or file address)",
                               uri.c_str());
      } else {
        opened = mServices.desktop && mServices.desktop->OpenUri(uri);
        if (!opened) Logger::Instance().Log("EditorProgram: no application opened %.200s", uri.c_str());
      }
      if (m.Int(0) != 0) mSend(LinkVerb::kUriOpened, {f[0], opened ? "1" : "0"});
      return true;
    }
    case LinkVerb::kClipSet:
      if (mServices.desktop && !mServices.desktop->SetClipboardText(f[0]))
        Logger::Instance().Log("EditorProgram: the clipboard did not take the text");
      return true;
    case LinkVerb::kClipRead: {
      const std::string id = IntField(m.Int(0));
      if (!mServices.desktop) {
        mSend(LinkVerb::kClipText, {id, "0", ""});
        return true;
      }
      mServices.desktop->ReadClipboardText(
          [send = mSend, id, alive = mAlive](bool ok, const std::string& text) {
            if (*alive) send(LinkVerb::kClipText, {id, ok ? "1" : "0", text});
          });
      return true;
    }
    case LinkVerb::kKey: {
      platform::ForwardedKey key;
      key.virtualKey = static_cast<int>(m.Int(0));
      key.down = m.Int(1) != 0;
      key.repeat = m.Int(2) != 0;
      key.extended = m.Int(3) != 0;
      key.systemKey = m.Int(4) != 0;
      if (mServices.desktop) mServices.desktop->PostKey(mServices.plug, key);
      return true;
    }
    case LinkVerb::kFileDialog:
      FileDialog(m);
      return true;
    case LinkVerb::kMessageBox: {
      const long icon = m.Int(0);
      const auto kind = icon == 1   ? platform::MessageIcon::kWarning
                        : icon == 2 ? platform::MessageIcon::kError
                                    : platform::MessageIcon::kInfo;
      // A box that waits would hold the loop that reads the link: it closes itself on OK.
      if (mServices.dialogs) mServices.dialogs->ShowNotice(f[1], f[2], kind);
      return true;
    }
    case LinkVerb::kClose:
      return false;
    default:
      Logger::Instance().Log("EditorProgram: \"%s\" from the plug-in ignored", VerbName(m.verb));
      return true;
  }
}

void EditorSession::FileDialog(const LinkMessage& m) {
  const auto& f = m.fields;
  platform::FileDialogRequest request;
  const long kind = m.Int(1);
  request.kind = kind == 1   ? platform::FileDialogKind::kSaveFile
                 : kind == 2 ? platform::FileDialogKind::kFolder
                             : platform::FileDialogKind::kOpenFile;
  request.defaultExtension = f[2];
  request.initialFolder = f[3];
  request.fileName = f[4];
  request.title = f[5];
  for (std::size_t i = 6; i + 1 < f.size(); i += 2)
    request.filters.push_back({f[i], SplitPatterns(f[i + 1])});
  const std::string id = f[0];
  if (!mServices.dialogs) {
    mSend(LinkVerb::kFileChosen, {id, "0", ""});
    return;
  }
  mServices.dialogs->ChooseFile(
      request, [send = mSend, id, alive = mAlive](bool ok, const std::filesystem::path& chosen) {
        if (*alive) send(LinkVerb::kFileChosen, {id, ok ? "1" : "0", ok ? chosen.string() : std::string()});
      });
}

void EditorSession::OnViewCreated() { mSend(LinkVerb::kViewCreated, {}); }

void EditorSession::OnNavigationCompleted(bool success) { mSend(LinkVerb::kLoaded, {success ? "1" : "0"}); }

void EditorSession::OnPageMessage(const std::string& json) { mSend(LinkVerb::kPage, {json}); }

bool EditorSession::OnNavigationRequested(const std::string& url) {
  return StartsWith(url, platform::kPageOrigin);
}

void EditorSession::OnNewWindowRequested(const std::string& url) { mSend(LinkVerb::kNewWindow, {url}); }

}  // namespace mv7::vst3
