// Hands the editor page to a ready web view. The page file in the settings folder is a cache
// of the embedded bytes: rewritten only when it differs, loaded from disk when it exists,
// else given to the view as text. User-interface thread (the view-ready callback).
// Tests: tests/page/PageLoader_test.cpp.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>

namespace mv7::page {

struct PageLoadTarget {
  std::function<void(const std::string& utf8Path)> loadFile;
  std::function<void(const std::string& html)> loadHtmlText;
};

// `page` empty means the program carries no page: the last resort, the bare file name.
void LoadIndexHtml(std::span<const std::uint8_t> page, const std::filesystem::path& settingsFolder,
                   const PageLoadTarget& target);

// Where the page file goes: <settings folder>/web/index.html.
std::filesystem::path PageFilePath(const std::filesystem::path& settingsFolder);

}  // namespace mv7::page
