#include "support/Folders.h"

#include <cstdlib>
#include <string>
#include <system_error>

#include "support/FileIo.h"

namespace fs = std::filesystem;

namespace {

std::optional<fs::path> AbsoluteEnv(const char* name) {
  const char* value = std::getenv(name);
  if (!value || value[0] != '/') return std::nullopt;
  return PathFromUtf8(value);
}

fs::path WorkingDirectory() {
  std::error_code ec;
  fs::path cwd = fs::current_path(ec);
  return ec ? fs::path(".") : cwd;
}

// The shell-style escapes the file format allows inside its double quotes.
std::optional<std::string> Unquote(std::string_view v) {
  if (v.size() < 2 || v.front() != '"' || v.back() != '"') return std::nullopt;
  std::string out;
  for (std::size_t i = 1; i + 1 < v.size(); ++i) {
    char c = v[i];
    if (c == '"') return std::nullopt;
    if (c == '\\') {
      if (i + 2 >= v.size()) return std::nullopt;
      c = v[++i];
    }
    if (c == '\0') return std::nullopt;
    out += c;
  }
  return out;
}

}  // namespace

std::optional<fs::path> XdgConfigHome() {
  if (auto xdg = AbsoluteEnv("XDG_CONFIG_HOME")) return xdg;
  if (auto home = AbsoluteEnv("HOME")) return *home / ".config";
  return std::nullopt;
}

namespace {

std::string& ProductFolderSlot() {
  static std::string name(kProductFolder);
  return name;
}

}  // namespace

void SetProductFolder(std::string_view name) { ProductFolderSlot() = std::string(name); }

std::string_view ProductFolder() { return ProductFolderSlot(); }

fs::path GetSettingsFolder() {
  if (auto config = XdgConfigHome()) return *config / PathFromUtf8(ProductFolderSlot());
  return WorkingDirectory();
}

std::optional<fs::path> DocumentsDirFromUserDirs(std::string_view text, const fs::path& home) {
  constexpr std::string_view kKey = "XDG_DOCUMENTS_DIR=";
  std::optional<fs::path> found;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
    while (!line.empty() && (line.back() == ' ' || line.back() == '\t' || line.back() == '\r'))
      line.remove_suffix(1);
    if (line.substr(0, kKey.size()) != kKey) continue;
    const auto value = Unquote(line.substr(kKey.size()));
    if (!value) continue;
    if (value->rfind("$HOME", 0) == 0) {
      if (home.empty()) continue;
      const std::string rest = value->substr(5);
      if (rest.empty() || rest == "/") {
        found.reset();  // the folder is turned off
        continue;
      }
      if (rest.front() != '/') continue;
      found = home / PathFromUtf8(rest.substr(1));
    } else if (!value->empty() && value->front() == '/') {
      found = PathFromUtf8(*value);
    }
  }
  return found;
}

fs::path GetDocumentsFolder() {
  const auto home = AbsoluteEnv("HOME");
  if (auto config = XdgConfigHome()) {
    std::vector<uint8_t> bytes;
    std::string error;
    if (ReadFileBytes(*config / "user-dirs.dirs", bytes, error)) {
      const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
      if (auto docs = DocumentsDirFromUserDirs(text, home.value_or(fs::path()))) return *docs;
    }
  }
  if (home) return *home / "Documents";
  return WorkingDirectory();
}
