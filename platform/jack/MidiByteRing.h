// A ring of bytes between one writer thread and one reader thread, with no lock and no
// allocation after construction: what a JACK process callback and the thread that owns a MIDI
// port hand each other. Records are written whole (a header and its bytes, or nothing) and read
// in parts. Reset only while neither side can run.
// Tests: tests/platform/rtmidi (the JACK MIDI ports that use it).
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

namespace mv7::platform {

class MidiByteRing {
 public:
  // `capacity` is rounded up to a power of two.
  explicit MidiByteRing(std::size_t capacity) {
    while (mSize < capacity) mSize <<= 1;
    mBytes = std::make_unique<std::uint8_t[]>(mSize);
  }

  void Reset() {
    mWrite.store(0, std::memory_order_relaxed);
    mRead.store(0, std::memory_order_relaxed);
  }

  // Writer: `a` then `b` as one record, or nothing when they do not fit.
  bool Write(const void* a, std::size_t aSize, const void* b, std::size_t bSize) noexcept {
    const std::size_t w = mWrite.load(std::memory_order_relaxed);
    const std::size_t r = mRead.load(std::memory_order_acquire);
    if (mSize - (w - r) < aSize + bSize) return false;
    CopyIn(w, a, aSize);
    CopyIn(w + aSize, b, bSize);
    mWrite.store(w + aSize + bSize, std::memory_order_release);
    return true;
  }

  // Reader: how many bytes wait.
  std::size_t ReadSpace() const noexcept {
    return mWrite.load(std::memory_order_acquire) - mRead.load(std::memory_order_relaxed);
  }
  // Reader: copies the next `size` bytes without taking them; false when fewer wait.
  bool Peek(void* out, std::size_t size) const noexcept {
    if (ReadSpace() < size) return false;
    CopyOut(mRead.load(std::memory_order_relaxed), out, size);
    return true;
  }
  // Reader: copies (when `out` is set) and takes the next `size` bytes, which must wait.
  void Take(void* out, std::size_t size) noexcept {
    const std::size_t r = mRead.load(std::memory_order_relaxed);
    if (out) CopyOut(r, out, size);
    mRead.store(r + size, std::memory_order_release);
  }

 private:
  void CopyIn(std::size_t at, const void* from, std::size_t size) noexcept {
    if (size == 0) return;
    const std::size_t i = at & (mSize - 1);
    const std::size_t first = std::min(size, mSize - i);
    std::memcpy(mBytes.get() + i, from, first);
    std::memcpy(mBytes.get(), static_cast<const std::uint8_t*>(from) + first, size - first);
  }
  void CopyOut(std::size_t at, void* to, std::size_t size) const noexcept {
    if (size == 0) return;
    const std::size_t i = at & (mSize - 1);
    const std::size_t first = std::min(size, mSize - i);
    std::memcpy(to, mBytes.get() + i, first);
    std::memcpy(static_cast<std::uint8_t*>(to) + first, mBytes.get(), size - first);
  }

  std::size_t mSize = 1;
  std::unique_ptr<std::uint8_t[]> mBytes;
  std::atomic<std::size_t> mWrite{0};  // bytes written ever; the writer's
  std::atomic<std::size_t> mRead{0};   // bytes read ever; the reader's
};

}  // namespace mv7::platform
