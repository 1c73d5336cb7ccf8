#include "platform/PageFiles.h"

#include <algorithm>
#include <cctype>
#include <system_error>

#include "platform/WebView.h"

namespace fs = std::filesystem;

namespace mv7::platform {

namespace {

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::optional<std::string> PercentDecode(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out += text[i];
      continue;
    }
    if (i + 2 >= text.size()) return std::nullopt;
    const int hi = HexValue(text[i + 1]), lo = HexValue(text[i + 2]);
    if (hi < 0 || lo < 0) return std::nullopt;
    out += static_cast<char>(hi * 16 + lo);
    i += 2;
  }
  return out;
}

bool IsInside(const fs::path& root, const fs::path& file) {
  auto r = root.begin(), f = file.begin();
  for (; r != root.end(); ++r, ++f) {
    if (f == file.end() || *r != *f) return false;
  }
  return true;
}

}  // namespace

std::optional<fs::path> ResolvePageFile(const fs::path& root, std::string_view uri) {
  const std::string_view origin = kPageOrigin;
  if (root.empty() || uri.substr(0, origin.size()) != origin) return std::nullopt;
  std::string_view rest = uri.substr(origin.size());
  rest = rest.substr(0, rest.find_first_of("?#"));
  const auto decoded = PercentDecode(rest);
  if (!decoded || decoded->empty() || decoded->find('\0') != std::string::npos) return std::nullopt;
  // Every segment checked after decoding, so "%2e%2e" is ".." too.
  std::size_t start = 0;
  while (start <= decoded->size()) {
    const std::size_t end = std::min(decoded->find('/', start), decoded->size());
    const std::string_view segment(decoded->data() + start, end - start);
    if (segment == ".." || segment == "." || (segment.empty() && end < decoded->size())) return std::nullopt;
    start = end + 1;
  }
  std::error_code ec;
  const fs::path realRoot = fs::canonical(root, ec);
  if (ec) return std::nullopt;
  const fs::path real = fs::canonical(realRoot / *decoded, ec);  // follows every link
  if (ec || !IsInside(realRoot, real) || !fs::is_regular_file(real, ec)) return std::nullopt;
  return real;
}

std::string PageContentType(const fs::path& file) {
  std::string ext = file.extension().string();
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  static const std::pair<const char*, const char*> types[] = {
      {".html", "text/html"},      {".htm", "text/html"},    {".js", "text/javascript"},
      {".mjs", "text/javascript"}, {".css", "text/css"},     {".json", "application/json"},
      {".svg", "image/svg+xml"},   {".png", "image/png"},    {".jpg", "image/jpeg"},
      {".jpeg", "image/jpeg"},     {".gif", "image/gif"},    {".webp", "image/webp"},
      {".woff", "font/woff"},      {".woff2", "font/woff2"}, {".ttf", "font/ttf"},
      {".otf", "font/otf"},        {".txt", "text/plain"},   {".wasm", "application/wasm"},
  };
  for (const auto& [e, type] : types)
    if (ext == e) return type;
  return "application/octet-stream";
}

}  // namespace mv7::platform
