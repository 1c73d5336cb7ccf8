// The state buffer: little-endian numbers whatever the machine, length-prefixed strings, and
// readers that report a short chunk instead of reading past it.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "plugin/framework/ByteChunk.h"

namespace {

std::vector<std::uint8_t> Bytes(const ByteChunk& c) { return {c.Data(), c.Data() + c.Size()}; }

}  // namespace

TEST(ByteChunk, NumbersAreStoredLittleEndian) {
  ByteChunk c;
  EXPECT_EQ(c.Put(std::int32_t{0x01020304}), 4);
  // IEEE-754 binary64: 1.0 is 0x3FF0000000000000; -2.5 is 0xC004000000000000.
  EXPECT_EQ(c.Put(1.0), 12);
  EXPECT_EQ(c.Put(-2.5), 20);
  EXPECT_EQ(Bytes(c), (std::vector<std::uint8_t>{0x04, 0x03, 0x02, 0x01,                    //
                                                 0,    0,    0,    0,    0, 0, 0xF0, 0x3F,  //
                                                 0,    0,    0,    0,    0, 0, 0x04, 0xC0}));
  std::int32_t i = 0;
  double a = 0, b = 0;
  EXPECT_EQ(c.Get(i, 0), 4);
  EXPECT_EQ(c.Get(a, 4), 12);
  EXPECT_EQ(c.Get(b, 12), 20);
  EXPECT_EQ(i, 0x01020304);
  EXPECT_EQ(a, 1.0);
  EXPECT_EQ(b, -2.5);
}

TEST(ByteChunk, ReadsPastTheEndOrFromANegativePositionFail) {
  ByteChunk c;
  c.Put(3.0);
  double v = 42.0;
  EXPECT_EQ(c.Get(v, 1), -1);
  EXPECT_EQ(c.Get(v, -1), -1);
  EXPECT_EQ(c.Get(v, 8), -1);
  EXPECT_EQ(v, 42.0);
}

TEST(ByteChunk, StringsCarryALengthAndStopAtTheFirstZeroByte) {
  ByteChunk c;
  EXPECT_EQ(c.PutString("synth"), 9);
  EXPECT_EQ(c.PutString(std::string("ab\0cd", 5)), 15);  // only "ab" is stored
  EXPECT_EQ(c.PutString(""), 19);
  std::string s;
  EXPECT_EQ(c.GetString(0, s), 9);
  EXPECT_EQ(s, "synth");
  EXPECT_EQ(c.GetString(9, s), 15);
  EXPECT_EQ(s, "ab");
  EXPECT_EQ(c.GetString(15, s), 19);
  EXPECT_EQ(s, "");
}

TEST(ByteChunk, ShortOrDamagedStringsFollowTheReadRules) {
  struct Case {
    const char* what;
    std::vector<std::uint8_t> bytes;
    int position;
    int expectedResult;
    std::string expectedText;  // "<untouched>" when the output must keep its old text
  };
  const std::vector<Case> cases = {
      {"negative position", {1, 0, 0, 0, 'x'}, -1, -1, "<untouched>"},
      {"fewer than 4 bytes left", {1, 0, 0}, 0, -1, "<untouched>"},
      {"length runs past the end", {9, 0, 0, 0, 'a', 'b'}, 0, 13, "<untouched>"},
      {"zero length", {0, 0, 0, 0}, 0, 4, ""},
      {"negative length", {0xFE, 0xFF, 0xFF, 0xFF}, 0, 2, ""},  // -2
      {"exact fit", {2, 0, 0, 0, 'o', 'k'}, 0, 6, "ok"},
  };
  for (const Case& k : cases) {
    ByteChunk c;
    c.PutBytes(k.bytes.data(), static_cast<int>(k.bytes.size()));
    std::string out = "<untouched>";
    EXPECT_EQ(c.GetString(k.position, out), k.expectedResult) << k.what;
    EXPECT_EQ(out, k.expectedText) << k.what;
  }
}
