#include "vst3/HostedDialogs.h"

#include <string>

#include "support/Logger.h"
#include "vst3/EditorLibraryLoader.h"

namespace mv7::vst3 {

platform::Dialogs* HostedDialogs::Toolkit() {
  const EditorLibrary* library = LoadedEditorLibrary();
  return library && library->onGtkThread() ? library->dialogs() : nullptr;
}

void HostedDialogs::ShowMessage(std::string_view caption, std::string_view text, platform::MessageIcon icon) {
  if (platform::Dialogs* toolkit = Toolkit()) return toolkit->ShowMessage(caption, text, icon);
  Logger::Instance().Log("Dialogs: %s: %s (no editor to show it in)", std::string(caption).c_str(),
                         std::string(text).c_str());
}

void HostedDialogs::ShowNotice(std::string_view caption, std::string_view text, platform::MessageIcon icon) {
  if (platform::Dialogs* toolkit = Toolkit()) return toolkit->ShowNotice(caption, text, icon);
  Logger::Instance().Log("Dialogs: %s: %s (no editor to show it in)", std::string(caption).c_str(),
                         std::string(text).c_str());
}

bool HostedDialogs::RunPreferences(platform::PreferencesForm&) {
  Logger::Instance().Log("Dialogs: no Preferences dialog in a plug-in");
  return false;
}

bool HostedDialogs::ShowFileDialog(const platform::FileDialogRequest& request,
                                   std::filesystem::path& chosen) {
  if (platform::Dialogs* toolkit = Toolkit()) return toolkit->ShowFileDialog(request, chosen);
  Logger::Instance().Log("Dialogs: file chooser \"%s\" cancelled: no editor to show it in",
                         request.title.c_str());
  return false;
}

HostedDialogs& ModuleDialogs() {
  static HostedDialogs dialogs;
  return dialogs;
}

}  // namespace mv7::vst3
