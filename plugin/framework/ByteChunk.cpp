#include "plugin/framework/ByteChunk.h"

#include <cstdint>
#include <limits>
#include <new>

int ByteChunk::PutBytes(const void* data, int count) {
  if (count <= 0) return Size();
  if (mBytes.size() + static_cast<std::size_t>(count) >
      static_cast<std::size_t>(std::numeric_limits<int>::max()))
    return 0;  // positions are int32; a chunk never grows past them
  try {
    const auto* p = static_cast<const std::uint8_t*>(data);
    mBytes.insert(mBytes.end(), p, p + count);
  } catch (const std::bad_alloc&) {
    return 0;
  }
  return Size();
}

int ByteChunk::PutString(const char* text) {
  const std::int32_t length = text ? static_cast<std::int32_t>(std::strlen(text)) : 0;
  const int before = Size();
  if (Put(length) == 0) return 0;
  if (length > 0 && PutBytes(text, length) == 0) {
    Resize(before);  // never leave a length without its bytes
    return 0;
  }
  return Size();
}

int ByteChunk::GetString(int position, std::string& out) const {
  std::int32_t length = 0;
  const int start = Get(length, position);
  if (start < 0) return -1;
  const std::int64_t end = static_cast<std::int64_t>(start) + length;
  if (end >= start && end <= static_cast<std::int64_t>(mBytes.size())) {
    out.assign(reinterpret_cast<const char*>(mBytes.data()) + start, static_cast<std::size_t>(length));
  } else if (length <= 0) {
    out.clear();
  }
  // An int32 result cannot describe an end past 2^31; saturate instead of wrapping.
  if (end > std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
  if (end < std::numeric_limits<int>::min()) return std::numeric_limits<int>::min();
  return static_cast<int>(end);
}

int ByteChunk::Resize(int size) {
  if (size < 0) size = 0;
  try {
    mBytes.resize(static_cast<std::size_t>(size));
  } catch (const std::bad_alloc&) {
    return 0;
  }
  return Size();
}
