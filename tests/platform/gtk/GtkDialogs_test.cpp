// The GTK dialogs on a real X server: the Preferences view shows what its form holds, passes each
// user action to the form and shows the form's answer (a refused choice snaps back), Apply keeps
// the dialog open, OK and Esc end it; message boxes carry their caption and text, and an
// unattended run never shows one.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "GtkTestKit.h"
#include "platform/gtk/GtkDialogs.h"

using mv7::platform::CheckItemView;
using mv7::platform::ComboView;
using mv7::platform::PrefsButton;
using mv7::platform::PrefsCombo;
using mv7::test::PumpUntil;

namespace {

class FakeForm final : public mv7::platform::PreferencesForm {
 public:
  std::map<PrefsCombo, ComboView> combos;
  std::vector<CheckItemView> inputs{{"Keys", true}, {"Pads", false}, {"Ünïcödé Port", false}};
  std::vector<std::pair<PrefsCombo, int>> picks;
  std::vector<std::pair<int, bool>> toggles;
  std::vector<PrefsButton> buttons;
  std::uint64_t revision = 1;

  FakeForm() {
    combos[PrefsCombo::kDriver] = {{"PulseAudio", "JACK"}, 0, true};
    combos[PrefsCombo::kInputDevice] = {{"Mic"}, 0, false};
    combos[PrefsCombo::kOutputDevice] = {{"Speakers", std::string("Bad \xff name")}, 1, true};
    combos[PrefsCombo::kBufferSize] = {{"32", "64", "96"}, 1, true};
    combos[PrefsCombo::kInputRight] = {{"1", "2"}, 1, true};
  }
  ComboView Combo(PrefsCombo c) const override {
    auto it = combos.find(c);
    return it == combos.end() ? ComboView{} : it->second;
  }
  std::vector<CheckItemView> MidiInputs() const override { return inputs; }
  bool ConfigEnabled() const override { return false; }
  std::string StatusText() const override { return status; }
  std::string status;
  std::uint64_t Revision() const override { return revision; }
  void OnComboSelected(PrefsCombo c, int index) override {
    picks.emplace_back(c, index);
    ++revision;
    if (c != PrefsCombo::kInputRight) combos[c].selected = index;  // the right channel snaps back
  }
  void OnMidiInputToggled(int index, bool checked) override {
    toggles.emplace_back(index, checked);
    ++revision;
    if (index != 1) inputs[std::size_t(index)].checked = checked;  // "Pads" is busy
  }
  bool OnButton(PrefsButton b) override {
    buttons.push_back(b);
    return b == PrefsButton::kOk || b == PrefsButton::kCancel;
  }
};

// The view marks each combo with its role plus one.
GtkComboBox* FindCombo(GtkWindow* dialog, PrefsCombo which) {
  GtkComboBox* found = nullptr;
  mv7::test::ForEachWidget(GTK_WIDGET(dialog), [&](GtkWidget* w) {
    if (GTK_IS_COMBO_BOX(w) &&
        GPOINTER_TO_INT(g_object_get_data(G_OBJECT(w), "mv7-combo")) == int(which) + 1) {
      found = GTK_COMBO_BOX(w);
    }
  });
  return found;
}

GtkTreeView* FindList(GtkWindow* dialog) {
  GtkTreeView* found = nullptr;
  mv7::test::ForEachWidget(GTK_WIDGET(dialog), [&](GtkWidget* w) {
    if (GTK_IS_TREE_VIEW(w)) found = GTK_TREE_VIEW(w);
  });
  return found;
}

std::vector<bool> Checks(GtkTreeView* list) {
  std::vector<bool> checks;
  GtkTreeModel* model = gtk_tree_view_get_model(list);
  GtkTreeIter it;
  for (bool ok = gtk_tree_model_get_iter_first(model, &it); ok; ok = gtk_tree_model_iter_next(model, &it)) {
    gboolean on = FALSE;
    gtk_tree_model_get(model, &it, 0, &on, -1);
    checks.push_back(on);
  }
  return checks;
}

// Saves what `window` shows when MV7_TEST_SNAPSHOT_DIR names a folder (to look at the layout).
void MaybeSnapshot(GtkWindow* window, const char* name) {
  const char* dir = std::getenv("MV7_TEST_SNAPSHOT_DIR");
  if (!dir) return;
  mv7::test::PumpFor(300);
  GdkWindow* w = gtk_widget_get_window(GTK_WIDGET(window));
  GdkPixbuf* pb = gdk_pixbuf_get_from_window(w, 0, 0, gdk_window_get_width(w), gdk_window_get_height(w));
  if (pb) {
    gdk_pixbuf_save(pb, (std::string(dir) + "/" + name + ".png").c_str(), "png", nullptr, nullptr);
    g_object_unref(pb);
  }
}

struct GtkDialogsTest : mv7::test::GtkDisplayTest {
  mv7::platform::GtkDialogs dialogs;
  FakeForm form;
  int shown = 0;
};

}  // namespace

TEST_F(GtkDialogsTest, PreferencesViewShowsTheFormAndPassesActions) {
  dialogs.SetShownHook([&](GtkWindow* dialog) {
    ++shown;
    EXPECT_STREQ(gtk_window_get_title(dialog), "Preferences");
    EXPECT_TRUE(gtk_window_get_modal(dialog));
    MaybeSnapshot(dialog, "preferences");

    GtkComboBox* driver = FindCombo(dialog, PrefsCombo::kDriver);
    GtkComboBox* input = FindCombo(dialog, PrefsCombo::kInputDevice);
    GtkComboBox* output = FindCombo(dialog, PrefsCombo::kOutputDevice);
    GtkComboBox* buffer = FindCombo(dialog, PrefsCombo::kBufferSize);
    GtkComboBox* right = FindCombo(dialog, PrefsCombo::kInputRight);
    ASSERT_TRUE(driver && input && output && buffer && right);
    EXPECT_EQ(gtk_combo_box_get_active(driver), 0);
    EXPECT_FALSE(gtk_widget_get_sensitive(GTK_WIDGET(input)));
    EXPECT_EQ(gtk_combo_box_get_active(output), 1);  // an invalid name is shown, not refused
    EXPECT_EQ(gtk_combo_box_get_active(buffer), 1);
    GtkTreeView* list = FindList(dialog);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(Checks(list), (std::vector<bool>{true, false, false}));

    gtk_combo_box_set_active(buffer, 2);  // as the user's choice arrives
    EXPECT_EQ(form.picks.back(), std::make_pair(PrefsCombo::kBufferSize, 2));
    gtk_combo_box_set_active(right, 0);
    EXPECT_EQ(form.picks.back(), std::make_pair(PrefsCombo::kInputRight, 0));
    EXPECT_EQ(gtk_combo_box_get_active(right), 1) << "the refused choice snaps back";

    // The user clicks the check boxes of "Pads" (busy: stays unchecked) and the third port.
    GtkCellRenderer* toggle = nullptr;
    GList* cells = gtk_cell_layout_get_cells(GTK_CELL_LAYOUT(gtk_tree_view_get_column(list, 0)));
    toggle = GTK_CELL_RENDERER(cells->data);
    g_list_free(cells);
    g_signal_emit_by_name(toggle, "toggled", "1");
    g_signal_emit_by_name(toggle, "toggled", "2");
    EXPECT_EQ(form.toggles, (std::vector<std::pair<int, bool>>{{1, true}, {2, true}}));
    EXPECT_EQ(Checks(list), (std::vector<bool>{true, false, true}));

    gtk_dialog_response(GTK_DIALOG(dialog), 1);  // Apply: the dialog stays
    EXPECT_TRUE(gtk_widget_get_visible(GTK_WIDGET(dialog)));
    gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);
  });
  EXPECT_TRUE(dialogs.RunPreferences(form));
  EXPECT_EQ(shown, 1);
  EXPECT_EQ(form.buttons, (std::vector<PrefsButton>{PrefsButton::kApply, PrefsButton::kOk}));
}

TEST_F(GtkDialogsTest, EscapeCancelsThePreferences) {
  dialogs.SetShownHook([&](GtkWindow* dialog) { mv7::test::TypeKey(dialog, XK_Escape, false); });
  EXPECT_FALSE(dialogs.RunPreferences(form));
  EXPECT_EQ(form.buttons, (std::vector<PrefsButton>{PrefsButton::kCancel}));
}

TEST_F(GtkDialogsTest, MessageBoxShowsCaptionAndTextOverTheParent) {
  GtkWidget* parent = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_widget_show(parent);
  dialogs.SetParent(GTK_WINDOW(parent));
  std::string text;
  dialogs.SetShownHook([&](GtkWindow* box) {
    ++shown;
    EXPECT_STREQ(gtk_window_get_title(box), "Morva-7");
    EXPECT_EQ(gtk_window_get_transient_for(box), GTK_WINDOW(parent));
    gchar* t = nullptr;
    g_object_get(box, "text", &t, nullptr);
    text = t ? t : "";
    g_free(t);
    MaybeSnapshot(box, "message");
    gtk_dialog_response(GTK_DIALOG(box), GTK_RESPONSE_OK);
  });
  dialogs.ShowMessage("Morva-7", "The MIDI port could not be selected.\n\nポート",
                      mv7::platform::MessageIcon::kWarning);
  EXPECT_EQ(shown, 1);
  EXPECT_EQ(text, "The MIDI port could not be selected.\n\nポート");
  gtk_widget_destroy(parent);
}

TEST_F(GtkDialogsTest, UnattendedRunsShowNothing) {
  dialogs.SetUnattended(true);
  dialogs.SetShownHook([&](GtkWindow*) { ++shown; });
  dialogs.ShowMessage("Error", "Please check the audio settings", mv7::platform::MessageIcon::kError);
  EXPECT_FALSE(dialogs.RunPreferences(form));
  mv7::test::PumpFor(100);
  EXPECT_EQ(shown, 0);
  EXPECT_TRUE(form.buttons.empty());
}

TEST_F(GtkDialogsTest, TheStatusLineShowsWhatFailedOnlyWhenSomethingDid) {
  form.status = "JACK: the audio device could not be opened.";
  bool shownText = false, hiddenWhenEmpty = false;
  dialogs.SetShownHook([&](GtkWindow* dialog) {
    const auto statusVisible = [&](const std::string& text) {
      bool found = false;
      mv7::test::ForEachWidget(GTK_WIDGET(dialog), [&](GtkWidget* w) {
        if (GTK_IS_LABEL(w) && gtk_label_get_text(GTK_LABEL(w)) == text && gtk_widget_get_visible(w))
          found = true;
      });
      return found;
    };
    shownText = statusVisible(form.status);
    form.status.clear();
    ++form.revision;
    gtk_dialog_response(GTK_DIALOG(dialog), 1);  // Apply: the view reads the form again
    hiddenWhenEmpty = !statusVisible("JACK: the audio device could not be opened.");
    gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL);
  });
  EXPECT_FALSE(dialogs.RunPreferences(form));
  EXPECT_TRUE(shownText);
  EXPECT_TRUE(hiddenWhenEmpty);
}

TEST_F(GtkDialogsTest, ANoticeReturnsAtOnceAndClosesItselfOnOk) {
  GtkWidget* parent = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_widget_show(parent);
  dialogs.SetParent(GTK_WINDOW(parent));
  GtkWindow* notice = nullptr;
  dialogs.SetShownHook([&](GtkWindow* box) { notice = box; });
  dialogs.ShowNotice("Audio", "No audio device was found.", mv7::platform::MessageIcon::kWarning);
  ASSERT_TRUE(mv7::test::PumpUntil([&] { return notice != nullptr; }));  // shown after the call returned
  EXPECT_STREQ(gtk_window_get_title(notice), "Audio");
  EXPECT_FALSE(gtk_window_get_modal(notice));
  EXPECT_EQ(gtk_window_get_transient_for(notice), GTK_WINDOW(parent));
  g_object_add_weak_pointer(G_OBJECT(notice), reinterpret_cast<gpointer*>(&notice));
  gtk_dialog_response(GTK_DIALOG(notice), GTK_RESPONSE_OK);
  EXPECT_TRUE(mv7::test::PumpUntil([&] { return notice == nullptr; }));
  gtk_widget_destroy(parent);
}

TEST_F(GtkDialogsTest, ANoticeThatNoLongerHoldsIsClosedAndOthersStay) {
  GtkWidget* parent = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_widget_show(parent);
  dialogs.SetParent(GTK_WINDOW(parent));
  std::vector<GtkWindow*> shown;
  dialogs.SetShownHook([&](GtkWindow* box) { shown.push_back(box); });
  dialogs.ShowNotice("Audio", "JACK: the server stopped.", mv7::platform::MessageIcon::kWarning);
  dialogs.ShowNotice("Other", "Something else.", mv7::platform::MessageIcon::kInfo);
  ASSERT_TRUE(mv7::test::PumpUntil([&] { return shown.size() == 2; }));
  GtkWindow* audio = shown[0];
  GtkWindow* other = shown[1];
  g_object_add_weak_pointer(G_OBJECT(audio), reinterpret_cast<gpointer*>(&audio));
  g_object_add_weak_pointer(G_OBJECT(other), reinterpret_cast<gpointer*>(&other));
  dialogs.CloseNotices("Audio");
  EXPECT_TRUE(mv7::test::PumpUntil([&] { return audio == nullptr; }));
  EXPECT_NE(other, nullptr);
  // One the user closed already is simply not there to close.
  gtk_dialog_response(GTK_DIALOG(other), GTK_RESPONSE_OK);
  EXPECT_TRUE(mv7::test::PumpUntil([&] { return other == nullptr; }));
  dialogs.CloseNotices("Other");
  gtk_widget_destroy(parent);
}

TEST_F(GtkDialogsTest, ATerminationSignalDuringAStartBoxEndsItAndTheLoopDoesNotStart) {
  // A signal taken by a box's own loop before the main loop runs used to be lost: the program
  // then ran on after SIGTERM.
  mv7::platform::QuitGtkLoopOnTerminationSignals();
  dialogs.SetShownHook([&](GtkWindow*) {
    ++shown;
    ::raise(SIGTERM);
  });
  dialogs.ShowMessage("Error", "Please check the audio settings", mv7::platform::MessageIcon::kError);
  EXPECT_EQ(shown, 1);
  EXPECT_TRUE(mv7::platform::TerminationRequested());
  EXPECT_TRUE(mv7::platform::RunGtkLoop());  // returns at once instead of running on
  dialogs.ShowMessage("Error", "again", mv7::platform::MessageIcon::kError);
  EXPECT_FALSE(dialogs.RunPreferences(form));
  mv7::test::PumpFor(100);
  EXPECT_EQ(shown, 1) << "no box opens once the program is closing";
}
