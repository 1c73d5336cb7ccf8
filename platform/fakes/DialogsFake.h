// DialogsFake: Dialogs for tests. Message boxes and notices are recorded and return at once; the Preferences
// dialog runs a script the test gives (it plays the user on the form) and never blocks; file
// choosers record their requests and give the answers queued by the test (none: cancel).
#pragma once

#include <deque>
#include <filesystem>
#include <functional>
#include <optional>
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
  void ShowNotice(std::string_view caption, std::string_view text, MessageIcon icon) override;
  // Forgets the notices of that caption (Notices() keeps only those still open).
  void CloseNotices(std::string_view caption) override;
  // Runs the script (none: Cancel) and then presses the button it returned until the form ends
  // (a form that never ends counts as Cancel after a few presses, so a test cannot hang).
  bool RunPreferences(PreferencesForm& form) override;
  // Records the request and gives the next queued answer (an empty optional is a cancel).
  bool ShowFileDialog(const FileDialogRequest& request, std::filesystem::path& chosen) override;

  // The user's answer to the next file chooser; nullopt cancels it. Runs `during` while the
  // chooser is up (a test's way to post page messages meanwhile).
  void QueueFileAnswer(std::optional<std::filesystem::path> answer, std::function<void()> during = {}) {
    mFileAnswers.push_back({std::move(answer), std::move(during)});
  }
  const std::vector<FileDialogRequest>& FileRequests() const { return mFileRequests; }

  void SetPreferencesScript(PreferencesScript script) { mScript = std::move(script); }
  const std::vector<Message>& Messages() const { return mMessages; }
  const std::vector<Message>& Notices() const { return mNotices; }
  int PreferencesRuns() const { return mPreferencesRuns; }

 private:
  std::vector<Message> mMessages;
  std::vector<Message> mNotices;
  PreferencesScript mScript;
  int mPreferencesRuns = 0;
  struct FileAnswer {
    std::optional<std::filesystem::path> path;
    std::function<void()> during;
  };
  std::deque<FileAnswer> mFileAnswers;
  std::vector<FileDialogRequest> mFileRequests;
};

}  // namespace mv7::platform
