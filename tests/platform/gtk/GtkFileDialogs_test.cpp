// The desktop's file choosers through GtkDialogs on a real X server (no portal there, so GTK's
// own dialog shows; the test plays the user through the shown hook): a bare save name gets the
// type's extension, a name that then hits an existing file is asked about, Cancel is false, the
// chooser opens in the given folder with its filter blind to letter case, and a page message
// sent while a chooser runs is handled after the message that opened it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/TestEnv.h"
#include "platform/FileDialogs.h"
#include "platform/gtk/GtkDialogs.h"
#include "plugin/framework/RecordingApi.h"
// After the plug-in's headers: X11 defines KeyPress as a macro.
#include "GtkTestKit.h"
#undef KeyPress

namespace fs = std::filesystem;
using mv7::platform::FileDialogType;

namespace {

struct Chooser : mv7::test::GtkDisplayTest {
  mv7::platform::GtkDialogs dialogs;
  fs::path dir;
  std::vector<std::string> shown;  // what the user saw, in order
  // The user's answers: the name typed in a chooser (empty: Cancel), the answer to a question.
  std::string typedName = "Bass";
  bool replace = true;

  void SetUp() override {
    GtkDisplayTest::SetUp();
    if (HasFatalFailure()) return;
    dir = mv7::test::MakeTempDir("library");
    dialogs.SetShownHook([this](GtkWindow* w) {
      if (GTK_IS_FILE_CHOOSER(w)) {
        gchar* folder = gtk_file_chooser_get_current_folder(GTK_FILE_CHOOSER(w));
        GtkFileFilter* filter = gtk_file_chooser_get_filter(GTK_FILE_CHOOSER(w));
        shown.push_back(std::string("chooser in ") + (folder ? folder : "?") + " with " +
                        (filter ? gtk_file_filter_get_name(filter) : "no filter"));
        g_free(folder);
        if (typedName.empty()) {
          gtk_dialog_response(GTK_DIALOG(w), GTK_RESPONSE_CANCEL);
          return;
        }
        if (gtk_file_chooser_get_action(GTK_FILE_CHOOSER(w)) == GTK_FILE_CHOOSER_ACTION_SAVE) {
          gtk_file_chooser_set_current_name(GTK_FILE_CHOOSER(w), typedName.c_str());
        } else {
          gtk_file_chooser_set_filename(GTK_FILE_CHOOSER(w), (dir / typedName).c_str());
        }
        gtk_dialog_response(GTK_DIALOG(w), GTK_RESPONSE_ACCEPT);
      } else if (GTK_IS_MESSAGE_DIALOG(w)) {
        shown.push_back(std::string("question: ") + gtk_window_get_title(w));
        gtk_dialog_response(GTK_DIALOG(w), replace ? GTK_RESPONSE_YES : GTK_RESPONSE_NO);
      }
    });
  }
};

TEST_F(Chooser, ABareSaveNameGetsTheTypesExtension) {
  fs::path chosen;
  ASSERT_TRUE(ShowFileDialog(dialogs, FileDialogType::Patch, true, dir, "", chosen));
  EXPECT_EQ(chosen, dir / "Bass.mvp");
  EXPECT_EQ(shown, std::vector<std::string>{"chooser in " + dir.string() + " with Morva-7 Patch (*.mvp)"});
}

TEST_F(Chooser, ANameThatBecomesAnExistingFileIsAskedAbout) {
  std::ofstream(dir / "Bass.mvp") << "{}";
  fs::path chosen;
  replace = false;
  EXPECT_FALSE(ShowFileDialog(dialogs, FileDialogType::Patch, true, dir, "", chosen));
  EXPECT_TRUE(chosen.empty());
  replace = true;
  ASSERT_TRUE(ShowFileDialog(dialogs, FileDialogType::Patch, true, dir, "", chosen));
  EXPECT_EQ(chosen, dir / "Bass.mvp");
  ASSERT_EQ(shown.size(), 4u);
  EXPECT_EQ(shown[1], "question: Replace File");
}

TEST_F(Chooser, CancelIsFalse) {
  typedName.clear();
  fs::path chosen;
  EXPECT_FALSE(ShowFileDialog(dialogs, FileDialogType::Mks80Dump, false, dir, "", chosen));
  EXPECT_FALSE(mv7::platform::ShowFolderDialog(dialogs, dir, "Pick", chosen));
  EXPECT_EQ(shown.size(), 2u);
}

TEST_F(Chooser, OpenTakesAnExistingFileWhateverTheLetterCase) {
  std::ofstream(dir / "LEAD.MVP") << "{}";
  typedName = "LEAD.MVP";
  fs::path chosen;
  ASSERT_TRUE(ShowFileDialog(dialogs, FileDialogType::Patch, false, dir, "", chosen));
  EXPECT_EQ(chosen, dir / "LEAD.MVP");

  // The filter itself, as GTK applies it to the listing.
  GtkFileFilter* filter = nullptr;
  dialogs.SetShownHook([&](GtkWindow* w) {
    filter = gtk_file_chooser_get_filter(GTK_FILE_CHOOSER(w));
    if (filter) g_object_ref(filter);
    gtk_dialog_response(GTK_DIALOG(w), GTK_RESPONSE_CANCEL);
  });
  ShowFileDialog(dialogs, FileDialogType::Mks80Dump, false, dir, "", chosen);
  ASSERT_NE(filter, nullptr);
  for (const auto& [name, listed] : std::vector<std::pair<const char*, bool>>{
           {"bank.mid", true}, {"BANK.MID", true}, {"Bank.Syx", true}, {"a.midi", true}, {"a.mvp", false}}) {
    GtkFileFilterInfo info{};
    info.contains = GTK_FILE_FILTER_DISPLAY_NAME;
    info.display_name = name;
    EXPECT_EQ(gtk_file_filter_filter(filter, &info) != FALSE, listed) << name;
  }
  g_object_unref(filter);
}

TEST_F(Chooser, APageMessageSentWhileAChooserRunsIsHandledAfter) {
  struct OpeningPlugin : mv7::test::RecordingApi {
    using RecordingApi::RecordingApi;
    mv7::platform::GtkDialogs* dialogs = nullptr;
    bool OnMessage(int msgTag, int ctrlTag, int size, const void* data) override {
      calls.push_back("start " + std::to_string(msgTag));
      if (msgTag == 202) {
        fs::path chosen;
        ShowFileDialog(*dialogs, FileDialogType::Patch, true, {}, "", chosen);
      }
      calls.push_back("end " + std::to_string(msgTag));
      return true;
    }
  };
  mv7::platform::FakeWebViewFactory views;
  OpeningPlugin plugin(nullptr, iplug::kApiStandalone, mv7::test::RecordingConfig(), &views);
  plugin.dialogs = &dialogs;
  int parent = 0;
  plugin.OpenWindow(&parent);
  mv7::platform::FakeWebView* view = views.Current();
  ASSERT_NE(view, nullptr);
  view->CompleteCreation();
  typedName.clear();
  dialogs.SetShownHook([&](GtkWindow* w) {
    plugin.calls.push_back("chooser up");
    view->PostFromPage(R"({"msg":"SAMFUI","msgTag":203,"ctrlTag":-1})");
    gtk_dialog_response(GTK_DIALOG(w), GTK_RESPONSE_CANCEL);
  });
  view->PostFromPage(R"({"msg":"SAMFUI","msgTag":202,"ctrlTag":-1})");
  EXPECT_EQ(plugin.calls,
            (std::vector<std::string>{"start 202", "chooser up", "end 202", "start 203", "end 203"}));
}

}  // namespace
