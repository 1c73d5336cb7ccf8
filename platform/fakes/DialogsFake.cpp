/*
 * Records a copy of each message and notice, drops closed notices by caption, runs the Preferences
 * script and then presses its button, and answers file choosers from a queue.
 */
#include "platform/fakes/DialogsFake.h"

namespace mv7::platform {

void DialogsFake::ShowMessage(std::string_view caption, std::string_view text, MessageIcon icon) {
  mMessages.push_back({std::string(caption), std::string(text), icon});
}

void DialogsFake::ShowNotice(std::string_view caption, std::string_view text, MessageIcon icon) {
  mNotices.push_back({std::string(caption), std::string(text), icon});
}

void DialogsFake::CloseNotices(std::string_view caption) {
  std::erase_if(mNotices, [&](const Message& m) { return m.caption == caption; });
}

bool DialogsFake::RunPreferences(PreferencesForm& form) {
  ++mPreferencesRuns;
  // Presses the button at most three times; returns true only when the form ended on kOk.
  const PrefsButton end = mScript ? mScript(form) : PrefsButton::kCancel;
  for (int tries = 0; tries < 3; ++tries) {
    if (form.OnButton(end)) return end == PrefsButton::kOk;
  }
  return false;
}

bool DialogsFake::ShowFileDialog(const FileDialogRequest& request, std::filesystem::path& chosen) {
  mFileRequests.push_back(request);
  if (mFileAnswers.empty()) return false;
  FileAnswer answer = std::move(mFileAnswers.front());
  mFileAnswers.pop_front();
  // `during` runs even when the answer is a cancel; `chosen` changes only when a path was queued.
  if (answer.during) answer.during();
  if (!answer.path) return false;
  chosen = *answer.path;
  return true;
}

}  // namespace mv7::platform
