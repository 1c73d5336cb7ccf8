#include "presets/PresetPaths.h"

#include <algorithm>
#include <system_error>

#include "support/FileIo.h"
#include "support/Folders.h"

namespace fs = std::filesystem;

namespace mv7::presets {

namespace {

std::string LowerAscii(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

std::string LowerExtension(const fs::path& path) { return LowerAscii(PathToUtf8(path.extension())); }

}  // namespace

fs::path GetPresetRoot() {
  fs::path root = GetDocumentsFolder() / std::string(kProductFolder);
  std::error_code ec;
  fs::create_directories(root, ec);  // a failure shows as an empty listing
  return root;
}

std::optional<fs::path> IsInsideFolder(const fs::path& file, const fs::path& folder) {
  std::error_code ec;
  // The file's own name stays as it is: a link to a patch is listed under the link's name.
  const fs::path f = (fs::weakly_canonical(file.parent_path(), ec) / file.filename()).lexically_normal();
  if (ec) return std::nullopt;
  const fs::path d = fs::weakly_canonical(folder, ec);
  if (ec) return std::nullopt;
  const fs::path rel = f.lexically_relative(d);
  if (rel.empty() || rel.is_absolute() || rel == ".") return std::nullopt;
  for (const fs::path& element : rel)
    if (element == "..") return std::nullopt;
  return rel;
}

std::optional<fs::path> ResolvePresetPath(const fs::path& root, const std::string& libraryPath) {
  if (libraryPath.empty()) return std::nullopt;
  // "/" is the one separator, as in the listing's paths: "\" is a plain character of a name
  // here ("AC\DC.mvp" is one file), so every listed file resolves to itself.
  const std::string& p = libraryPath;
  if (p.front() == '/') return std::nullopt;
  if (p.find('\0') != std::string::npos) return std::nullopt;
  fs::path rel;
  std::size_t start = 0;
  while (start <= p.size()) {
    const std::size_t end = std::min(p.find('/', start), p.size());
    const std::string element = p.substr(start, end - start);
    if (element == "..") return std::nullopt;
    if (!element.empty()) rel /= PathFromUtf8(element);
    start = end + 1;
  }
  if (rel.empty()) return std::nullopt;
  return (root / rel).lexically_normal();
}

bool HasPresetExtension(const fs::path& path) {
  const std::string ext = LowerExtension(path);
  return ext == kPatchExtension || ext == kOldPatchExtension;
}

void ForcePresetExtension(fs::path& path) {
  if (LowerExtension(path) != kPatchExtension) path.replace_extension(kPatchExtension);
}

std::string SanitizeFileName(const std::string& name) {
  static constexpr std::string_view kDropped("\0\"*/:<>?\\|", 10);
  std::string out;
  out.reserve(name.size());
  for (char c : name)
    if (kDropped.find(c) == std::string_view::npos) out.push_back(c);
  return out;
}

std::string PatchNameFromPath(const fs::path& path) {
  const std::string stem = PathToUtf8(path.filename().stem());
  return stem.empty() ? "Init" : stem;
}

}  // namespace mv7::presets
