// Whole messages through a JACK ring buffer between the process callback and the main thread:
// each one a 32-bit length and its bytes. The writer puts them in with two writes, so a reader
// can find the length before the bytes behind it: it takes a message only once all of it is
// there (taking the length alone would read the message's bytes as the next length).
// Header-only; tests: tests/tools/mks80sim/MessageRing_test.cpp.
#pragma once

#include <jack/ringbuffer.h>

#include <cstdint>

namespace mv7::tools {

// False, writing nothing, when the whole message does not fit.
inline bool PushMessage(jack_ringbuffer_t* ring, const std::uint8_t* bytes, std::uint32_t size) {
  if (!ring || jack_ringbuffer_write_space(ring) < sizeof size + size) return false;
  jack_ringbuffer_write(ring, reinterpret_cast<const char*>(&size), sizeof size);
  jack_ringbuffer_write(ring, reinterpret_cast<const char*>(bytes), size);
  return true;
}

// The length of the next message once the whole of it can be read; false before.
inline bool NextMessageSize(jack_ringbuffer_t* ring, std::uint32_t& size) {
  if (!ring || jack_ringbuffer_read_space(ring) < sizeof size) return false;
  jack_ringbuffer_peek(ring, reinterpret_cast<char*>(&size), sizeof size);
  return jack_ringbuffer_read_space(ring) >= sizeof size + size;
}

// Reads the message NextMessageSize found into `into` (room for `size` bytes).
inline void ReadMessage(jack_ringbuffer_t* ring, std::uint32_t size, std::uint8_t* into) {
  jack_ringbuffer_read_advance(ring, sizeof size);
  jack_ringbuffer_read(ring, reinterpret_cast<char*>(into), size);
}

}  // namespace mv7::tools
