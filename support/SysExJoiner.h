// SysExJoiner: joins a SysEx message that a MIDI system hands over as several events, as a
// driver or a bridge may split a long one: the first piece begins with 0xF0 and does not end with
// 0xF7, the next ones begin with a data byte or 0xF7, the last ends with 0xF7; real-time messages
// (0xF8 and above) may come between pieces. Every other event is passed on as it came.
//
// A SysEx never arrives half: one longer than kMaxBytes, one cut short by another message, and
// the pieces of one whose start never came are dropped, and each is told once as a drop. Fixed
// memory; never allocates, locks or waits (made for a process callback).
// Tests: tests/support/SysExJoiner_test.cpp.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

namespace mv7 {

enum class SysExDrop { kTooLong, kCut };

template <std::size_t kMaxBytes>
class SysExJoiner {
 public:
  // Forgets a message begun (a new stream or port).
  void Reset() {
    mJoining = false;
    mSkipping = false;
    mSize = 0;
    mTooLong = false;
  }

  // One event of `size` bytes: `whole(bytes, size)` for each message it completes (the event
  // itself, or the SysEx it ends), `dropped(SysExDrop)` for each message lost.
  template <class Whole, class Dropped>
  void Feed(const std::uint8_t* bytes, std::size_t size, Whole&& whole, Dropped&& dropped) {
    if (!bytes || size == 0) return;
    const std::uint8_t first = bytes[0];
    const bool ends = bytes[size - 1] == 0xF7;
    const bool continues = first < 0x80 || first == 0xF7;
    bool cut = false;
    if (mJoining) {
      if (continues) {
        Append(bytes, size);
        if (!ends) return;
        mJoining = false;
        if (mTooLong) {
          dropped(SysExDrop::kTooLong);
        } else {
          whole(static_cast<const std::uint8_t*>(mBytes.data()), mSize);
        }
        return;
      }
      if (first < 0xF8) {
        // Cut short: its rest, if it comes, is skipped as part of the same loss.
        mJoining = false;
        cut = true;
        dropped(SysExDrop::kCut);
      }
    }
    if (continues) {
      // A piece whose start was not seen: one loss until its end.
      if (!mSkipping) dropped(SysExDrop::kCut);
      mSkipping = !ends;
      return;
    }
    if (first >= 0xF8) {
      whole(bytes, size);  // real time: between pieces, or anywhere
      return;
    }
    mSkipping = cut;
    if (first == 0xF0 && !ends) {
      mJoining = true;
      mSkipping = false;
      mSize = 0;
      mTooLong = false;
      Append(bytes, size);
      return;
    }
    whole(bytes, size);
  }

 private:
  void Append(const std::uint8_t* bytes, std::size_t size) {
    if (mTooLong || size > kMaxBytes - mSize) {
      mTooLong = true;
      return;
    }
    std::copy(bytes, bytes + size, mBytes.begin() + static_cast<std::ptrdiff_t>(mSize));
    mSize += size;
  }

  std::array<std::uint8_t, kMaxBytes> mBytes{};
  std::size_t mSize = 0;
  bool mJoining = false;   // a SysEx begun, its end not seen yet
  bool mSkipping = false;  // the rest of a message already dropped
  bool mTooLong = false;
};

}  // namespace mv7
