// Per-process test environment: every test process gets its own HOME, XDG_* folders and
// temporary folder, created fresh by the shared test main and removed at exit.
#pragma once

#include <filesystem>

namespace mv7::test {

// The root of this process's private folder tree (HOME is "<root>/home").
const std::filesystem::path& TestRoot();

// A new empty folder below the test root, named after `stem` with a unique suffix.
std::filesystem::path MakeTempDir(const char* stem = "dir");

// Points HOME, XDG_CONFIG_HOME, XDG_DATA_HOME, XDG_CACHE_HOME, XDG_STATE_HOME,
// XDG_RUNTIME_DIR, TMPDIR, TEMP and TMP at fresh folders below a new root, and unsets
// XDG_CONFIG_DIRS and XDG_DATA_DIRS.
void IsolateEnvironment();

// Removes the tree made by IsolateEnvironment (kept when MV7_KEEP_TEST_DIRS is set).
void RemoveEnvironment();

}  // namespace mv7::test
