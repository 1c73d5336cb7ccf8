// The dialogs seam: message boxes and the Preferences dialog of the standalone program.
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
  // Changes whenever anything the view shows may have changed; the view re-reads then.
  virtual std::uint64_t Revision() const = 0;

  // The user picked item `index` of `combo`.
  virtual void OnComboSelected(PrefsCombo combo, int index) = 0;
  // The user changed the check box of MIDI input `index`.
  virtual void OnMidiInputToggled(int index, bool checked) = 0;
  // The user clicked a button (Esc and the close box are kCancel). True when the dialog ends.
  virtual bool OnButton(PrefsButton button) = 0;

 protected:
  ~PreferencesForm() = default;
};

class Dialogs {
 public:
  virtual ~Dialogs() = default;

  // A modal box with an OK button over the topmost open window of the program.
  virtual void ShowMessage(std::string_view caption, std::string_view text, MessageIcon icon) = 0;

  // Runs the Preferences dialog modally over the main window until the form says it ends.
  // True when it ended with OK.
  virtual bool RunPreferences(PreferencesForm& form) = 0;
};

}  // namespace mv7::platform
