// The file and folder dialogs of the patch library, the dump files and the MIDI map files: what
// each dialog type lists and offers, built into a request for the Dialogs seam. The choosers
// themselves are the seam's (GtkDialogs: the desktop's own; DialogsFake in tests).
// User-interface thread (the choosers are modal). Tests: tests/platform/FileDialogs_test.cpp.
#pragma once

#include <filesystem>
#include <string>

#include "platform/Dialogs.h"

namespace mv7::platform {

enum class FileDialogType { Patch, Mks80Dump, MidiMapDialog, AnyFile };

// The type's extension with its dot (".mvp"), "" for AnyFile.
std::string FileDialogExtension(FileDialogType type);

// The name offered in a dialog: "Init" for an empty name; the type's extension appended unless
// the name already ends with it in any letter case. UTF-8 in and out.
std::string DefaultFileName(FileDialogType type, const std::string& name);

// The request a dialog of `type` makes: the type's filter first, then "All Files (*.*)"
// (AnyFile lists only that), the default extension, the initial folder, and for a save dialog
// or a non-empty name the DefaultFileName.
FileDialogRequest MakeFileDialogRequest(FileDialogType type, bool save,
                                        const std::filesystem::path& initialFolder,
                                        const std::string& defaultName);

// Shows the file dialog; true with `path` when the user chose a file.
bool ShowFileDialog(Dialogs& dialogs, FileDialogType type, bool save,
                    const std::filesystem::path& initialFolder, const std::string& defaultName,
                    std::filesystem::path& path);

// The same, answered through `done` (Dialogs::ChooseFile), for callers that never wait.
void ChooseFile(Dialogs& dialogs, FileDialogType type, bool save, const std::filesystem::path& initialFolder,
                const std::string& defaultName, Dialogs::FileChosen done);
void ChooseFolder(Dialogs& dialogs, const std::filesystem::path& initialFolder, const std::string& title,
                  Dialogs::FileChosen done);

// Shows the folder dialog (title "" for the chooser's own); true with `path` when chosen.
bool ShowFolderDialog(Dialogs& dialogs, const std::filesystem::path& initialFolder, const std::string& title,
                      std::filesystem::path& path);

}  // namespace mv7::platform
