#include "app/StandaloneSettingsIni.h"

namespace mv7::app {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = char(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = char(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

bool IsQuote(char c) { return c == '"' || c == '\''; }

// A section header "[name]" gives its trimmed name.
std::optional<std::string_view> SectionName(std::string_view line) {
  line = Trim(line);
  if (line.empty() || line.front() != '[') return std::nullopt;
  line.remove_prefix(1);
  const auto close = line.rfind(']');
  if (close != std::string_view::npos) line = line.substr(0, close);
  return Trim(line);
}

bool IsComment(std::string_view line) {
  line = Trim(line);
  return !line.empty() && (line.front() == ';' || line.front() == '#');
}

// "key = value" gives the trimmed key; lines without '=' hold no key.
std::optional<std::string_view> KeyName(std::string_view line) {
  if (IsComment(line)) return std::nullopt;
  const auto eq = line.find('=');
  if (eq == std::string_view::npos) return std::nullopt;
  return Trim(line.substr(0, eq));
}

std::string EncodeValue(std::string_view value) {
  std::string v(value);
  for (char& c : v) {
    if (c == '\n' || c == '\r') c = ' ';  // one line per key: a break cannot be stored
  }
  const bool needsQuotes = !v.empty() && (IsBlank(v.front()) || IsBlank(v.back()) ||
                                          (v.size() >= 2 && IsQuote(v.front()) && v.back() == v.front()));
  return needsQuotes ? "\"" + v + "\"" : v;
}

}  // namespace

PrivateProfile::PrivateProfile(std::string_view text) {
  std::size_t start = 0;
  while (start < text.size()) {
    auto end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    mLines.emplace_back(line);
    start = end + 1;
  }
}

PrivateProfile::Found PrivateProfile::Find(std::string_view section, std::string_view key) const {
  Found found;
  const int count = int(mLines.size());
  for (int i = 0; i < count; ++i) {
    const auto name = SectionName(mLines[size_t(i)]);
    if (!name || !SameName(*name, section)) continue;
    found.sectionLine = i;
    found.lastLine = i;
    for (int j = i + 1; j < count; ++j) {
      const std::string& line = mLines[size_t(j)];
      if (SectionName(line)) break;
      if (!Trim(line).empty()) found.lastLine = j;
      const auto k = KeyName(line);
      if (found.keyLine < 0 && k && SameName(*k, key)) found.keyLine = j;
    }
    break;  // only the first section of that name counts
  }
  return found;
}

std::optional<std::string> PrivateProfile::GetString(std::string_view section, std::string_view key) const {
  const Found f = Find(section, key);
  if (f.keyLine < 0) return std::nullopt;
  std::string_view line = mLines[size_t(f.keyLine)];
  std::string_view value = Trim(line.substr(line.find('=') + 1));
  if (value.size() >= 2 && IsQuote(value.front()) && value.back() == value.front()) {
    value = value.substr(1, value.size() - 2);
  }
  // A carriage return inside a line reads as the blank the writer stores for it, so that a value
  // reads the same before and after the file is written back.
  std::string text(value);
  for (char& c : text) {
    if (c == '\r') c = ' ';
  }
  return text;
}

int32_t PrivateProfile::ParseInt(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && IsBlank(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  uint32_t value = 0;  // unsigned, so that out-of-range digits wrap instead of overflowing
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    value = value * 10u + uint32_t(text[i] - '0');
  }
  if (negative) value = 0u - value;
  return int32_t(value);
}

int32_t PrivateProfile::GetInt(std::string_view section, std::string_view key, int32_t fallback) const {
  const auto text = GetString(section, key);
  if (!text || text->empty()) return fallback;
  return ParseInt(*text);
}

void PrivateProfile::SetString(std::string_view section, std::string_view key, std::string_view value) {
  const Found f = Find(section, key);
  const std::string encoded = EncodeValue(value);
  if (f.keyLine >= 0) {
    std::string& line = mLines[size_t(f.keyLine)];
    const std::string spelling(Trim(std::string_view(line).substr(0, line.find('='))));
    line = spelling + "=" + encoded;
    return;
  }
  const std::string newLine = std::string(key) + "=" + encoded;
  if (f.sectionLine >= 0) {
    mLines.insert(mLines.begin() + f.lastLine + 1, newLine);
    return;
  }
  if (!mLines.empty() && !Trim(mLines.back()).empty()) mLines.emplace_back();
  mLines.push_back("[" + std::string(section) + "]");
  mLines.push_back(newLine);
}

std::string PrivateProfile::Text() const {
  std::string text;
  for (const std::string& line : mLines) {
    text += line;
    text += '\n';
  }
  return text;
}

}  // namespace mv7::app
