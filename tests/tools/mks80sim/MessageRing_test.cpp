// The simulated unit's message ring between its JACK callback and its main thread: a message is
// taken only once all of it is there, one that does not fit is refused whole, and messages stay
// whole as the ring wraps.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "tools/mks80sim/MessageRing.h"

namespace mv7::tools {
namespace {

using Bytes = std::vector<std::uint8_t>;

struct Ring {
  explicit Ring(std::size_t bytes) : ring(jack_ringbuffer_create(bytes)) {}
  ~Ring() { jack_ringbuffer_free(ring); }
  // The next whole message, or nothing.
  Bytes Take() {
    std::uint32_t size = 0;
    if (!NextMessageSize(ring, size)) return {};
    Bytes m(size);
    ReadMessage(ring, size, m.data());
    return m;
  }
  jack_ringbuffer_t* ring;
};

Bytes Dat(std::uint8_t seed) {
  Bytes m(255, seed);
  m.front() = 0xF0, m[1] = 0x41, m[2] = 0x42, m.back() = 0xF7;
  return m;
}

TEST(MessageRing, AMessageIsTakenOnlyOnceAllOfItArrived) {
  Ring r(4096);
  const Bytes dat = Dat(5), ack = {0xF0, 0x41, 0x43, 0x00, 0x20, 0xF7};
  // The writer has put the length in, its bytes not yet.
  const auto size = static_cast<std::uint32_t>(dat.size());
  jack_ringbuffer_write(r.ring, reinterpret_cast<const char*>(&size), sizeof size);
  EXPECT_TRUE(r.Take().empty());
  jack_ringbuffer_write(r.ring, reinterpret_cast<const char*>(dat.data()), 100);
  EXPECT_TRUE(r.Take().empty());
  jack_ringbuffer_write(r.ring, reinterpret_cast<const char*>(dat.data() + 100), dat.size() - 100);
  ASSERT_TRUE(PushMessage(r.ring, ack.data(), static_cast<std::uint32_t>(ack.size())));
  EXPECT_EQ(r.Take(), dat);
  EXPECT_EQ(r.Take(), ack);
  EXPECT_TRUE(r.Take().empty());
}

TEST(MessageRing, AMessageThatDoesNotFitIsRefusedWholeAndTheRestStayWholeAsTheRingWraps) {
  Ring r(512);  // 511 bytes usable: one DAT with its length, not two
  const Bytes first = Dat(1), second = Dat(2);
  ASSERT_TRUE(PushMessage(r.ring, first.data(), 255));
  EXPECT_FALSE(PushMessage(r.ring, second.data(), 255));
  EXPECT_EQ(r.Take(), first);
  EXPECT_TRUE(r.Take().empty()) << "nothing of the refused one was written";
  for (int i = 0; i < 20; ++i) {  // each round starts somewhere else in the ring
    const Bytes m = Dat(static_cast<std::uint8_t>(i));
    ASSERT_TRUE(PushMessage(r.ring, m.data(), 255));
    EXPECT_EQ(r.Take(), m) << "round " << i;
  }
}

}  // namespace
}  // namespace mv7::tools
