// The per-user folders: the settings folder (configuration and state files) and the documents
// folder (the parent of the patch library). XDG base-directory rules: a variable counts only
// when it holds an absolute path. Nothing here creates a folder; every writer creates what it
// needs. Any thread. Tests: tests/support/Folders_test.cpp.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

// The product folder, the same in every deliverable.
inline constexpr std::string_view kProductFolder = "Morva-7";

// $XDG_CONFIG_HOME when absolute, else $HOME/.config when $HOME is absolute, else nothing.
std::optional<std::filesystem::path> XdgConfigHome();

// XdgConfigHome()/Morva-7, else the working directory itself (no product folder added).
std::filesystem::path GetSettingsFolder();

// The user's documents folder: XDG_DOCUMENTS_DIR of user-dirs.dirs in the configuration folder,
// else $HOME/Documents, else the working directory.
std::filesystem::path GetDocumentsFolder();

// The documents folder named by the text of a user-dirs.dirs file: the last XDG_DOCUMENTS_DIR
// line whose value is "$HOME/..." or an absolute path in double quotes. A value that is $HOME
// itself means the user turned the folder off: nothing, as for a missing or malformed line.
std::optional<std::filesystem::path> DocumentsDirFromUserDirs(std::string_view text,
                                                              const std::filesystem::path& home);
