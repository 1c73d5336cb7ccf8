// GtkDialogs: the real Dialogs. Message boxes are GtkMessageDialogs over the topmost open window
// of the program (a notice is one that does not wait and closes itself); once a termination
// signal came, no waiting box or Preferences dialog opens any more (file choosers and notices
// still do); the Preferences dialog is a thin GTK view of a PreferencesForm: it lays out the
// controls, shows what the form holds (re-read after every user action, with the widgets' own
// signals held back while they are refilled), and passes each action to the form.
//
// File and folder choosers are GtkFileChooserNative (the desktop's portal when there is one,
// else GTK's own dialog), modal over the topmost window, opened in the request's folder every
// time, with filters blind to letter case. ShowFileDialog waits for the answer in a loop of its
// own; ChooseFile does too unless told to answer later, from the main loop, through the
// chooser's response. GTK adds no extension to a saved name: a name without
// one gets the request's, and when that names an existing file the user is asked before it is
// taken.
//
// Unattended runs (screenshots, dumps) never show a box: it is logged instead, and the
// Preferences dialog and the choosers do not open. Threads: the GTK thread only.
// Tests: tests/platform/gtk/GtkDialogs_test.cpp.
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <vector>

#include "platform/Dialogs.h"

namespace mv7::platform {

class GtkDialogs final : public Dialogs {
 public:
  GtkDialogs() = default;
  ~GtkDialogs() override;
  GtkDialogs(const GtkDialogs&) = delete;
  GtkDialogs& operator=(const GtkDialogs&) = delete;

  // The window boxes belong to when no dialog is open (null: none yet).
  void SetParent(GtkWindow* parent) { mParent = parent; }
  void SetUnattended(bool unattended) { mUnattended = unattended; }

  void ShowMessage(std::string_view caption, std::string_view text, MessageIcon icon) override;
  void ShowNotice(std::string_view caption, std::string_view text, MessageIcon icon) override;
  void CloseNotices(std::string_view caption) override;
  bool RunPreferences(PreferencesForm& form) override;
  bool ShowFileDialog(const FileDialogRequest& request, std::filesystem::path& chosen) override;
  // Modal as ShowFileDialog is, unless choosers answer later: then it returns once the chooser
  // is up and `done` runs from the main loop when the user closes it.
  void ChooseFile(const FileDialogRequest& request, FileChosen done) override;
  // For a program whose loop must keep serving other sources while a chooser is open (the
  // plug-ins' editor program reads its link): no chooser runs a loop of its own then.
  void SetChoosersAnswerLater(bool later) { mChoosersAnswerLater = later; }

  // For tests and automation: runs once each time a dialog is up, with its window.
  void SetShownHook(std::function<void(GtkWindow* dialog)> hook) { mShownHook = std::move(hook); }

 private:
  GtkWindow* TopWindow() const;
  void CallShownHookSoon(GtkWindow* dialog);
  struct ChooserRun;
  // Shows a chooser and returns; `done` runs once it is answered (or at once when none opens).
  void OpenChooser(const FileDialogRequest& request, FileChosen done);
  void FinishChooser(ChooserRun* run, int response);
  // Asks whether an existing file that a saved name turned into may be replaced.
  bool ConfirmReplace(const std::filesystem::path& file);

  GtkWindow* mParent = nullptr;
  std::vector<GtkWindow*> mOpen;  // open dialogs, innermost last
  struct Notice {
    std::string caption;
    GtkWidget* box;
  };
  std::vector<Notice> mNotices;        // shown and not yet destroyed
  std::vector<ChooserRun*> mChoosers;  // open, not yet answered
  bool mUnattended = false;
  bool mChoosersAnswerLater = false;
  std::function<void(GtkWindow*)> mShownHook;
};

}  // namespace mv7::platform
