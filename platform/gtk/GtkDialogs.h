// GtkDialogs: the real Dialogs. Message boxes are GtkMessageDialogs over the topmost open window
// of the program; the Preferences dialog is a thin GTK view of a PreferencesForm: it lays out the
// controls, shows what the form holds (re-read after every user action, with the widgets' own
// signals held back while they are refilled), and passes each action to the form.
//
// Unattended runs (screenshots, dumps) never show a box: it is logged instead, and the
// Preferences dialog does not open. Threads: the GTK thread only.
// Tests: tests/platform/gtk/GtkDialogs_test.cpp.
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <vector>

#include "platform/Dialogs.h"

namespace mv7::platform {

class GtkDialogs final : public Dialogs {
 public:
  // The window boxes belong to when no dialog is open (null: none yet).
  void SetParent(GtkWindow* parent) { mParent = parent; }
  void SetUnattended(bool unattended) { mUnattended = unattended; }

  void ShowMessage(std::string_view caption, std::string_view text, MessageIcon icon) override;
  bool RunPreferences(PreferencesForm& form) override;

  // For tests and automation: runs once each time a dialog is up, with its window.
  void SetShownHook(std::function<void(GtkWindow* dialog)> hook) { mShownHook = std::move(hook); }

 private:
  GtkWindow* TopWindow() const;
  void CallShownHookSoon(GtkWindow* dialog);

  GtkWindow* mParent = nullptr;
  std::vector<GtkWindow*> mOpen;  // open dialogs, innermost last
  bool mUnattended = false;
  std::function<void(GtkWindow*)> mShownHook;
};

}  // namespace mv7::platform
