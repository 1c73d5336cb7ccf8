// What the page's address serves: the request's path under kPageOrigin, decoded, resolved inside
// the folder of the loaded page and nowhere else (no "..", encoded or not, and no symbolic link
// that leads out), with its content type. The real view's URI-scheme handler uses this; it needs
// no display, so it is tested headless. Any thread. Tests: tests/platform/PageFiles_test.cpp.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace mv7::platform {

// The existing regular file `uri` names inside `root`, or nothing. `uri` must start with
// kPageOrigin; its query and fragment are ignored.
std::optional<std::filesystem::path> ResolvePageFile(const std::filesystem::path& root, std::string_view uri);

// The content type of a served file by its extension (letter case ignored);
// "application/octet-stream" when unknown.
std::string PageContentType(const std::filesystem::path& file);

}  // namespace mv7::platform
