// The unit's wire format: the bytes each builder writes, every conversion over all its codes and
// choices, the parsers' results and one table of every error text they give.
#include <gtest/gtest.h>

#include <cstdint>
#include <numeric>
#include <string>
#include <vector>

#include "mkslink/MksCodec.h"

namespace mv7::mkslink {
namespace {

using Bytes = std::vector<std::uint8_t>;
using C = MksConversion;

// Returns the same value for every parameter index, so a builder's output depends only on which
// index it looks up.
MksParamGetter Constant(double v) {
  return [v](int) { return v; };
}

// Builds into a 16-byte buffer and trims it to the length BuildIpr returns. A return of 0
// therefore gives an empty vector, which the no-counterpart loop relies on.
Bytes Ipr(int paramIdx, double value, int unit = 0) {
  Bytes out(16, 0xEE);
  const int n = BuildIpr(paramIdx, unit, Constant(value), out.data(), static_cast<int>(out.size()));
  out.resize(static_cast<std::size_t>(n));
  return out;
}

TEST(MksCodec, BuildersWriteTheUnitsMessages) {
  // At 0.5, cutoff encodes to 0x32 (50 of 100). Byte 3 holds the unit, byte 4 the format, byte 5
  // the level and byte 6 the group, ahead of the (param, value) pair.
  EXPECT_EQ(Ipr(params::VCFCutoff, 0.5), (Bytes{0xF0, 0x41, 0x36, 0x00, 0x20, 0x20, 0x01, 0x18, 0x32, 0xF7}));
  EXPECT_EQ(Ipr(73, 0.5), (Bytes{0xF0, 0x41, 0x36, 0x00, 0x20, 0x20, 0x02, 0x13, 0x3C, 0xF7}));
  EXPECT_EQ(Ipr(params::LowerHoldMode, 0.0),
            (Bytes{0xF0, 0x41, 0x36, 0x00, 0x20, 0x30, 0x02, 0x07, 0x02, 0xF7}));
  // Unit 3 lands in byte 3. Master volume at 1.0 encodes to 0x64 (100), with level 0x40.
  EXPECT_EQ(Ipr(params::MasterVolume, 1.0, 3),
            (Bytes{0xF0, 0x41, 0x36, 0x03, 0x20, 0x40, 0x01, 0x02, 0x64, 0xF7}));
  // 0x1F & 0x0F = 0x0F: only the low four bits of the unit are written.
  EXPECT_EQ(Ipr(params::VCFCutoff, 0.5, 0x1F)[3], 0x0F);  // only the unit's low four bits
  // No counterpart: the reverb selector (both parts), the effects, the settings, negative indices.
  for (int idx : {17, 66, 115, 116, 117, 150, 162, 167, 181, 188, 189, 377, -1}) {
    SCOPED_TRACE(idx);
    EXPECT_TRUE(Ipr(idx, 0.5).empty());
  }
  std::uint8_t small[9];
  // Nine bytes is one short of the ten a single-pair IPR needs, so nothing is written and 0 is
  // returned.
  EXPECT_EQ(BuildIpr(params::VCFCutoff, 0, Constant(0.5), small, 9), 0);

  std::uint8_t buf[64];
  ASSERT_EQ(BuildProgramMessage(0, 0, buf, 64), 10);
  EXPECT_EQ(Bytes(buf, buf + 10), (Bytes{0xF0, 0x41, 0x34, 0x00, 0x20, 0x30, 0x00, 0x00, 0x00, 0xF7}));
  // The program 0xC5 keeps only its low seven bits, so 0xC5 & 0x7F = 0x45 is written at byte 7.
  ASSERT_EQ(BuildProgramMessage(2, 0xC5, buf, 64), 10);
  EXPECT_EQ(buf[3], 0x02);
  EXPECT_EQ(buf[7], 0x45);
  // RQF and WSF share a 13-byte layout and differ only in the opcode at byte 2 and the unit at
  // byte 3.
  ASSERT_EQ(BuildRqf(0, buf, 64), 13);
  EXPECT_EQ(Bytes(buf, buf + 13),
            (Bytes{0xF0, 0x41, 0x41, 0x00, 0x20, 0x4D, 0x4B, 0x53, 0x2D, 0x38, 0x30, 0x00, 0xF7}));
  ASSERT_EQ(BuildWsf(5, buf, 64), 13);
  EXPECT_EQ(Bytes(buf, buf + 13),
            (Bytes{0xF0, 0x41, 0x40, 0x05, 0x20, 0x4D, 0x4B, 0x53, 0x2D, 0x38, 0x30, 0x00, 0xF7}));
  ASSERT_EQ(BuildEof(15, buf, 64), 6);
  EXPECT_EQ(Bytes(buf, buf + 6), (Bytes{0xF0, 0x41, 0x45, 0x0F, 0x20, 0xF7}));
  // Each of these buffers is one byte short (12 for 13, 9 for 10) or null, and each call returns
  // 0.
  EXPECT_EQ(BuildWsf(0, buf, 12), 0);
  EXPECT_EQ(BuildEof(0, nullptr, 6), 0);
  EXPECT_EQ(BuildProgramMessage(0, 0, buf, 9), 0);
}

TEST(MksCodec, AprBuildersReadEveryRowInOrder) {
  std::vector<int> asked;
  // Records every index the builder asks for, in order, so the test can check both which rows are
  // read and their sequence.
  const MksParamGetter record = [&asked](int idx) {
    asked.push_back(idx);
    return 1.0;
  };
  std::uint8_t buf[64];
  // 7 header bytes, 48 values and F7 make 56. The first argument becomes the group byte 0x02, the
  // second the unit byte 0x01. With group 2, each index asked is the tone table's index plus 49.
  ASSERT_EQ(BuildAprTone(2, 1, record, buf, 64), 56);
  EXPECT_EQ(Bytes(buf, buf + 7), (Bytes{0xF0, 0x41, 0x35, 0x01, 0x20, 0x20, 0x02}));
  EXPECT_EQ(buf[55], 0xF7);
  ASSERT_EQ(asked.size(), 48u);
  for (int n = 0; n < 48; ++n) EXPECT_EQ(asked[static_cast<std::size_t>(n)], kMksToneTable[n].paramIdx + 49);
  // Value row 24 sits at byte 7 + 24. Both checked rows encode 1.0 as 100.
  EXPECT_EQ(buf[7 + 24], 100);  // cutoff at 1.0
  EXPECT_EQ(buf[7 + 19], 100);  // VCO-2 range at 1.0

  asked.clear();
  // 7 + 15 + 1 = 23 bytes, yet only 14 indices are asked. Row 3 is written as 0 without a lookup,
  // and the last two indices come swapped.
  ASSERT_EQ(BuildAprPatch(2, 0, record, buf, 64), 23);
  EXPECT_EQ(Bytes(buf, buf + 7), (Bytes{0xF0, 0x41, 0x35, 0x00, 0x20, 0x30, 0x02}));
  EXPECT_EQ(asked, (std::vector<int>{3, 4, 5, 170, 171, 172, 173, 174, 175, 176, 177, 178, 180, 179}));
  EXPECT_EQ(buf[7 + 3], 0);    // the empty row
  // A split point at 1.0 encodes to 108, the top of the 21..108 range that is round-tripped below.
  EXPECT_EQ(buf[7 + 1], 108);  // split point at 1.0
  EXPECT_EQ(buf[22], 0xF7);

  // Group 3 for a tone and group 0 for a patch are refused.
  EXPECT_EQ(BuildAprTone(3, 0, record, buf, 64), 0);
  EXPECT_EQ(BuildAprPatch(0, 0, record, buf, 64), 0);
  // Each buffer is one byte short of its message (55 for 56, 22 for 23), so 0 is returned.
  EXPECT_EQ(BuildAprTone(1, 0, record, buf, 55), 0);
  EXPECT_EQ(BuildAprPatch(1, 0, record, buf, 22), 0);
}

// Every choice of an enumerated conversion: its code, and the value that code reads back.
struct ChoiceCase {
  C conversion;
  // Choice i stands for the value i / (choices - 1). Five choices give 0, 0.25, 0.5, 0.75 and 1.
  int choices;
  std::vector<int> codes;       // code of choice i / (choices - 1)
  std::vector<double> decoded;  // value of that code
};

TEST(MksCodec, EnumeratedConversionsOverAllChoices) {
  const std::vector<ChoiceCase> cases = {
      {C::kFiveStep, 5, {0, 1, 2, 3, 4}, {0, 0.25, 0.5, 0.75, 1}},
      {C::kFourWayReversed, 4, {3, 2, 1, 0}, {0, 1.0 / 3, 2.0 / 3, 1}},
      {C::kThreeWayReversed, 3, {2, 1, 0}, {0, 0.5, 1}},
      {C::kTwoWayReversed, 2, {1, 0}, {0, 1}},
      {C::kLfoWave, 5, {3, 2, 2, 1, 0}, {0, 0.25, 0.25, 0.75, 1}},  // choice 2 shares code 2
      {C::kSync, 3, {1, 2, 0}, {0, 0.5, 1}},
      {C::kVco1Range, 5, {36, 48, 60, 72, 84}, {0, 0.25, 0.5, 0.75, 1}},
      {C::kVco2Range, 7, {0, 36, 48, 60, 72, 84, 100}, {0, 1.0 / 6, 2.0 / 6, 3.0 / 6, 4.0 / 6, 5.0 / 6, 1}},
  };
  for (const ChoiceCase& c : cases) {
    for (int i = 0; i < c.choices; ++i) {
      SCOPED_TRACE(testing::Message() << "conversion " << static_cast<int>(c.conversion) << " choice " << i);
      // For kVco2Range with 7 choices, i = 2 gives 1/3, which encodes to 48.
      const double v = static_cast<double>(i) / (c.choices - 1);
      const int code = EncodeMksValue(c.conversion, v);
      EXPECT_EQ(code, c.codes[static_cast<std::size_t>(i)]);
      // EXPECT_NEAR is needed because thirds and sixths are not exact in binary.
      EXPECT_NEAR(DecodeMksValue(c.conversion, code), c.decoded[static_cast<std::size_t>(i)], 1e-12);
      // Round trip wherever the code is the choice's own.
      if (c.decoded[static_cast<std::size_t>(i)] == v ||
          std::abs(c.decoded[static_cast<std::size_t>(i)] - v) < 1e-12) {
        // Checked only where the code decodes back to the choice itself. kLfoWave's choice 2 (0.5)
        // gives code 2, which reads as 0.25, so that choice is skipped.
        EXPECT_EQ(EncodeMksValue(c.conversion, DecodeMksValue(c.conversion, code)), code);
      }
    }
  }
}

// Every code 0..127 of every conversion: the reading is in 0..1 and lands on the code the
// encoder gives that reading (codes that are not canonical fold onto their neighbour).
TEST(MksCodec, EveryCodeDecodesIntoRangeAndReEncodesToItsStep) {
  const C all[] = {C::kPercent, C::kFiveStep, C::kFourWayReversed, C::kThreeWayReversed, C::kTwoWayReversed,
                   C::kLfoWave, C::kSync,     C::kVco1Range,       C::kVco2Range,        C::kSplitPoint};
  for (C c : all) {
    for (int b = 0; b < 128; ++b) {
      SCOPED_TRACE(testing::Message() << static_cast<int>(c) << " byte " << b);
      // Every byte, including out-of-range ones such as 127 under kPercent, must still read as a
      // value in 0..1.
      const double v = DecodeMksValue(c, b);
      ASSERT_GE(v, 0.0);
      ASSERT_LE(v, 1.0);
      const int code = EncodeMksValue(c, v);
      EXPECT_GE(code, 0);
      EXPECT_LE(code, 127);
      // Under kPercent, 127 reads as 1.0 and re-encodes to 100, which also reads as 1.0. Reading
      // is stable even though the byte itself is not kept.
      EXPECT_DOUBLE_EQ(DecodeMksValue(c, code), v);  // the step the byte reads as is stable
    }
  }
  // Percent and split point round-trip every canonical code.
  for (int b = 0; b <= 100; ++b) EXPECT_EQ(EncodeMksValue(C::kPercent, DecodeMksValue(C::kPercent, b)), b);
  // Only 21..108 are canonical for the split point. Bytes outside that range clamp to the ends, as
  // the spot checks below show for 10 and 127.
  for (int b = 21; b <= 108; ++b)
    EXPECT_EQ(EncodeMksValue(C::kSplitPoint, DecodeMksValue(C::kSplitPoint, b)), b);
}

TEST(MksCodec, ConversionSpotValuesAndEnds) {
  // 0.5 is choice 3 of 7, the 60 step.
  EXPECT_EQ(EncodeMksValue(C::kVco2Range, 0.5), 60);
  EXPECT_DOUBLE_EQ(DecodeMksValue(C::kVco2Range, 60), 0.5);
  // Bytes between steps read as the nearest step: 95 reads as the 84 step's 5/6, and 35 as the 36
  // step's 1/6.
  EXPECT_DOUBLE_EQ(DecodeMksValue(C::kVco2Range, 95), 5.0 / 6.0);
  EXPECT_DOUBLE_EQ(DecodeMksValue(C::kVco2Range, 35), 1.0 / 6.0);
  EXPECT_EQ(EncodeMksValue(C::kSplitPoint, 0.5), 65);
  EXPECT_DOUBLE_EQ(DecodeMksValue(C::kSplitPoint, 10), 0.0);
  EXPECT_DOUBLE_EQ(DecodeMksValue(C::kSplitPoint, 127), 1.0);
  EXPECT_DOUBLE_EQ(DecodeMksValue(C::kVco1Range, 53), 0.25);  // 23 / 12 = 1
  EXPECT_DOUBLE_EQ(DecodeMksValue(C::kVco1Range, 127), 1.0);
  EXPECT_DOUBLE_EQ(DecodeMksValue(C::kPercent, 127), 1.0);
  EXPECT_DOUBLE_EQ(DecodeMksValue(C::kFiveStep, 9), 1.0);
  // The percent rounding boundary lies between these two values: 64.4 gives 64 and 64.5 gives 65.
  EXPECT_EQ(EncodeMksValue(C::kPercent, 0.644), 64);
  EXPECT_EQ(EncodeMksValue(C::kPercent, 0.645), 65);
  const C all[] = {C::kPercent, C::kFiveStep, C::kFourWayReversed, C::kThreeWayReversed, C::kTwoWayReversed,
                   C::kLfoWave, C::kSync,     C::kVco1Range,       C::kVco2Range,        C::kSplitPoint};
  for (C c : all) {
    SCOPED_TRACE(static_cast<int>(c));
    // Out-of-range inputs must encode like the nearest end, and NaN like 0.
    EXPECT_EQ(EncodeMksValue(c, -5.0), EncodeMksValue(c, 0.0));
    EXPECT_EQ(EncodeMksValue(c, 7.0), EncodeMksValue(c, 1.0));
    EXPECT_EQ(EncodeMksValue(c, std::numeric_limits<double>::quiet_NaN()), EncodeMksValue(c, 0.0));
  }
}

// Wrappers that parse a whole vector, so each case can be written inline as a byte list.
MksParamChangeList Ipr(const Bytes& b) { return ParseIpr(b.data(), static_cast<int>(b.size())); }
MksParamChangeList Apr(const Bytes& b) { return ParseApr(b.data(), static_cast<int>(b.size())); }

// Builds an APR with a 7-byte header, `values` copies of `fill` and F7, always for unit 0. Passing
// a wrong count produces the count error.
Bytes AprMessage(int level, int group, int values, std::uint8_t fill = 50) {
  Bytes b = {
      0xF0, 0x41, 0x35, 0x00, 0x20, static_cast<std::uint8_t>(level), static_cast<std::uint8_t>(group)};
  b.insert(b.end(), static_cast<std::size_t>(values), fill);
  b.push_back(0xF7);
  return b;
}

TEST(MksCodec, IprAndAprDecodeIntoPluginParameters) {
  // Param 24 in group 2 decodes to plugin index 78, and the value 64 decodes to 0.64.
  auto r = Ipr({0xF0, 0x41, 0x36, 0x00, 0x20, 0x20, 0x02, 24, 64, 0xF7});
  ASSERT_TRUE(r.ok);
  ASSERT_EQ(r.count, 1);
  EXPECT_EQ(r.entries[0].paramIdx, 78);
  EXPECT_DOUBLE_EQ(r.entries[0].value, 0.64);
  // The slot after the last entry keeps the empty marker.
  EXPECT_EQ(r.entries[1].paramIdx, -1);

  r = Ipr({0xF0, 0x41, 0x36, 0x00, 0x20, 0x40, 0x02, 2, 100, 0xF7});  // level 0x40, either group
  ASSERT_TRUE(r.ok);
  ASSERT_EQ(r.count, 1);
  EXPECT_EQ(r.entries[0].paramIdx, params::MasterVolume);

  // The unknown pair (50, 10) is dropped without failing the parse, and the known pair (24, 30) is
  // kept.
  r = Ipr({0xF0, 0x41, 0x36, 0x00, 0x20, 0x20, 0x01, 50, 10, 24, 30, 0xF7});  // tone 50 is ignored
  ASSERT_TRUE(r.ok);
  ASSERT_EQ(r.count, 1);
  EXPECT_EQ(r.entries[0].paramIdx, params::VCFCutoff);

  Bytes many = {0xF0, 0x41, 0x36, 0x00, 0x20, 0x20, 0x01};
  // 70 valid pairs, but the result is expected to stop at 64 entries and still report ok.
  for (int i = 0; i < 70; ++i) many.insert(many.end(), {static_cast<std::uint8_t>(i % 48), 7});
  many.push_back(0xF7);
  r = Ipr(many);
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(r.count, 64);

  r = Apr(AprMessage(0x20, 1, 48));
  ASSERT_TRUE(r.ok);
  ASSERT_EQ(r.count, 48);
  std::vector<int> seen;
  for (int i = 0; i < r.count; ++i) seen.push_back(r.entries[static_cast<std::size_t>(i)].paramIdx);
  // Sorting makes the check depend only on which indices appear: 48 group-1 rows covering 18..65
  // once each.
  std::sort(seen.begin(), seen.end());
  std::vector<int> want(48);
  std::iota(want.begin(), want.end(), 18);
  EXPECT_EQ(seen, want);

  r = Apr(AprMessage(0x30, 2, 15, 1));
  ASSERT_TRUE(r.ok);
  ASSERT_EQ(r.count, 14);  // row 3 ignored
  seen.clear();
  for (int i = 0; i < r.count; ++i) seen.push_back(r.entries[static_cast<std::size_t>(i)].paramIdx);
  EXPECT_EQ(seen, (std::vector<int>{3, 4, 5, 170, 171, 172, 173, 174, 175, 176, 177, 178, 180, 179}));
}

struct ErrorCase {
  const char* name;
  Bytes bytes;
  // Null also means the parser's result must carry no error text.
  const char* error;  // null: not this parser's message, no error
};

TEST(MksCodec, EveryParserErrorText) {
  // 47 values, one short of a tone's 48, giving 55 bytes as asserted below.
  Bytes tone55 = AprMessage(0x20, 1, 47);
  Bytes aprHigh = AprMessage(0x30, 1, 15);
  // Byte 9 is the third value (7 header bytes + 2), raised to 0x80.
  aprHigh[9] = 0x80;
  const std::vector<ErrorCase> ipr = {
      {"short", {0xF0, 0x41, 0x36, 0x00, 0x20, 0x20, 0x01, 0xF7}, nullptr},
      {"other opcode", {0xF0, 0x41, 0x35, 0x00, 0x20, 0x20, 0x01, 1, 1, 0xF7}, nullptr},
      {"unit", {0xF0, 0x41, 0x36, 0x10, 0x20, 0x20, 0x01, 1, 1, 0xF7}, "IPR: unit byte has high nibble set"},
      {"format", {0xF0, 0x41, 0x36, 0x00, 0x21, 0x20, 0x01, 1, 1, 0xF7}, "IPR: format type byte is not 0x20"},
      {"terminator", {0xF0, 0x41, 0x36, 0x00, 0x20, 0x20, 0x01, 1, 1, 0xF6}, "IPR: missing F7 terminator"},
      {"odd", {0xF0, 0x41, 0x36, 0x00, 0x20, 0x20, 0x01, 1, 0xF7}, "IPR: odd (param,value) payload length"},
      {"group",
       {0xF0, 0x41, 0x36, 0x00, 0x20, 0x20, 0x03, 1, 1, 0xF7},
       "IPR: unknown group byte (want 0x01/0x02)"},
      {"data", {0xF0, 0x41, 0x36, 0x00, 0x20, 0x20, 0x01, 1, 1, 2, 0x80, 0xF7}, "IPR: data byte >= 0x80"},
      {"level",
       {0xF0, 0x41, 0x36, 0x00, 0x20, 0x50, 0x01, 1, 1, 0xF7},
       "IPR: unknown level byte (want 0x20/0x30/0x40)"},
  };
  for (const auto& c : ipr) {
    SCOPED_TRACE(c.name);
    const auto r = Ipr(c.bytes);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.count, 0);
    // A failed parse leaves the first slot at the empty marker.
    EXPECT_EQ(r.entries[0].paramIdx, -1);
    // Both sides map null to "(none)", so a case with a null reason checks that the parser gave no
    // text at all.
    EXPECT_EQ(std::string(r.error ? r.error : "(none)"), std::string(c.error ? c.error : "(none)"));
  }
  const std::vector<ErrorCase> apr = {
      {"short", {0xF0, 0x41, 0x35, 0x00, 0x20, 0x20, 0xF7}, nullptr},
      {"unit", {0xF0, 0x41, 0x35, 0x80, 0x20, 0x20, 0x01, 0xF7}, "APR: unit byte has high nibble set"},
      {"format", {0xF0, 0x41, 0x35, 0x00, 0x10, 0x20, 0x01, 0xF7}, "APR: format type byte is not 0x20"},
      {"terminator", {0xF0, 0x41, 0x35, 0x00, 0x20, 0x20, 0x01, 0x00}, "APR: missing F7 terminator"},
      {"group", {0xF0, 0x41, 0x35, 0x00, 0x20, 0x20, 0x00, 0xF7}, "APR: unknown group byte (want 0x01/0x02)"},
      {"level 40", AprMessage(0x40, 1, 5), "APR: unknown level byte (want 0x20/0x30)"},
      {"count", tone55, "APR: value count mismatch (want 48 tone / 15 patch)"},
      {"data", aprHigh, "APR: data byte >= 0x80"},
  };
  ASSERT_EQ(tone55.size(), 55u);
  for (const auto& c : apr) {
    SCOPED_TRACE(c.name);
    const auto r = Apr(c.bytes);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.count, 0);
    EXPECT_EQ(std::string(r.error ? r.error : "(none)"), std::string(c.error ? c.error : "(none)"));
  }

  // An all-zero DAT with only its header and F7 set. Its data sums to 0, so the zero checksum at
  // byte 253 matches.
  Bytes dat(255, 0);
  dat[0] = 0xF0, dat[1] = 0x41, dat[2] = 0x42, dat[3] = 0x02, dat[4] = 0x20, dat[254] = 0xF7;
  // Copies the valid DAT with one byte changed, so each case differs from a good message in
  // exactly one place.
  auto withByte = [&](int at, std::uint8_t v) {
    Bytes d = dat;
    d[static_cast<std::size_t>(at)] = v;
    return d;
  };
  // A copy of 254 bytes, still ending in F7, to reach the length check.
  Bytes datShort(dat.begin(), dat.end() - 1);
  datShort.back() = 0xF7;
  const std::vector<ErrorCase> hs = {
      {"five bytes", {0xF0, 0x41, 0x43, 0x00, 0xF7}, nullptr},
      {"not Roland", {0xF0, 0x43, 0x43, 0x00, 0x20, 0xF7}, nullptr},
      {"opcode 44", {0xF0, 0x41, 0x44, 0x00, 0x20, 0xF7}, nullptr},
      {"no F7", {0xF0, 0x41, 0x43, 0x00, 0x20, 0xF6}, nullptr},
      {"unit", {0xF0, 0x41, 0x43, 0x20, 0x20, 0xF7}, "unit byte has high nibble set"},
      {"DAT length", datShort, "DAT length != 255"},
      {"DAT format", withByte(4, 0x02), "DAT format type unsupported (want 0x20)"},
      {"DAT data", withByte(100, 0x80), "DAT data byte >= 0x80"},
      {"DAT checksum byte", withByte(253, 0x80), "DAT checksum byte >= 0x80"},
      {"DAT checksum", withByte(5, 0x01), "DAT checksum mismatch"},
      {"format", {0xF0, 0x41, 0x43, 0x00, 0x01, 0xF7}, "format type byte is not 0x20"},
      {"WSF length",
       {0xF0, 0x41, 0x40, 0x00, 0x20, 0x4D, 0x4B, 0x53, 0x2D, 0x38, 0x30, 0xF7},
       "WSF/RQF length != 13"},
      {"WSF name",
       {0xF0, 0x41, 0x40, 0x00, 0x20, 0x4D, 0x4B, 0x53, 0x2D, 0x38, 0x31, 0x00, 0xF7},
       "WSF/RQF file name != 'MKS-80'"},
      {"RQF checksum",
       {0xF0, 0x41, 0x41, 0x00, 0x20, 0x4D, 0x4B, 0x53, 0x2D, 0x38, 0x30, 0x01, 0xF7},
       "WSF/RQF checksum byte != 0x00"},
      {"ACK length", {0xF0, 0x41, 0x43, 0x00, 0x20, 0x00, 0xF7}, "ACK/EOF/ERR/RJC length != 6"},
  };
  for (const auto& c : hs) {
    SCOPED_TRACE(c.name);
    const auto f = ParseHandshakeMessage(c.bytes.data(), static_cast<int>(c.bytes.size()));
    EXPECT_FALSE(f.ok);
    EXPECT_EQ(std::string(f.error ? f.error : "(none)"), std::string(c.error ? c.error : "(none)"));
  }
}

TEST(MksCodec, HandshakeMessagesParse) {
  Bytes dat(255, 0);
  dat[0] = 0xF0, dat[1] = 0x41, dat[2] = 0x42, dat[3] = 0x07, dat[4] = 0x01, dat[254] = 0xF7;
  // 0x7F + 0x7F + 0x02 = 0x100, whose low seven bits are 0, so the zero checksum byte already
  // matches.
  dat[5] = 0x7F, dat[6] = 0x7F, dat[7] = 0x02;  // data sum 0x100: checksum 0
  auto f = ParseHandshakeMessage(dat.data(), 255);
  ASSERT_TRUE(f.ok) << (f.error ? f.error : "");
  EXPECT_EQ(f.op, 0x42);
  EXPECT_EQ(f.unit, 7);
  EXPECT_EQ(f.formatType, 0x01);
  EXPECT_EQ(f.checksum, 0);
  EXPECT_EQ(f.data[0], 0x7F);
  dat[5] = 0x05;  // sum 0x86: checksum (-0x86) & 0x7F = 0x7A
  // DatChecksum reads the data starting at byte 5, the same place the parser sums.
  EXPECT_EQ(DatChecksum(dat.data() + 5), 0x7A);
  dat[253] = 0x7A;
  EXPECT_TRUE(ParseHandshakeMessage(dat.data(), 255).ok);

  std::uint8_t rqf[13];
  // An RQF from BuildRqf must parse back with opcode 0x41 and its unit.
  BuildRqf(9, rqf, 13);
  f = ParseHandshakeMessage(rqf, 13);
  ASSERT_TRUE(f.ok);
  EXPECT_EQ(f.op, 0x41);
  EXPECT_EQ(f.unit, 9);
  for (std::uint8_t op : {0x43, 0x45, 0x4E, 0x4F}) {
    std::uint8_t m[6];
    // Each short reply is six bytes and must parse back with its own opcode and unit.
    BuildShortReply(op, 3, m, 6);
    f = ParseHandshakeMessage(m, 6);
    EXPECT_TRUE(f.ok);
    EXPECT_EQ(f.op, op);
    EXPECT_EQ(f.unit, 3);
  }
}

}  // namespace
}  // namespace mv7::mkslink
