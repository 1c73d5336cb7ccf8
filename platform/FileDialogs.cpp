/*
 * Builds the Dialogs seam's requests for the patch, dump and MIDI map choosers from one table row
 * per FileDialogType: its filter, its extension and the name offered. The Show* functions wait for
 * a modal chooser, and Choose* answers through a callback. Folder choosers use a request of their
 * own, with no filters.
 */
#include "platform/FileDialogs.h"

#include <algorithm>
#include <cctype>

namespace mv7::platform {

namespace {

struct TypeRow {
  const char* filterName;
  std::vector<std::string> patterns;
  const char* extension;  // without the dot
};

// Indexes by the enum's value, so the rows must stay in FileDialogType's order: Patch, Mks80Dump,
// MidiMapDialog, AnyFile.
const TypeRow& Row(FileDialogType type) {
  static const TypeRow rows[] = {
      {"Morva-7 Patch (*.mvp)", {"*.mvp"}, "mvp"},
      {"MKS-80 Dump (*.mid;*.syx)", {"*.mid", "*.midi", "*.syx"}, "mid"},
      {"Morva7 MIDI Map (*.mvm)", {"*.mvm"}, "mvm"},
      {"All Files (*.*)", {"*.*"}, ""},
  };
  return rows[static_cast<int>(type)];
}

const FileFilter kAllFiles{"All Files (*.*)", {"*"}};

// Folds case byte by byte with std::tolower on unsigned char values, so ".MVP" matches ".mvp"; a
// tail longer than the text never matches.
bool EndsWithNoCase(const std::string& text, const std::string& tail) {
  if (tail.size() > text.size()) return false;
  return std::equal(
      tail.begin(), tail.end(), text.end() - static_cast<std::ptrdiff_t>(tail.size()), [](char a, char b) {
        return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
      });
}

}  // namespace

std::string FileDialogExtension(FileDialogType type) {
  const char* ext = Row(type).extension;
  // An empty extension (AnyFile) gives "" rather than a lone dot.
  return *ext ? std::string(".") + ext : std::string();
}

std::string DefaultFileName(FileDialogType type, const std::string& name) {
  // Example: Patch with "" gives "Init.mvp", "Bass.MVP" stays as it is, and AnyFile appends
  // nothing.
  std::string out = name.empty() ? "Init" : name;
  const std::string ext = FileDialogExtension(type);
  if (!ext.empty() && !EndsWithNoCase(out, ext)) out += ext;
  return out;
}

FileDialogRequest MakeFileDialogRequest(FileDialogType type, bool save,
                                        const std::filesystem::path& initialFolder,
                                        const std::string& defaultName) {
  FileDialogRequest r;
  r.kind = save ? FileDialogKind::kSaveFile : FileDialogKind::kOpenFile;
  // AnyFile lists only the All Files filter, and its row's extension "" leaves defaultExtension
  // empty.
  if (type != FileDialogType::AnyFile) r.filters.push_back({Row(type).filterName, Row(type).patterns});
  // "*.*" of the other desktop means every file; here that is "*".
  r.filters.push_back(kAllFiles);
  r.defaultExtension = Row(type).extension;
  r.initialFolder = initialFolder;
  // An open dialog given no name leaves fileName empty, so the chooser offers none.
  if (save || !defaultName.empty()) r.fileName = DefaultFileName(type, defaultName);
  return r;
}

bool ShowFileDialog(Dialogs& dialogs, FileDialogType type, bool save,
                    const std::filesystem::path& initialFolder, const std::string& defaultName,
                    std::filesystem::path& path) {
  return dialogs.ShowFileDialog(MakeFileDialogRequest(type, save, initialFolder, defaultName), path);
}

namespace {
FileDialogRequest FolderRequest(const std::filesystem::path& initialFolder, const std::string& title) {
  // A folder request carries no filters, extension or file name; its kind alone makes it a folder
  // chooser.
  FileDialogRequest r;
  r.kind = FileDialogKind::kFolder;
  r.initialFolder = initialFolder;
  r.title = title;
  return r;
}
}  // namespace

bool ShowFolderDialog(Dialogs& dialogs, const std::filesystem::path& initialFolder, const std::string& title,
                      std::filesystem::path& path) {
  return dialogs.ShowFileDialog(FolderRequest(initialFolder, title), path);
}

void ChooseFile(Dialogs& dialogs, FileDialogType type, bool save, const std::filesystem::path& initialFolder,
                const std::string& defaultName, Dialogs::FileChosen done) {
  dialogs.ChooseFile(MakeFileDialogRequest(type, save, initialFolder, defaultName), std::move(done));
}

void ChooseFolder(Dialogs& dialogs, const std::filesystem::path& initialFolder, const std::string& title,
                  Dialogs::FileChosen done) {
  dialogs.ChooseFile(FolderRequest(initialFolder, title), std::move(done));
}

}  // namespace mv7::platform
