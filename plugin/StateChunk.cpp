#include "plugin/StateChunk.h"

#include <nlohmann/json.hpp>

#include "support/JsonUtil.h"

namespace mv7::plugin {

bool ReadStateString(const ByteChunk& chunk, std::int64_t position, std::string& text, std::int64_t& end) {
  const std::int64_t size = chunk.Size();
  if (position < 0 || position + 4 > size) return false;
  std::int32_t length = 0;
  if (chunk.Get(length, static_cast<int>(position)) < 0) return false;
  if (length < 0) return false;
  const std::int64_t start = position + 4;
  const std::int64_t stop = start + length;
  if (stop > size) return false;
  text.assign(reinterpret_cast<const char*>(chunk.Data()) + start, static_cast<std::size_t>(length));
  end = stop;
  return true;
}

bool ReadExpandedTonesFlag(std::string_view bankState) {
  if (bankState.empty()) return false;
  nlohmann::json root;
  if (!ParseJsonText(bankState, root) || !root.is_object()) return false;
  const auto it = root.find("expandedTones");
  return it != root.end() && it->is_boolean() && it->get<bool>();
}

}  // namespace mv7::plugin
