/*
 * Extracts the embedded page to a file under the settings folder, tells the web view to load it
 * and logs each step. The file is rewritten only when its bytes differ from the embedded ones. If
 * the file exists after that, the view loads it by path; otherwise the page bytes go to the view
 * as text. With no embedded bytes, the bare name index.html is loaded instead.
 */
#include "page/native/PageLoader.h"

#include <algorithm>
#include <cstdlib>
#include <system_error>
#include <vector>

#include "support/FileIo.h"
#include "support/Logger.h"
#include "support/StartupClock.h"

namespace mv7::page {

namespace {

// Cheap checks come first: a missing file or a size mismatch returns false without reading. Only
// an equal size leads to a full byte comparison, and any read error counts as not current, so the
// file gets rewritten.
bool FileIsCurrent(const std::filesystem::path& path, std::span<const std::uint8_t> page) {
  std::error_code ec;
  if (!std::filesystem::exists(path, ec)) return false;
  const auto size = std::filesystem::file_size(path, ec);
  if (ec || size != page.size()) return false;
  std::vector<std::uint8_t> bytes;
  std::string error;
  if (!ReadFileBytes(path, bytes, error) || bytes.size() != page.size()) return false;
  return std::equal(bytes.begin(), bytes.end(), page.begin());
}

}  // namespace

std::filesystem::path PageFilePath(const std::filesystem::path& settingsFolder) {
  return settingsFolder / "web" / "index.html";
}

void LoadIndexHtml(std::span<const std::uint8_t> page, const std::filesystem::path& settingsFolder,
                   const PageLoadTarget& target) {
  Logger& log = Logger::Instance();
  if (page.empty()) {
    // The program was built without its page: the resource's "not found" branch.
    log.Log("LoadIndexHtml[Release]: IDR_INDEX_HTML not found in module (rc=%lu)", 0ul);
    log.Log("LoadIndexHtml[Release]: embedded resource path failed, falling back to __FILE__");
    target.loadFile("index.html");
    return;
  }
  log.Log("LoadIndexHtml[Release]: embedded RCDATA %lu bytes", static_cast<unsigned long>(page.size()));

  const std::filesystem::path path = PageFilePath(settingsFolder);
  const double began = MsSinceProcessStart();
  const bool current = FileIsCurrent(path, page);
  // A failed write is only logged; the existence check below decides what gets loaded.
  if (!current) {
    std::string error;
    if (!WriteFileBytes(path, page.data(), page.size(), error))
      log.Log("LoadIndexHtml[Release]: disk extract failed (%s)", error.c_str());
  }
  log.Log("Startup: page extracted at %.0f ms (%.0f ms, %s)", MsSinceProcessStart(),
          MsSinceProcessStart() - began, current ? "the file on disk was current" : "written");

  std::error_code ec;
  // When no file exists, for example after a failed write, the view gets the whole page as one
  // string instead.
  if (std::filesystem::exists(path, ec)) {
    const std::string utf8 = PathToUtf8(path);
    log.Log("LoadIndexHtml[Release]: LoadFile (virtual host) %s", utf8.c_str());
    target.loadFile(utf8);
    return;
  }
  log.Log("LoadIndexHtml[Release]: fallback NavigateToString (may fail if >2MB)");
  target.loadHtmlText(std::string(page.begin(), page.end()));
}

}  // namespace mv7::page
