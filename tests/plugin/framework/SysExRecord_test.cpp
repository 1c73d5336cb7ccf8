// SysEx records in the queues: a message of exactly 512 bytes fits whole; anything that could
// not fit is refused, not cut.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

#include "plugin/framework/MidiMsg.h"

namespace {

std::vector<std::uint8_t> Pattern(int size) {
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
  for (int i = 0; i < size; ++i) bytes[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i * 7 + 3);
  if (size > 0) {
    bytes.front() = 0xF0;
    bytes.back() = 0xF7;
  }
  return bytes;
}

}  // namespace

TEST(SysExRecord, FiveHundredTwelveByteMessageRoundTripsWhole) {
  SpscQueue<SysExRecord, 4> q;
  const auto bytes = Pattern(512);
  ASSERT_TRUE(PushSysExRecord(q, 17, 512, bytes.data()));
  SysExRecord out;
  ASSERT_TRUE(q.Pop(out));
  EXPECT_EQ(out.offset, 17);
  ASSERT_EQ(out.size, 512);
  EXPECT_EQ(std::vector<std::uint8_t>(out.data, out.data + 512), bytes);
  const SysExMsg view = out.View();
  EXPECT_EQ(view.size, 512);
  EXPECT_EQ(view.data, out.data);
}

TEST(SysExRecord, SizesARecordCannotHoldAreRefusedAndNothingIsQueued) {
  SpscQueue<SysExRecord, 4> q;
  const auto big = Pattern(513);
  EXPECT_FALSE(PushSysExRecord(q, 0, 513, big.data()));
  EXPECT_FALSE(PushSysExRecord(q, 0, -1, big.data()));
  EXPECT_FALSE(PushSysExRecord(q, 0, 100000, nullptr));
  EXPECT_TRUE(q.Empty());
}

TEST(SysExRecord, NoBytesGiveAZeroFilledRecordOfTheStatedSize) {
  SpscQueue<SysExRecord, 4> q;
  // A stale record in the slot first, so zero-filling is visible.
  const auto junk = Pattern(512);
  ASSERT_TRUE(PushSysExRecord(q, 0, 512, junk.data()));
  SysExRecord out;
  ASSERT_TRUE(q.Pop(out));
  ASSERT_TRUE(PushSysExRecord(q, 5, 10, nullptr));
  ASSERT_TRUE(q.Pop(out));
  EXPECT_EQ(out.size, 10);
  EXPECT_EQ(out.offset, 5);
  for (std::uint8_t b : out.data) ASSERT_EQ(b, 0);
}

TEST(SysExRecord, FullQueueRefusesTheFifthRecord) {
  SpscQueue<SysExRecord, 4> q;
  const std::array<std::uint8_t, 3> bytes{0xF0, 0x41, 0xF7};
  for (int i = 0; i < 4; ++i) ASSERT_TRUE(PushSysExRecord(q, i, 3, bytes.data()));
  EXPECT_FALSE(PushSysExRecord(q, 4, 3, bytes.data()));
}
