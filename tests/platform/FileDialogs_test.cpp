// The file dialogs' names and requests: DefaultFileName's cases and what each dialog type asks
// the Dialogs seam for.
#include "platform/FileDialogs.h"

#include <gtest/gtest.h>

#include "platform/fakes/DialogsFake.h"

using namespace mv7::platform;

namespace {

TEST(FileDialogs, DefaultFileName) {
  // An empty name gets "Init" plus the type's extension; a name already ending in it is kept, even
  // in another case.
  EXPECT_EQ(DefaultFileName(FileDialogType::Patch, ""), "Init.mvp");
  EXPECT_EQ(DefaultFileName(FileDialogType::Patch, "Bass.MVP"), "Bass.MVP");
  EXPECT_EQ(DefaultFileName(FileDialogType::Patch, "mvp"), "mvp.mvp") << "shorter than the extension";
  // ".syx" is not this type's default extension, so "mid" is still appended.
  EXPECT_EQ(DefaultFileName(FileDialogType::Mks80Dump, "dump.syx"), "dump.syx.mid");
  EXPECT_EQ(DefaultFileName(FileDialogType::MidiMapDialog, "Map"), "Map.mvm");
  // The any-file type adds no extension.
  EXPECT_EQ(DefaultFileName(FileDialogType::AnyFile, "notes"), "notes");
  EXPECT_EQ(DefaultFileName(FileDialogType::AnyFile, ""), "Init");
}

TEST(FileDialogs, EachTypeAsksForItsFiltersAndExtension) {
  // The all-files filter comes last in every typed dialog and is the only one for any file.
  const FileFilter all{"All Files (*.*)", {"*"}};
  const struct {
    FileDialogType type;
    std::vector<FileFilter> filters;
    const char* extension;
  } cases[] = {
      {FileDialogType::Patch, {{"Morva-7 Patch (*.mvp)", {"*.mvp"}}, all}, "mvp"},
      {FileDialogType::Mks80Dump, {{"MKS-80 Dump (*.mid;*.syx)", {"*.mid", "*.midi", "*.syx"}}, all}, "mid"},
      {FileDialogType::MidiMapDialog, {{"Morva7 MIDI Map (*.mvm)", {"*.mvm"}}, all}, "mvm"},
      {FileDialogType::AnyFile, {all}, ""},
  };
  for (const auto& c : cases) {
    // A fresh fake per case; its one queued answer goes to the first dialog, so the second finds
    // none and reports a cancel.
    DialogsFake dialogs;
    dialogs.QueueFileAnswer(std::filesystem::path("/p/chosen"));
    std::filesystem::path chosen;
    // true asks for a save dialog, false for an open one, as the recorded kinds show.
    EXPECT_TRUE(ShowFileDialog(dialogs, c.type, true, "/lib", "", chosen));
    EXPECT_EQ(chosen, "/p/chosen");
    EXPECT_FALSE(ShowFileDialog(dialogs, c.type, false, "", "", chosen)) << "no answer queued: cancelled";
    // Both dialogs are recorded, the cancelled one too.
    ASSERT_EQ(dialogs.FileRequests().size(), 2u);
    const FileDialogRequest& save = dialogs.FileRequests()[0];
    const FileDialogRequest& open = dialogs.FileRequests()[1];
    EXPECT_EQ(save.kind, FileDialogKind::kSaveFile);
    EXPECT_EQ(save.filters, c.filters);
    EXPECT_EQ(save.defaultExtension, c.extension);
    EXPECT_EQ(save.initialFolder, "/lib");
    EXPECT_EQ(save.fileName, DefaultFileName(c.type, "")) << "a save dialog always offers a name";
    EXPECT_EQ(open.kind, FileDialogKind::kOpenFile);
    EXPECT_EQ(open.fileName, "") << "an open dialog with no name offers none";
    EXPECT_TRUE(open.initialFolder.empty());
  }
  DialogsFake dialogs;
  std::filesystem::path chosen;
  // An open dialog given a name still offers it with the extension added.
  ShowFileDialog(dialogs, FileDialogType::Patch, false, "", "Lead", chosen);
  EXPECT_EQ(dialogs.FileRequests()[0].fileName, "Lead.mvp");
  ShowFolderDialog(dialogs, "/start", "Pick a Folder", chosen);
  // A folder dialog records its title and has no filters.
  EXPECT_EQ(dialogs.FileRequests()[1].kind, FileDialogKind::kFolder);
  EXPECT_EQ(dialogs.FileRequests()[1].title, "Pick a Folder");
  EXPECT_TRUE(dialogs.FileRequests()[1].filters.empty());
}

}  // namespace
