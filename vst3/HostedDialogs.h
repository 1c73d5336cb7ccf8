// The plug-in's dialogs in a host: the desktop's file choosers and message boxes of the editor
// library (GTK lives there, never in the module), shown on the GTK thread while a view is
// attached. Anywhere else (no editor opened yet, no display, another thread) a chooser is
// cancelled and a box is logged, so the plug-in never blocks waiting for a window it cannot show.
// The Preferences dialog belongs to the program alone and is never run here.
// Tests: tests/vst3/ModuleServices_test.cpp.
#pragma once

#include "platform/Dialogs.h"

namespace mv7::vst3 {

class HostedDialogs final : public platform::Dialogs {
 public:
  void ShowMessage(std::string_view caption, std::string_view text, platform::MessageIcon icon) override;
  void ShowNotice(std::string_view caption, std::string_view text, platform::MessageIcon icon) override;
  bool RunPreferences(platform::PreferencesForm& form) override;
  bool ShowFileDialog(const platform::FileDialogRequest& request, std::filesystem::path& chosen) override;

 private:
  // The editor library's dialogs on this thread, or null.
  static platform::Dialogs* Toolkit();
};

// The module's one instance, shared by its plug-ins.
HostedDialogs& ModuleDialogs();

}  // namespace mv7::vst3
