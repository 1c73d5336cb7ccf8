// The per-user folders: the settings folder (configuration and state files) and the documents
// folder (the parent of the patch library). XDG base-directory rules: a variable counts only
// when it holds an absolute path. Nothing here creates a folder; every writer creates what it
// needs. Any thread. Tests: tests/support/Folders_test.cpp.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

// The product folder, the same in every deliverable unless a program names its own.
inline constexpr std::string_view kProductFolder = "Morva-7";

// A program that keeps its files apart from the instrument's (the effect program) names its own
// folder here, once, before any other thread runs; GetSettingsFolder uses it from then on. The
// plug-ins never call it.
void SetProductFolder(std::string_view name);
std::string_view ProductFolder();

// $XDG_CONFIG_HOME when absolute, else $HOME/.config when $HOME is absolute, else nothing.
std::optional<std::filesystem::path> XdgConfigHome();

// XdgConfigHome()/ProductFolder(), else the working directory itself (no product folder added).
std::filesystem::path GetSettingsFolder();

// The user's documents folder: XDG_DOCUMENTS_DIR of user-dirs.dirs in the configuration folder,
// else $HOME/Documents, else the working directory.
std::filesystem::path GetDocumentsFolder();

// The documents folder named by the text of a user-dirs.dirs file: the last XDG_DOCUMENTS_DIR
// line whose value is "$HOME/..." or an absolute path in double quotes. A value that is $HOME
// itself means the user turned the folder off: nothing, as for a missing or malformed line.
std::optional<std::filesystem::path> DocumentsDirFromUserDirs(std::string_view text,
                                                              const std::filesystem::path& home);
