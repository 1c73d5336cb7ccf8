/*
 * Checks the Base64 encoder and decoder against the standard test vectors and a round trip of
 * every byte value. It also covers how the decoder treats blanks, line breaks, foreign characters,
 * leftover bits and padding placed anywhere.
 */
#include "support/Base64.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<uint8_t> Bytes(const std::string& s) { return {s.begin(), s.end()}; }

TEST(Base64, Rfc4648TestVectors) {
  const std::pair<const char*, const char*> vectors[] = {{"", ""},
                                                         {"f", "Zg=="},
                                                         {"fo", "Zm8="},
                                                         {"foo", "Zm9v"},
                                                         {"foob", "Zm9vYg=="},
                                                         {"fooba", "Zm9vYmE="},
                                                         {"foobar", "Zm9vYmFy"}};
  for (const auto& [plain, encoded] : vectors) {
    const auto bytes = Bytes(plain);
    EXPECT_EQ(Base64Encode(bytes.data(), bytes.size()), encoded);
    // The output starts non-empty, so each vector also shows that decoding replaces the vector's
    // contents rather than appending to them.
    std::vector<uint8_t> decoded{9, 9};
    EXPECT_TRUE(Base64Decode(encoded, decoded));
    EXPECT_EQ(decoded, bytes) << encoded;
  }
}

TEST(Base64, AllByteValuesRoundTrip) {
  std::vector<uint8_t> all(256);
  for (int i = 0; i < 256; ++i) all[i] = uint8_t(i);
  const std::string text = Base64Encode(all.data(), all.size());
  // 256 bytes are 85 full groups of three plus one byte left over. That makes 86 groups of four
  // characters, 344 in all, with the last group ending in two padding signs.
  EXPECT_EQ(text.size(), 344u);
  std::vector<uint8_t> back;
  ASSERT_TRUE(Base64Decode(text, back));
  EXPECT_EQ(back, all);
}

TEST(Base64, DecoderSkipsBlanksAndLineBreaksButRefusesTabs) {
  std::vector<uint8_t> out;
  EXPECT_TRUE(Base64Decode("QU JD\r\nRA==", out));
  EXPECT_EQ(out, Bytes("ABCD"));
  EXPECT_FALSE(Base64Decode("QU\tJD\tRA==", out));
  EXPECT_EQ(out, Bytes("A"));  // what came before the foreign byte stays
  // Dash and underscore are not in this decoder's alphabet, so the text is refused.
  EXPECT_FALSE(Base64Decode("Zm9v-_", out));
  EXPECT_TRUE(Base64Decode("QU", out));  // leftover bits dropped
  EXPECT_EQ(out, Bytes("A"));
  // The equals signs are skipped wherever they stand, leaving QUJD, which decodes to the three
  // bytes of ABC.
  EXPECT_TRUE(Base64Decode("Q=U=J=D", out));  // padding position plays no part
  EXPECT_EQ(out, Bytes("ABC"));
}

TEST(Base64, FourBytesEncodeToEightCharactersEndingInPadding) {
  const auto bytes = Bytes("ABCD");
  const auto text = Base64Encode(bytes.data(), bytes.size());
  EXPECT_EQ(text, "QUJDRA==");
}

}  // namespace
