// DialogsFake: Dialogs for tests. Message boxes are recorded and return at once; the Preferences
// dialog runs a script the test gives (it plays the user on the form) and never blocks.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/Dialogs.h"

namespace mv7::platform {

class DialogsFake final : public Dialogs {
 public:
  struct Message {
    std::string caption;
    std::string text;
    MessageIcon icon;
  };
  // Plays the user on the open dialog; returns the button that ended it (kOk or kCancel).
  using PreferencesScript = std::function<PrefsButton(PreferencesForm& form)>;

  void ShowMessage(std::string_view caption, std::string_view text, MessageIcon icon) override;
  // Runs the script (none: Cancel) and then presses the button it returned until the form ends
  // (a form that never ends counts as Cancel after a few presses, so a test cannot hang).
  bool RunPreferences(PreferencesForm& form) override;

  void SetPreferencesScript(PreferencesScript script) { mScript = std::move(script); }
  const std::vector<Message>& Messages() const { return mMessages; }
  int PreferencesRuns() const { return mPreferencesRuns; }

 private:
  std::vector<Message> mMessages;
  PreferencesScript mScript;
  int mPreferencesRuns = 0;
};

}  // namespace mv7::platform
