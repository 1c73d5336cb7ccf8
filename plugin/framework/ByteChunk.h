// ByteChunk: the growable byte buffer that carries saved state. Numbers are stored
// little-endian whatever the machine; a string is an int32 length followed by its bytes, with
// no terminator. Readers take a position and return the position after what they read, or -1
// when the bytes are not there, so a caller can walk a chunk field by field and stop at the
// first short read. Tests: tests/plugin/framework/ByteChunk_test.cpp.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

class ByteChunk {
 public:
  // Appends `value` (an integer or floating-point number) little-endian. Returns the new size,
  // or 0 when memory ran out (the chunk then keeps what it had).
  template <typename T>
  int Put(const T& value) {
    static_assert(std::is_arithmetic_v<T>, "only numbers are stored this way");
    std::uint8_t bytes[sizeof(T)];
    ToLittleEndian(value, bytes);
    return PutBytes(bytes, static_cast<int>(sizeof(T)));
  }

  // Reads a T at `position` into `out`. Returns position + sizeof(T), or -1 (out untouched)
  // when position is negative or the chunk ends too soon.
  template <typename T>
  int Get(T& out, int position) const {
    static_assert(std::is_arithmetic_v<T>, "only numbers are read this way");
    if (position < 0 || static_cast<std::size_t>(position) + sizeof(T) > mBytes.size()) return -1;
    out = FromLittleEndian<T>(mBytes.data() + position);
    return position + static_cast<int>(sizeof(T));
  }

  // Appends raw bytes; returns the new size, or 0 when memory ran out.
  int PutBytes(const void* data, int count);

  // Appends the text's length up to its first zero byte, as int32, then those bytes.
  // Returns the new size, or 0 when memory ran out.
  int PutString(const char* text);
  int PutString(const std::string& text) { return PutString(text.c_str()); }

  // Reads a string at `position`: -1 when position < 0 or fewer than 4 bytes remain. Otherwise
  // n is the int32 there; when position + 4 + n lies within the chunk, out becomes the n bytes
  // (empty when n <= 0); when the bytes run past the end, out is left untouched. Either way the
  // result is position + 4 + n, which then lies beyond the end (or below 0 for a negative n).
  int GetString(int position, std::string& out) const;

  int Size() const { return static_cast<int>(mBytes.size()); }
  const std::uint8_t* Data() const { return mBytes.data(); }
  void Clear() { mBytes.clear(); }
  // Grows (zero-filled) or cuts to `size` bytes; returns the new size (0 when memory ran out).
  int Resize(int size);

  friend bool operator==(const ByteChunk&, const ByteChunk&) = default;

 private:
  template <typename T>
  static void ToLittleEndian(const T& value, std::uint8_t* bytes) {
    using U = std::conditional_t<
        sizeof(T) == 8, std::uint64_t,
        std::conditional_t<sizeof(T) == 4, std::uint32_t,
                           std::conditional_t<sizeof(T) == 2, std::uint16_t, std::uint8_t>>>;
    static_assert(sizeof(U) == sizeof(T));
    U u;
    std::memcpy(&u, &value, sizeof(T));
    for (std::size_t i = 0; i < sizeof(T); ++i) bytes[i] = static_cast<std::uint8_t>(u >> (8 * i));
  }
  template <typename T>
  static T FromLittleEndian(const std::uint8_t* bytes) {
    using U = std::conditional_t<
        sizeof(T) == 8, std::uint64_t,
        std::conditional_t<sizeof(T) == 4, std::uint32_t,
                           std::conditional_t<sizeof(T) == 2, std::uint16_t, std::uint8_t>>>;
    U u = 0;
    for (std::size_t i = 0; i < sizeof(T); ++i) u |= static_cast<U>(static_cast<U>(bytes[i]) << (8 * i));
    T value;
    std::memcpy(&value, &u, sizeof(T));
    return value;
  }

  std::vector<std::uint8_t> mBytes;
};
