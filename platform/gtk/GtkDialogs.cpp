/*
 * Shows the program's modal message boxes, non-modal notices, Preferences dialog and file choosers
 * as GTK windows, each parented to the innermost dialog still open (mOpen). Modal ones run nested
 * loops and register a modal closer, so a termination request ends them as a refusal would; most
 * are skipped, with a log line, in unattended runs. The Preferences dialog is a PreferencesView
 * that mirrors a PreferencesForm: user actions go to the form, and the widgets are redrawn from
 * the form whenever its revision changes, which a timer polls for while the dialog is open. File
 * choosers are GtkFileChooserNative objects whose answer arrives later through FinishChooser;
 * ShowFileDialog waits for it in a nested loop when a caller needs it at once. Shown dialogs are
 * handed to the shown hook on a later idle turn.
 */
#include "platform/gtk/GtkDialogs.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "platform/gtk/GtkToolkit.h"
#include "support/FileIo.h"
#include "support/Logger.h"

namespace mv7::platform {

namespace {

// Device and port names come from the system: never hand GTK invalid UTF-8.
std::string ValidUtf8(const std::string& text) {
  // g_utf8_make_valid replaces invalid sequences and returns a new string, which is freed here
  // after the copy.
  gchar* valid = g_utf8_make_valid(text.c_str(), gssize(text.size()));
  std::string out(valid);
  g_free(valid);
  return out;
}

// The program's own response id for Apply. GTK's predefined responses are all negative, so a
// positive id cannot clash with OK or Cancel.
constexpr int kResponseApply = 1;

// The label text for each combo, indexed by int(PrefsCombo) in Cell, so its order follows the
// PrefsCombo values.
const char* const kComboLabels[kPrefsComboCount] = {
    "Driver Type", "Input Device", "Output Device", "Buffer Size",   "Sampling Rate", "Input 1 (L)",
    "Input 2 (R)", "Output 1 (L)", "Output 2 (R)",  "Input Channel", "Output Device", "Output Channel",
};

// The Preferences dialog's widgets over one form, for one run of the dialog.
class PreferencesView {
 public:
  // Builds every widget and connects the handlers; nothing is filled in from the form until Run.
  // The destructor's gtk_widget_destroy takes the child widgets with the dialog.
  PreferencesView(PreferencesForm& form, GtkWindow* parent);
  ~PreferencesView() { gtk_widget_destroy(mDialog); }
  PreferencesView(const PreferencesView&) = delete;
  PreferencesView& operator=(const PreferencesView&) = delete;

  GtkWindow* Window() const { return GTK_WINDOW(mDialog); }
  // Shows the dialog and runs a nested loop until the form says it ends; true for OK.
  bool Run(const std::function<void()>& onShown);

 private:
  GtkWidget* Cell(PrefsCombo combo, bool wide);
  GtkWidget* Frame(const char* title, GtkWidget* child);
  void Refresh(bool force);
  void Press(PrefsButton button);
  void FillCombo(PrefsCombo combo, const ComboView& view);

  static void OnComboChanged(GtkComboBox* box, gpointer self);
  static void OnToggled(GtkCellRendererToggle*, gchar* path, gpointer self);
  static void OnResponse(GtkDialog*, gint response, gpointer self);
  static void OnConfigClicked(GtkButton*, gpointer self);

  PreferencesForm& mForm;
  GtkWidget* mDialog = nullptr;
  // The combo widgets, indexed by PrefsCombo, stored as Cell builds each one.
  std::array<GtkWidget*, kPrefsComboCount> mCombos{};
  // The item lists last put into each combo, so FillCombo rebuilds a list only when the form's
  // list differs.
  std::array<std::vector<std::string>, kPrefsComboCount> mShownItems;
  // Two columns, the check state and the port name, which the two tree-view columns read.
  GtkListStore* mInputs = nullptr;
  // The inputs as last shown. OnToggled reads the current check state from here, and Refresh
  // compares names against it.
  std::vector<CheckItemView> mShownInputs;
  GtkWidget* mConfig = nullptr;
  GtkWidget* mStatus = nullptr;
  // True while Refresh writes to the widgets, so the change signals this sets off are ignored.
  bool mUpdating = false;
  // The form revision last drawn. It is 0 until the first Refresh, and while it is 0 the input
  // list is rebuilt.
  std::uint64_t mShownRevision = 0;
  static constexpr guint kPollMs = 250;
  GMainLoop* mLoop = nullptr;
  // Set once the form has accepted a button or the program is closing; after that, presses,
  // toggles and polls do nothing.
  bool mDone = false;
  bool mOk = false;
};

// The dialog is modal and is destroyed with its parent. Its responses go to OnResponse, which ends
// the dialog only if the form agrees.
PreferencesView::PreferencesView(PreferencesForm& form, GtkWindow* parent) : mForm(form) {
  mDialog = gtk_dialog_new_with_buttons(
      "Preferences", parent, GtkDialogFlags(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT), "_Apply",
      kResponseApply, "_OK", GTK_RESPONSE_OK, "_Cancel", GTK_RESPONSE_CANCEL, nullptr);
  gtk_dialog_set_default_response(GTK_DIALOG(mDialog), GTK_RESPONSE_OK);
  gtk_window_set_resizable(GTK_WINDOW(mDialog), FALSE);
  gtk_window_set_position(GTK_WINDOW(mDialog), GTK_WIN_POS_CENTER_ON_PARENT);

  // Audio: driver and buffer, the devices and the rate, the channel pairs and the driver's panel.
  GtkWidget* audio = gtk_grid_new();
  gtk_grid_set_row_spacing(GTK_GRID(audio), 6);
  gtk_grid_set_column_spacing(GTK_GRID(audio), 12);
  gtk_grid_attach(GTK_GRID(audio), Cell(PrefsCombo::kDriver, true), 0, 0, 2, 1);
  gtk_grid_attach(GTK_GRID(audio), Cell(PrefsCombo::kBufferSize, false), 2, 0, 1, 1);
  gtk_grid_attach(GTK_GRID(audio), Cell(PrefsCombo::kInputDevice, true), 0, 1, 2, 1);
  gtk_grid_attach(GTK_GRID(audio), Cell(PrefsCombo::kOutputDevice, true), 0, 2, 2, 1);
  gtk_grid_attach(GTK_GRID(audio), Cell(PrefsCombo::kSampleRate, false), 2, 2, 1, 1);
  gtk_grid_attach(GTK_GRID(audio), Cell(PrefsCombo::kInputLeft, false), 0, 3, 1, 1);
  gtk_grid_attach(GTK_GRID(audio), Cell(PrefsCombo::kInputRight, false), 1, 3, 1, 1);
  gtk_grid_attach(GTK_GRID(audio), Cell(PrefsCombo::kOutputLeft, false), 0, 4, 1, 1);
  gtk_grid_attach(GTK_GRID(audio), Cell(PrefsCombo::kOutputRight, false), 1, 4, 1, 1);
  mConfig = gtk_button_new_with_mnemonic("_Config...");
  gtk_widget_set_valign(mConfig, GTK_ALIGN_END);
  g_signal_connect(mConfig, "clicked", G_CALLBACK(OnConfigClicked), this);
  gtk_grid_attach(GTK_GRID(audio), mConfig, 2, 4, 1, 1);

  // MIDI: the input ports with check boxes, the input channel, the output port and its channel.
  mInputs = gtk_list_store_new(2, G_TYPE_BOOLEAN, G_TYPE_STRING);
  GtkWidget* list = gtk_tree_view_new_with_model(GTK_TREE_MODEL(mInputs));
  gtk_tree_view_set_headers_visible(GTK_TREE_VIEW(list), FALSE);
  GtkCellRenderer* toggle = gtk_cell_renderer_toggle_new();
  g_signal_connect(toggle, "toggled", G_CALLBACK(OnToggled), this);
  gtk_tree_view_append_column(GTK_TREE_VIEW(list),
                              gtk_tree_view_column_new_with_attributes("", toggle, "active", 0, nullptr));
  gtk_tree_view_append_column(GTK_TREE_VIEW(list), gtk_tree_view_column_new_with_attributes(
                                                       "", gtk_cell_renderer_text_new(), "text", 1, nullptr));
  GtkWidget* scroller = gtk_scrolled_window_new(nullptr, nullptr);
  gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scroller), GTK_POLICY_AUTOMATIC, GTK_POLICY_AUTOMATIC);
  gtk_scrolled_window_set_shadow_type(GTK_SCROLLED_WINDOW(scroller), GTK_SHADOW_IN);
  gtk_widget_set_size_request(scroller, -1, 120);
  gtk_widget_set_hexpand(scroller, TRUE);
  gtk_container_add(GTK_CONTAINER(scroller), list);

  GtkWidget* midi = gtk_grid_new();
  gtk_grid_set_row_spacing(GTK_GRID(midi), 6);
  gtk_grid_set_column_spacing(GTK_GRID(midi), 12);
  GtkWidget* inputsLabel = gtk_label_new("Input Devices");
  gtk_label_set_xalign(GTK_LABEL(inputsLabel), 0);
  gtk_grid_attach(GTK_GRID(midi), inputsLabel, 0, 0, 3, 1);
  gtk_grid_attach(GTK_GRID(midi), scroller, 0, 1, 3, 1);
  gtk_grid_attach(GTK_GRID(midi), Cell(PrefsCombo::kMidiInputChannel, false), 0, 2, 1, 1);
  gtk_grid_attach(GTK_GRID(midi), Cell(PrefsCombo::kMidiOutputDevice, true), 0, 3, 2, 1);
  gtk_grid_attach(GTK_GRID(midi), Cell(PrefsCombo::kMidiOutputChannel, false), 2, 3, 1, 1);

  GtkWidget* content = gtk_dialog_get_content_area(GTK_DIALOG(mDialog));
  gtk_box_set_spacing(GTK_BOX(content), 10);
  gtk_container_set_border_width(GTK_CONTAINER(content), 10);
  gtk_box_pack_start(GTK_BOX(content), Frame("Audio Device Settings", audio), FALSE, FALSE, 0);
  mStatus = gtk_label_new("");
  gtk_label_set_xalign(GTK_LABEL(mStatus), 0);
  gtk_label_set_line_wrap(GTK_LABEL(mStatus), TRUE);
  gtk_label_set_max_width_chars(GTK_LABEL(mStatus), 60);
  gtk_box_pack_start(GTK_BOX(content), mStatus, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(content), Frame("MIDI Device Settings", midi), TRUE, TRUE, 0);
  g_signal_connect(mDialog, "response", G_CALLBACK(OnResponse), this);
}

GtkWidget* PreferencesView::Frame(const char* title, GtkWidget* child) {
  GtkWidget* frame = gtk_frame_new(title);
  gtk_container_set_border_width(GTK_CONTAINER(child), 8);
  gtk_container_add(GTK_CONTAINER(frame), child);
  return frame;
}

// Builds a labelled combo in a vertical box; `wide` combos expand and cut long names with an
// ellipsis. The combo remembers which PrefsCombo it is through object data, which OnComboChanged
// reads back.
GtkWidget* PreferencesView::Cell(PrefsCombo combo, bool wide) {
  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 2);
  GtkWidget* label = gtk_label_new(kComboLabels[int(combo)]);
  gtk_label_set_xalign(GTK_LABEL(label), 0);
  GtkWidget* widget = gtk_combo_box_text_new();
  if (wide) {
    gtk_widget_set_hexpand(widget, TRUE);
    // Long device names are cut at the end rather than widening the dialog.
    GList* cells = gtk_cell_layout_get_cells(GTK_CELL_LAYOUT(widget));
    for (GList* c = cells; c; c = c->next) {
      g_object_set(c->data, "ellipsize", PANGO_ELLIPSIZE_END, "width-chars", 28, nullptr);
    }
    g_list_free(cells);
  }
  // Stored plus one: a null datum means "none".
  g_object_set_data(G_OBJECT(widget), "mv7-combo", GINT_TO_POINTER(int(combo) + 1));
  g_signal_connect(widget, "changed", G_CALLBACK(OnComboChanged), this);
  mCombos[std::size_t(combo)] = widget;
  gtk_box_pack_start(GTK_BOX(box), label, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(box), widget, FALSE, FALSE, 0);
  return box;
}

// Clears and refills the combo's items only when they differ from the ones shown, then matches the
// selection and sensitivity to the form. Unchanged lists are left alone on every poll.
void PreferencesView::FillCombo(PrefsCombo combo, const ComboView& view) {
  GtkWidget* widget = mCombos[std::size_t(combo)];
  auto& shown = mShownItems[std::size_t(combo)];
  if (shown != view.items) {
    gtk_combo_box_text_remove_all(GTK_COMBO_BOX_TEXT(widget));
    for (const std::string& item : view.items) {
      gtk_combo_box_text_append_text(GTK_COMBO_BOX_TEXT(widget), ValidUtf8(item).c_str());
    }
    shown = view.items;
  }
  if (gtk_combo_box_get_active(GTK_COMBO_BOX(widget)) != view.selected) {
    gtk_combo_box_set_active(GTK_COMBO_BOX(widget), view.selected);
  }
  gtk_widget_set_sensitive(widget, view.enabled);
}

// Redraws every widget from the form when its revision differs from the one shown, or always when
// forced. For example, with revision 7 shown and the form still at 7, an unforced call returns at
// once. The input list is rebuilt when the port names change and otherwise updated in place.
void PreferencesView::Refresh(bool force) {
  if (!force && mForm.Revision() == mShownRevision) return;
  mUpdating = true;  // the widgets' own change signals are not the user's
  for (int c = 0; c < kPrefsComboCount; ++c) FillCombo(PrefsCombo(c), mForm.Combo(PrefsCombo(c)));
  const auto inputs = mForm.MidiInputs();
  bool sameNames = inputs.size() == mShownInputs.size();
  for (std::size_t i = 0; sameNames && i < inputs.size(); ++i)
    sameNames = inputs[i].text == mShownInputs[i].text;
  if (!sameNames || mShownRevision == 0) {
    gtk_list_store_clear(mInputs);
    for (const auto& item : inputs) {
      GtkTreeIter it;
      gtk_list_store_append(mInputs, &it);
      gtk_list_store_set(mInputs, &it, 0, gboolean(item.checked), 1, ValidUtf8(item.text).c_str(), -1);
    }
  } else {
    // Same names in the same order: only the check marks and texts are written, row by row,
    // without clearing the store.
    GtkTreeIter it;
    bool valid = gtk_tree_model_get_iter_first(GTK_TREE_MODEL(mInputs), &it);
    for (const auto& item : inputs) {
      if (!valid) break;
      gtk_list_store_set(mInputs, &it, 0, gboolean(item.checked), 1, ValidUtf8(item.text).c_str(), -1);
      valid = gtk_tree_model_iter_next(GTK_TREE_MODEL(mInputs), &it);
    }
  }
  mShownInputs = inputs;
  gtk_widget_set_sensitive(mConfig, mForm.ConfigEnabled());
  const std::string status = mForm.StatusText();
  gtk_label_set_text(GTK_LABEL(mStatus), ValidUtf8(status).c_str());
  // The status line is hidden when there is nothing to say, so it takes no space in the dialog.
  gtk_widget_set_visible(mStatus, !status.empty());
  mShownRevision = mForm.Revision();
  mUpdating = false;
}

// Hands a button to the form. If the form says the dialog ends, this records whether it was OK and
// stops the loop. Otherwise it redraws whatever the button changed (Apply, Config, or an OK the
// form refused).
void PreferencesView::Press(PrefsButton button) {
  if (mDone) return;
  if (mForm.OnButton(button)) {
    mDone = true;
    mOk = button == PrefsButton::kOk;
    if (mLoop) g_main_loop_quit(mLoop);
    return;
  }
  Refresh(false);
}

// Shows the dialog, fills it in and runs a nested main loop until Press ends it, returning whether
// it ended with OK. The dialog is only hidden here; the destructor destroys it.
bool PreferencesView::Run(const std::function<void()>& onShown) {
  gtk_widget_show_all(mDialog);
  Refresh(true);
  // The first control has the keyboard: the arrows step through the drivers.
  gtk_widget_grab_focus(mCombos[std::size_t(PrefsCombo::kDriver)]);
  if (onShown) onShown();
  mLoop = g_main_loop_new(nullptr, FALSE);
  // The program closing (a termination signal) ends the dialog as Cancel would.
  const int closer = RegisterModalCloser([this] {
    Press(PrefsButton::kCancel);
    if (!mDone && mLoop) {
      mDone = true;
      g_main_loop_quit(mLoop);
    }
  });
  // Devices come and go while the dialog is open: the form is asked, and the view follows it.
  const guint poll = g_timeout_add(
      kPollMs,
      [](gpointer self) -> gboolean {
        auto* v = static_cast<PreferencesView*>(self);
        // Once the dialog is done the timer stays registered but does nothing, until Run removes
        // it right after the loop.
        if (v->mDone) return G_SOURCE_CONTINUE;
        GuardedCall("Preferences", [v] {
          v->mForm.Poll();
          v->Refresh(false);
        });
        return G_SOURCE_CONTINUE;
      },
      this);
  // The loop runs only if nothing has ended the dialog already, since a loop nobody will quit
  // would never return.
  if (!mDone) g_main_loop_run(mLoop);
  // The timer and the closer are removed before the loop is freed, so neither can reach mLoop
  // afterwards.
  g_source_remove(poll);
  UnregisterModalCloser(closer);
  g_main_loop_unref(mLoop);
  mLoop = nullptr;
  gtk_widget_hide(mDialog);
  return mOk;
}

void PreferencesView::OnComboChanged(GtkComboBox* box, gpointer self) {
  auto* v = static_cast<PreferencesView*>(self);
  if (v->mUpdating || v->mDone) return;
  // Reads the combo's PrefsCombo back from its object data, undoing the plus one that Cell stored.
  const auto combo = PrefsCombo(GPOINTER_TO_INT(g_object_get_data(G_OBJECT(box), "mv7-combo")) - 1);
  const int index = gtk_combo_box_get_active(box);
  GuardedCall("Preferences", [v, combo, index] {
    v->mForm.OnComboSelected(combo, index);
    v->Refresh(true);  // a refused choice must snap back even when nothing else changed
  });
}

// Toggling only asks the form and does not change the store here. The forced Refresh writes back
// the form's answer, which may leave the box as it was.
void PreferencesView::OnToggled(GtkCellRendererToggle*, gchar* path, gpointer self) {
  auto* v = static_cast<PreferencesView*>(self);
  if (v->mUpdating || v->mDone) return;
  // For a flat list the tree path string is the row number, such as "3" for the fourth port;
  // anything out of range is ignored.
  const int index = std::atoi(path);
  if (index < 0 || std::size_t(index) >= v->mShownInputs.size()) return;
  const bool checked = !v->mShownInputs[std::size_t(index)].checked;
  GuardedCall("Preferences", [v, index, checked] {
    v->mForm.OnMidiInputToggled(index, checked);
    v->Refresh(true);
  });
}

void PreferencesView::OnResponse(GtkDialog*, gint response, gpointer self) {
  auto* v = static_cast<PreferencesView*>(self);
  PrefsButton button = PrefsButton::kCancel;  // Esc and the close box too
  if (response == GTK_RESPONSE_OK) button = PrefsButton::kOk;
  if (response == kResponseApply) button = PrefsButton::kApply;
  GuardedCall("Preferences", [v, button] { v->Press(button); });
}

void PreferencesView::OnConfigClicked(GtkButton*, gpointer self) {
  auto* v = static_cast<PreferencesView*>(self);
  GuardedCall("Preferences", [v] { v->Press(PrefsButton::kConfig); });
}

// Maps the icon to GTK's message type; kInfo and any other value give GTK_MESSAGE_INFO.
GtkMessageType MessageType(MessageIcon icon) {
  switch (icon) {
    case MessageIcon::kWarning:
      return GTK_MESSAGE_WARNING;
    case MessageIcon::kError:
      return GTK_MESSAGE_ERROR;
    case MessageIcon::kInfo:
      break;
  }
  return GTK_MESSAGE_INFO;
}

// "*.mvp" as "*.[mM][vV][pP]": GTK's patterns match letter case exactly.
std::string CaseBlindPattern(const std::string& pattern) {
  std::string out;
  for (char c : pattern) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (std::isalpha(u)) {
      out += '[';
      out += char(std::tolower(u));
      out += char(std::toupper(u));
      out += ']';
    } else {
      out += c;
    }
  }
  return out;
}

// The file chooser GTK made for a native dialog: the visible chooser window that is not in
// `before`.
GtkWindow* NewChooserWindow(GList* before) {
  GtkWindow* found = nullptr;
  GList* now = gtk_window_list_toplevels();
  for (GList* w = now; w; w = w->next) {
    if (GTK_IS_FILE_CHOOSER_DIALOG(w->data) && gtk_widget_get_mapped(GTK_WIDGET(w->data)) &&
        !g_list_find(before, w->data)) {
      found = GTK_WINDOW(w->data);
    }
  }
  g_list_free(now);
  return found;
}

}  // namespace

// One chooser on screen, from its show to its answer.
struct GtkDialogs::ChooserRun {
  GtkDialogs* self = nullptr;
  FileDialogRequest request;
  FileChosen done;
  GtkFileChooserNative* native = nullptr;
  // The id of the "response" handler on `native`, disconnected before the native dialog is
  // released.
  gulong handler = 0;
  // The id of the timeout that looks for GTK's chooser window; that source may already be gone.
  guint search = 0;
  // The id from RegisterModalCloser, unregistered when the run ends.
  int closer = 0;
};

// The innermost dialog still open, or the main window when none is: the parent for the next
// dialog.
GtkWindow* GtkDialogs::TopWindow() const { return mOpen.empty() ? mParent : mOpen.back(); }

// Calls the shown hook with `dialog` on a later idle turn of the loop, by which time the dialog's
// own run is going. The hook is copied, and the copy is freed by the destroy notify once the idle
// has run.
void GtkDialogs::CallShownHookSoon(GtkWindow* dialog) {
  if (!mShownHook) return;
  struct Pending {
    std::function<void(GtkWindow*)> hook;
    GtkWindow* dialog;
  };
  g_idle_add_full(
      G_PRIORITY_DEFAULT_IDLE,
      [](gpointer data) -> gboolean {
        auto* p = static_cast<Pending*>(data);
        GuardedCall("Dialogs", [p] { p->hook(p->dialog); });
        return G_SOURCE_REMOVE;
      },
      new Pending{mShownHook, dialog}, [](gpointer data) { delete static_cast<Pending*>(data); });
}

// A modal message box that is always logged. It is not shown in unattended runs or after
// termination was requested; otherwise it returns only when answered or closed.
void GtkDialogs::ShowMessage(std::string_view caption, std::string_view text, MessageIcon icon) {
  const std::string captionText(caption), body(text);
  Logger::Instance().Log("Dialogs: %s: %s%s", captionText.c_str(), body.c_str(),
                         mUnattended ? " (not shown: unattended run)" : "");
  if (mUnattended || TerminationRequested()) return;
  GtkWidget* box =
      gtk_message_dialog_new(TopWindow(), GtkDialogFlags(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
                             MessageType(icon), GTK_BUTTONS_OK, "%s", ValidUtf8(body).c_str());
  gtk_window_set_title(GTK_WINDOW(box), ValidUtf8(captionText).c_str());
  // Pushed before the run, so any dialog opened meanwhile, such as one from the shown hook, gets
  // this box as its parent.
  mOpen.push_back(GTK_WINDOW(box));
  CallShownHookSoon(GTK_WINDOW(box));
  const int closer =
      RegisterModalCloser([box] { gtk_dialog_response(GTK_DIALOG(box), GTK_RESPONSE_DELETE_EVENT); });
  gtk_dialog_run(GTK_DIALOG(box));
  UnregisterModalCloser(closer);
  mOpen.pop_back();
  gtk_widget_destroy(box);
}

// A non-modal notice, shown and returned from at once. It is kept in mNotices under its caption so
// CloseNotices can take it down. Unlike ShowMessage, it is shown even after termination was
// requested.
void GtkDialogs::ShowNotice(std::string_view caption, std::string_view text, MessageIcon icon) {
  const std::string captionText(caption), body(text);
  Logger::Instance().Log("Dialogs: notice: %s: %s%s", captionText.c_str(), body.c_str(),
                         mUnattended ? " (not shown: unattended run)" : "");
  if (mUnattended) return;
  GtkWidget* box = gtk_message_dialog_new(TopWindow(), GTK_DIALOG_DESTROY_WITH_PARENT, MessageType(icon),
                                          GTK_BUTTONS_OK, "%s", ValidUtf8(body).c_str());
  gtk_window_set_title(GTK_WINDOW(box), ValidUtf8(captionText).c_str());
  // Any answer, OK or the close box, destroys the box.
  g_signal_connect(box, "response", G_CALLBACK(gtk_widget_destroy), nullptr);
  mNotices.push_back({captionText, box});
  // Closed by the user, with its parent or by CloseNotices: forgotten.
  g_signal_connect(box, "destroy", G_CALLBACK(+[](GtkWidget* gone, gpointer self) {
                     std::erase_if(static_cast<GtkDialogs*>(self)->mNotices,
                                   [gone](const Notice& n) { return n.box == gone; });
                   }),
                   this);
  gtk_widget_show_all(box);
  CallShownHookSoon(GTK_WINDOW(box));
}

// The boxes are collected first because destroying one runs its destroy handler, which erases it
// from mNotices while the loop would still be walking that vector.
void GtkDialogs::CloseNotices(std::string_view caption) {
  std::vector<GtkWidget*> closing;
  for (const Notice& n : mNotices) {
    if (n.caption == caption) closing.push_back(n.box);
  }
  for (GtkWidget* box : closing) {
    Logger::Instance().Log("Dialogs: notice closed: %s", std::string(caption).c_str());
    gtk_widget_destroy(box);  // its destroy handler forgets it
  }
}

// Notices that outlive this object lose their destroy handler, so their later destruction no
// longer reaches this object.
GtkDialogs::~GtkDialogs() {
  for (const Notice& n : mNotices) g_signal_handlers_disconnect_by_data(n.box, this);
  // A chooser still open hears no more: its answer has nowhere to go.
  for (ChooserRun* run : std::vector<ChooserRun*>(mChoosers)) {
    UnregisterModalCloser(run->closer);
    // The search timeout may have ended on its own, so it is looked up by id before being
    // destroyed.
    if (GSource* pending = g_main_context_find_source_by_id(nullptr, run->search)) g_source_destroy(pending);
    g_signal_handler_disconnect(run->native, run->handler);
    gtk_native_dialog_destroy(GTK_NATIVE_DIALOG(run->native));
    g_object_unref(run->native);
    delete run;
  }
}

// Runs the Preferences dialog for `form` and returns true only for OK. Unattended or terminating
// runs return false at once without showing it.
bool GtkDialogs::RunPreferences(PreferencesForm& form) {
  if (mUnattended || TerminationRequested()) {
    Logger::Instance().Log("Dialogs: Preferences not opened (unattended run)");
    return false;
  }
  PreferencesView view(form, TopWindow());
  // While it is open, dialogs opened during its run get it as their parent.
  mOpen.push_back(view.Window());
  // What the status line says on opening (why the lists are empty, what the audio could not do).
  const std::string status = form.StatusText();
  Logger::Instance().Log("Preferences: opened%s%s", status.empty() ? "" : "; status: ", status.c_str());
  const bool ok = view.Run([&] { CallShownHookSoon(view.Window()); });
  mOpen.pop_back();
  Logger::Instance().Log("Preferences: closed with %s", ok ? "OK" : "Cancel");
  return ok;
}

// Asks whether to replace `file`, naming only its file name. No is the default and also the answer
// on termination. True comes only from Yes; the close box gives false.
bool GtkDialogs::ConfirmReplace(const std::filesystem::path& file) {
  GtkWidget* box = gtk_message_dialog_new(
      TopWindow(), GtkDialogFlags(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT), GTK_MESSAGE_QUESTION,
      GTK_BUTTONS_YES_NO, "A file named \"%s\" already exists. Do you want to replace it?",
      ValidUtf8(PathToUtf8(file.filename())).c_str());
  gtk_window_set_title(GTK_WINDOW(box), "Replace File");
  gtk_dialog_set_default_response(GTK_DIALOG(box), GTK_RESPONSE_NO);
  mOpen.push_back(GTK_WINDOW(box));
  CallShownHookSoon(GTK_WINDOW(box));
  const int closer = RegisterModalCloser([box] { gtk_dialog_response(GTK_DIALOG(box), GTK_RESPONSE_NO); });
  const int answer = gtk_dialog_run(GTK_DIALOG(box));
  UnregisterModalCloser(closer);
  mOpen.pop_back();
  gtk_widget_destroy(box);
  return answer == GTK_RESPONSE_YES;
}

// Opens a file chooser and returns at once; `done` later gets (true, path) or (false, empty path)
// from FinishChooser. In unattended runs `done` is called before this returns.
void GtkDialogs::OpenChooser(const FileDialogRequest& request, FileChosen done) {
  const bool save = request.kind == FileDialogKind::kSaveFile;
  const bool folder = request.kind == FileDialogKind::kFolder;
  if (mUnattended) {
    Logger::Instance().Log("Dialogs: file chooser not opened (unattended run)");
    done(false, {});
    return;
  }
  const GtkFileChooserAction action = save     ? GTK_FILE_CHOOSER_ACTION_SAVE
                                      : folder ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER
                                               : GTK_FILE_CHOOSER_ACTION_OPEN;
  const std::string title = !request.title.empty() ? ValidUtf8(request.title)
                            : save                 ? "Save File"
                            : folder               ? "Choose Folder"
                                                   : "Open File";
  // The windows there before the chooser (GTK's own chooser window is made with the native one).
  GList* before = gtk_window_list_toplevels();
  GtkFileChooserNative* native =
      gtk_file_chooser_native_new(title.c_str(), TopWindow(), action, save ? "_Save" : "_Open", "_Cancel");
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(native);
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(native), TRUE);
  gtk_file_chooser_set_local_only(chooser, TRUE);
  for (std::size_t i = 0; i < request.filters.size(); ++i) {
    GtkFileFilter* filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, ValidUtf8(request.filters[i].name).c_str());
    for (const std::string& pattern : request.filters[i].patterns)
      gtk_file_filter_add_pattern(filter, CaseBlindPattern(pattern).c_str());
    gtk_file_chooser_add_filter(chooser, filter);  // takes the floating reference
    // The first filter is the one selected when the chooser opens.
    if (i == 0) gtk_file_chooser_set_filter(chooser, filter);
  }
  if (save) {
    // GTK asks before a name chosen in the chooser overwrites an existing file.
    gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
    if (!request.fileName.empty())
      gtk_file_chooser_set_current_name(chooser, ValidUtf8(request.fileName).c_str());
  }
  std::error_code ec;
  // The request's folder every time, never the chooser's memory of the last one.
  if (!request.initialFolder.empty() && std::filesystem::is_directory(request.initialFolder, ec)) {
    gtk_file_chooser_set_current_folder(chooser, request.initialFolder.c_str());
  }

  // The run holds the request and `done` until FinishChooser, and takes over the native dialog's
  // creation reference.
  auto* run = new ChooserRun{this, request, std::move(done), native};
  mChoosers.push_back(run);
  run->handler =
      g_signal_connect(native, "response", G_CALLBACK(+[](GtkNativeDialog*, gint response, gpointer data) {
                         auto* r = static_cast<ChooserRun*>(data);
                         GuardedCall("Dialogs", [r, response] { r->self->FinishChooser(r, response); });
                       }),
                       run);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(native));
  // GTK's own chooser (no portal) shows on a later turn of the loop: look for it until it is up.
  struct Search {
    GtkDialogs* self;
    GList* before;
    int tries = 0;
  };
  // Checks every 20 ms, up to 500 tries (about ten seconds), for GTK's chooser window and hands it
  // to the shown hook once. The destroy notify frees the search state however the timeout ends.
  run->search = g_timeout_add_full(
      G_PRIORITY_DEFAULT, 20,
      [](gpointer data) -> gboolean {
        auto* s = static_cast<Search*>(data);
        if (GtkWindow* shown = NewChooserWindow(s->before)) {
          s->self->CallShownHookSoon(shown);
          return G_SOURCE_REMOVE;
        }
        return ++s->tries >= 500 ? G_SOURCE_REMOVE : G_SOURCE_CONTINUE;  // a portal's is not ours to see
      },
      new Search{this, before},
      [](gpointer data) {
        auto* s = static_cast<Search*>(data);
        g_list_free(s->before);
        delete s;
      });
  // The program closing ends the chooser as Cancel would.
  run->closer = RegisterModalCloser([this, run] {
    if (std::find(mChoosers.begin(), mChoosers.end(), run) == mChoosers.end()) return;
    FinishChooser(run, GTK_RESPONSE_CANCEL);
  });
}

// Ends one chooser run exactly once: it unhooks the run, reads the chosen path on Accept, releases
// the native dialog and calls `done`. Later calls for the same run, such as a response arriving
// after the closer, return at once.
void GtkDialogs::FinishChooser(ChooserRun* run, int response) {
  if (std::find(mChoosers.begin(), mChoosers.end(), run) == mChoosers.end()) return;  // answered already
  std::erase(mChoosers, run);
  UnregisterModalCloser(run->closer);
  // Gone already when it found the chooser or gave up: looked up, never removed twice.
  if (GSource* pending = g_main_context_find_source_by_id(nullptr, run->search)) g_source_destroy(pending);
  g_signal_handler_disconnect(run->native, run->handler);
  std::filesystem::path path;
  if (response == GTK_RESPONSE_ACCEPT) {
    if (gchar* name = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(run->native))) {
      path = name;
      g_free(name);
    }
  }
  gtk_native_dialog_hide(GTK_NATIVE_DIALOG(run->native));
  g_object_unref(run->native);
  // The run is deleted when this function returns, after `done` has been called.
  const std::unique_ptr<ChooserRun> owned(run);
  const FileDialogRequest& request = run->request;
  const bool save = request.kind == FileDialogKind::kSaveFile;
  const bool folder = request.kind == FileDialogKind::kFolder;
  std::error_code ec;
  // With defaultExtension "mvp", a chosen name "song" becomes "song.mvp".
  if (!path.empty() && save && !request.defaultExtension.empty() && !path.filename().has_extension()) {
    // The chooser confirmed the bare name only; the name that is saved must be confirmed too.
    path += "." + request.defaultExtension;
    // Declining the replace clears the path, so `done` reports that nothing was chosen.
    if (std::filesystem::exists(path, ec) && !ConfirmReplace(path)) path.clear();
  }
  // A folder must exist as a directory and an opened file as a regular file. A save path is not
  // checked, since it need not exist yet.
  if (!path.empty() && (folder ? !std::filesystem::is_directory(path, ec)
                               : (!save && !std::filesystem::is_regular_file(path, ec)))) {
    path.clear();
  }
  if (!path.empty()) Logger::Instance().Log("Dialogs: chose %s", PathToUtf8(path).c_str());
  run->done(!path.empty(), path);
}

// Either hands `done` to a chooser that answers later or, when choosers may not answer later,
// waits in ShowFileDialog and calls `done` before returning.
void GtkDialogs::ChooseFile(const FileDialogRequest& request, FileChosen done) {
  if (mChoosersAnswerLater) {
    OpenChooser(request, std::move(done));
    return;
  }
  std::filesystem::path chosen;
  const bool ok = ShowFileDialog(request, chosen);
  done(ok, chosen);
}

// Runs a chooser and waits for its answer in a nested main loop; `chosen` is set only when
// something was chosen.
bool GtkDialogs::ShowFileDialog(const FileDialogRequest& request, std::filesystem::path& chosen) {
  struct Wait {
    GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
    bool done = false;
    bool ok = false;
    std::filesystem::path path;
  } wait;
  // `wait` lives in this stack frame. The callback may run before OpenChooser returns (in an
  // unattended run), hence the done check before the loop.
  OpenChooser(request, [&wait](bool ok, const std::filesystem::path& path) {
    wait.ok = ok;
    wait.path = path;
    wait.done = true;
    g_main_loop_quit(wait.loop);
  });
  if (!wait.done) g_main_loop_run(wait.loop);
  g_main_loop_unref(wait.loop);
  if (wait.ok) chosen = wait.path;
  return wait.ok;
}

}  // namespace mv7::platform
