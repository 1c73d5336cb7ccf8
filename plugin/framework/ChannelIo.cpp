#include "plugin/framework/ChannelIo.h"

#include <charconv>
#include <optional>

namespace iplug {
namespace {

// Splits `text` at every `sep`, skipping empty pieces when `skipEmpty`.
std::vector<std::string_view> Split(std::string_view text, char sep, bool skipEmpty) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = text.find(sep, start);
    const std::string_view piece = text.substr(start, end == std::string_view::npos ? end : end - start);
    if (!(skipEmpty && piece.empty())) parts.push_back(piece);
    if (end == std::string_view::npos) return parts;
    start = end + 1;
  }
}

std::optional<int> ParseCount(std::string_view token) {
  if (token == "*") return kWildcardChannels;
  int value = 0;
  const auto [end, ec] = std::from_chars(token.data(), token.data() + token.size(), value);
  // Plain decimal digits only: no sign, no trailing text, nothing absurdly large.
  if (ec != std::errc() || end != token.data() + token.size() || token.empty() || token[0] == '-' ||
      token[0] == '+' || value > 1024)
    return std::nullopt;
  return value;
}

bool ParseSide(std::string_view side, Direction direction, IoConfig& config) {
  for (std::string_view token : Split(side, '.', false)) {
    const std::optional<int> count = ParseCount(token);
    if (!count) return false;
    if (*count == 0) continue;
    config.buses[direction].push_back(BusInfo{direction, *count});
    config.totalChannels[direction] += *count;
  }
  return true;
}

}  // namespace

std::vector<IoConfig> ParseChannelIo(std::string_view text) {
  std::vector<IoConfig> configs;
  for (std::string_view item : Split(text, ' ', true)) {
    const std::vector<std::string_view> sides = Split(item, '-', false);
    if (sides.size() != 2) continue;
    IoConfig config;
    if (!ParseSide(sides[0], kInput, config) || !ParseSide(sides[1], kOutput, config)) continue;
    configs.push_back(std::move(config));
  }
  return configs;
}

}  // namespace iplug
