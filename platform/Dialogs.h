// The dialogs seam: message boxes, the Preferences dialog of the standalone program, and the
// desktop's file and folder choosers (platform/FileDialogs.h builds their requests).
//
// The Preferences dialog is split in two: every rule lives in a headless model (app/Preferences,
// a PreferencesForm) and the dialog here is only a view of it: it shows what the form holds,
// passes each user action to it and reads it again. So the rules are tested without a display
// and the view stays thin.
//
// Real implementation: platform/gtk (GtkDialogs); fake for tests: fakes/DialogsFake, which records the
// boxes and answers as told, never blocking. A message box never blocks an unattended run: the
// real implementation, told that the run is unattended, logs the box instead of showing it.
// Everything here is on the user-interface thread. Tests: tests/platform, tests/app.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace mv7::platform {

enum class MessageIcon { kInfo, kWarning, kError };

// The Preferences dialog's choice lists, in the order the view lays them out.
enum class PrefsCombo {
  kDriver,
  kInputDevice,
  kOutputDevice,
  kBufferSize,
  kSampleRate,
  kInputLeft,
  kInputRight,
  kOutputLeft,
  kOutputRight,
  kMidiInputChannel,
  kMidiOutputDevice,
  kMidiOutputChannel,
};
inline constexpr int kPrefsComboCount = 12;

enum class PrefsButton { kConfig, kApply, kOk, kCancel };

struct ComboView {
  std::vector<std::string> items;
  int selected = -1;  // -1: nothing selected
  bool enabled = true;
};

struct CheckItemView {
  std::string text;
  bool checked = false;
};

// What the Preferences view shows and where it sends the user's actions.
class PreferencesForm {
 public:
  virtual ComboView Combo(PrefsCombo combo) const = 0;
  // The MIDI input ports with their check boxes, in list order.
  virtual std::vector<CheckItemView> MidiInputs() const = 0;
  virtual bool ConfigEnabled() const = 0;
  // A line under the controls saying what went wrong ("" shows nothing).
  virtual std::string StatusText() const = 0;
  // Changes whenever anything the view shows may have changed; the view re-reads then.
  virtual std::uint64_t Revision() const = 0;

  // The user picked item `index` of `combo`.
  virtual void OnComboSelected(PrefsCombo combo, int index) = 0;
  // The user changed the check box of MIDI input `index`.
  virtual void OnMidiInputToggled(int index, bool checked) = 0;
  // The user clicked a button (Esc and the close box are kCancel). True when the dialog ends.
  virtual bool OnButton(PrefsButton button) = 0;
  // Asked by the view a few times a second while the dialog is open: the form takes in what
  // changed outside it (a device that came or went); Revision then tells the view.
  virtual void Poll() {}

 protected:
  ~PreferencesForm() = default;
};

// One pattern list of a file chooser: a name shown to the user and glob patterns ("*.mvp").
struct FileFilter {
  std::string name;
  std::vector<std::string> patterns;
  friend bool operator==(const FileFilter&, const FileFilter&) = default;
};

enum class FileDialogKind { kOpenFile, kSaveFile, kFolder };

// What a file or folder chooser shows. The first filter is selected; patterns match whatever
// the letter case of a name.
struct FileDialogRequest {
  FileDialogKind kind = FileDialogKind::kOpenFile;
  std::vector<FileFilter> filters;
  // Without a dot; given to a chosen save name that has no extension ("" for none).
  std::string defaultExtension;
  std::filesystem::path initialFolder;  // shown every time when it exists; empty: the chooser's own
  std::string fileName;                 // UTF-8, the save name offered ("" for none)
  std::string title;                    // UTF-8; "" for the chooser's own
};

class Dialogs {
 public:
  virtual ~Dialogs() = default;

  // A modal box with an OK button over the topmost open window of the program.
  virtual void ShowMessage(std::string_view caption, std::string_view text, MessageIcon icon) = 0;
  // The same box without waiting: it returns at once and the box closes itself on OK.
  virtual void ShowNotice(std::string_view caption, std::string_view text, MessageIcon icon) = 0;
  // Closes the notices of that caption still open (what they said no longer holds).
  virtual void CloseNotices(std::string_view caption) { (void)caption; }

  // Runs the Preferences dialog modally over the main window until the form says it ends.
  // True when it ended with OK.
  virtual bool RunPreferences(PreferencesForm& form) = 0;

  // Runs a file or folder chooser modally until the user closes it. True with the chosen path
  // when the user chose one; false for cancel and for any failure. A save chooser confirms
  // before a chosen file is replaced; an open chooser takes only an existing file.
  virtual bool ShowFileDialog(const FileDialogRequest& request, std::filesystem::path& chosen) = 0;

  // The chooser's answer: `chosen` is false for cancel and for any failure.
  using FileChosen = std::function<void(bool chosen, const std::filesystem::path& path)>;
  // The same chooser for a caller that never waits for it: `done` runs exactly once, on this
  // thread, possibly later (the plug-ins' editor program answers through its link) or, for a
  // modal chooser, before the call returns.
  virtual void ChooseFile(const FileDialogRequest& request, FileChosen done) {
    std::filesystem::path chosen;
    const bool ok = ShowFileDialog(request, chosen);
    done(ok, chosen);
  }
};

}  // namespace mv7::platform
