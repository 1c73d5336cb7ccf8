// The editor's services as the plug-in object sees them in a host, served by the editor program
// (EditorProcess.h) over its link: the web view, the desktop (links, the manual, the clipboard,
// key forwarding) and the dialogs. The module never loads a toolkit itself.
// - While no program is connected, no view is made, links and keys go nowhere (false), a
//   clipboard read answers "no text", a file chooser is cancelled and a message box logged, so
//   the plug-in never waits for a window it cannot show.
// - What the program reports (the view made, a load, a page message, a script's result, a
//   clipboard text) reaches the view's client or the waiting callback through Handle.
// - A file chooser is an exchange like the others: ChooseFile asks the program, whose modal
//   chooser answers through the link later; nothing here waits for it (the host's thread and
//   the idle thread go on). A program that goes first answers "cancelled". The waiting form,
//   ShowFileDialog, is refused (logged, cancelled): nothing in a host may wait for a person.
// Every call holds the instance lock (the view's pump too). Tests: tests/vst3/view,
// tests/vst3/ModuleServices_test.cpp.
#pragma once

#include <functional>
#include <map>
#include <memory>

#include "platform/Desktop.h"
#include "platform/Dialogs.h"
#include "platform/WebView.h"
#include "vst3/EditorProcess.h"

namespace mv7::vst3 {

class RemoteEditor final : public platform::WebViewFactory,
                           public platform::Desktop,
                           public platform::Dialogs {
 public:
  // `extraZoom` gives the zoom the page needs beyond the toolkit's own scale (a host's content
  // scale factor over the program's), read each time the view is placed.
  explicit RemoteEditor(std::function<double()> extraZoom = {});
  ~RemoteEditor() override;

  // The program is up and embedded, with its toolkit's scale.
  void Connect(EditorProcess& process, float toolkitScale);
  // The program goes (closed or ended): waiting reads answer "no text"; the view hears no more.
  void Disconnect();
  bool Connected() const { return mProcess != nullptr; }
  float ToolkitScale() const { return mToolkitScale; }
  // One message from the program.
  void Handle(const LinkMessage& message);

  // --- WebViewFactory ---
  std::unique_ptr<platform::WebView> Create(platform::WindowHandle parent,
                                            const platform::WebViewOptions& options,
                                            platform::WebViewClient& client) override;
  float WindowDpiScale(platform::WindowHandle) override { return mToolkitScale; }

  // --- Desktop ---
  // Sent, its result only logged by the program; OpenUriThen hears the program's answer (false
  // when the program goes first).
  bool OpenUri(const std::string& uri) override;
  void OpenUriThen(const std::string& uri, OpenUriDone done) override;
  bool SetClipboardText(const std::string& text) override;
  void ReadClipboardText(ClipboardTextReady done) override;
  bool PostKey(platform::WindowHandle editorParent, const platform::ForwardedKey& key) override;

  // --- Dialogs ---
  void ShowMessage(std::string_view caption, std::string_view text, platform::MessageIcon icon) override;
  // The program shows every box without holding the plug-in's thread, so a notice is a message.
  void ShowNotice(std::string_view caption, std::string_view text, platform::MessageIcon icon) override {
    ShowMessage(caption, text, icon);
  }
  bool RunPreferences(platform::PreferencesForm& form) override;
  bool ShowFileDialog(const platform::FileDialogRequest& request, std::filesystem::path& chosen) override;
  void ChooseFile(const platform::FileDialogRequest& request, FileChosen done) override;

 private:
  class View;
  friend class View;
  void Send(LinkVerb verb, const std::vector<std::string>& fields = {});

  EditorProcess* mProcess = nullptr;
  float mToolkitScale = 1.0f;
  std::function<double()> mExtraZoom;
  View* mView = nullptr;
  platform::WebViewClient* mClient = nullptr;
  int mNextId = 1;
  std::map<int, platform::WebView::ScriptResult> mResults;
  std::map<int, ClipboardTextReady> mReads;
  std::map<int, OpenUriDone> mOpens;
  std::map<int, FileChosen> mChoosers;
};

}  // namespace mv7::vst3
