// The envelope around a saved state: a state is taken back only when it is whole.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "vst3/Vst3StateEnvelope.h"

namespace {

using namespace mv7::vst3;

TEST(Vst3StateEnvelope, Crc32IsTheIeeeOne) {
  const std::string check = "123456789";  // the published check input of CRC-32
  EXPECT_EQ(Crc32({reinterpret_cast<const std::uint8_t*>(check.data()), check.size()}), 0xCBF43926u);
  EXPECT_EQ(Crc32({}), 0u);
}

ByteChunk Payload() {
  ByteChunk chunk;
  for (int i = 0; i < 50; ++i) chunk.Put(static_cast<double>(i) * 0.5);
  chunk.PutString("bank state");
  return chunk;
}

TEST(Vst3StateEnvelope, RoundTrips) {
  const ByteChunk payload = Payload();
  const std::vector<std::uint8_t> bytes = WrapState(payload, 0x0001000F);
  ASSERT_EQ(bytes.size(), kStateHeaderBytes + static_cast<std::size_t>(payload.Size()));
  EXPECT_EQ(std::memcmp(bytes.data(), "MV7S", 4), 0);

  ByteChunk back;
  StateHeader header;
  std::string error;
  ASSERT_TRUE(UnwrapState(bytes, back, header, error)) << error;
  EXPECT_EQ(back, payload);
  EXPECT_EQ(header.pluginVersion, 0x0001000F);
  EXPECT_EQ(header.envelopeVersion, kStateEnvelopeVersion);

  ByteChunk empty;
  ASSERT_TRUE(UnwrapState(WrapState(empty, 1), back, header, error)) << error;
  EXPECT_EQ(back.Size(), 0);
}

TEST(Vst3StateEnvelope, RefusesDamagedStatesAndKeepsThePayloadUntouched) {
  const std::vector<std::uint8_t> good = WrapState(Payload(), 0x0001000F);
  struct Damage {
    const char* what;
    std::vector<std::uint8_t> bytes;
  };
  std::vector<Damage> cases;
  cases.push_back({"empty", {}});
  cases.push_back({"cut inside the header", {good.begin(), good.begin() + 10}});
  cases.push_back({"cut inside the payload", {good.begin(), good.end() - 1}});
  cases.push_back({"one byte too many", good});
  cases.back().bytes.push_back(0);
  cases.push_back({"a payload byte flipped", good});
  cases.back().bytes[kStateHeaderBytes + 9] ^= 0x40;
  cases.push_back({"the magic changed", good});
  cases.back().bytes[0] = 'X';
  cases.push_back({"an unknown envelope version", good});
  cases.back().bytes[4] = 2;
  cases.push_back({"a payload size beyond the bound", good});
  cases.back().bytes[15] = 0x7F;

  for (const Damage& d : cases) {
    ByteChunk out;
    out.PutString("untouched");
    const ByteChunk before = out;
    StateHeader header;
    std::string error;
    EXPECT_FALSE(UnwrapState(d.bytes, out, header, error)) << d.what;
    EXPECT_FALSE(error.empty()) << d.what;
    EXPECT_EQ(out, before) << d.what;
  }
}

}  // namespace
