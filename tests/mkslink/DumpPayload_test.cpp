// A dump payload made ready to send: DAT frames found in plain SysEx and in a MIDI file, and
// every reason a payload is refused whole.
#include <gtest/gtest.h>

#include "mkslink/DumpPayload.h"
#include "mkslink/DumpTestBytes.h"
#include "mkslink/MksCodec.h"
#include "mkslink/MksDumpMidiFile.h"

namespace mv7::mkslink {
namespace {

using Bytes = std::vector<std::uint8_t>;
using test::Concat;

Bytes Dat(std::uint8_t seed) { return test::MakeDat(0, true, seed); }

TEST(DumpPayload, FindDatFramesTakesWholeMessagesOnly) {
  const Bytes ack = {0xF0, 0x41, 0x43, 0x00, 0x20, 0xF7};
  const Bytes tiny = {0xF0, 0x41, 0x42, 0xF7};  // a DAT opcode, however short, is a frame here
  const Bytes in = Concat({{0x00, 0x12}, ack, Dat(1), tiny, Dat(2), {0xF0, 0x41, 0x42, 0x00}});
  const auto frames = FindDatFrames(in.data(), in.size());
  ASSERT_EQ(frames.size(), 3u);
  EXPECT_EQ(frames[0].offset, 8u);
  EXPECT_EQ(frames[0].length, 255u);
  EXPECT_EQ(frames[1].offset, 263u);
  EXPECT_EQ(frames[1].length, 4u);
  EXPECT_EQ(frames[2].offset, 267u);
  EXPECT_TRUE(FindDatFrames(ack.data(), ack.size()).empty());
  EXPECT_TRUE(FindDatFrames(nullptr, 10).empty());
}

TEST(DumpPayload, PlainAndMidiFilePayloadsGiveTheSameFrames) {
  const Bytes plain = Concat({Dat(1), Dat(2), Dat(3)});
  const Bytes file = BuildDumpSmf(plain.data(), plain.size(), 3);
  ASSERT_TRUE(FindDatFrames(file.data(), file.size()).empty());  // the file's events have no F0 of their own
  for (const Bytes* in : {&plain, &file}) {
    DumpPayload p;
    std::string error;
    ASSERT_TRUE(PrepareDumpPayload(*in, p, error)) << error;
    ASSERT_EQ(p.frames.size(), 3u);
    for (int i = 0; i < 3; ++i) {
      const auto& f = p.frames[static_cast<std::size_t>(i)];
      EXPECT_EQ(Bytes(p.bytes.begin() + static_cast<long>(f.offset),
                      p.bytes.begin() + static_cast<long>(f.offset + f.length)),
                Dat(static_cast<std::uint8_t>(i + 1)));
    }
  }
}

TEST(DumpPayload, RefusedPayloads) {
  Bytes badSum = Dat(2);
  badSum[253] ^= 1;
  Bytes highBit = Dat(2);
  highBit[100] = 0x80;
  const Bytes file = [] {
    const Bytes d = Dat(1);
    Bytes f = BuildDumpSmf(d.data(), d.size(), 1);
    f.resize(f.size() - 40);  // the track is cut
    return f;
  }();
  const struct {
    const char* name;
    Bytes in;
    std::string error;
  } cases[] = {
      {"other messages only", {0xF0, 0x41, 0x43, 0x00, 0x20, 0xF7}, kNoDatFrames},
      {"empty", {}, kNoDatFrames},
      {"bad checksum", Concat({Dat(1), badSum, Dat(3)}),
       "Damaged DAT frame 2 in payload (DAT checksum mismatch)"},
      {"high bit", Concat({highBit}), "Damaged DAT frame 1 in payload (DAT data byte >= 0x80)"},
      {"short DAT", Concat({Dat(1), {0xF0, 0x41, 0x42, 0x00, 0x20, 0xF7}}),
       "Damaged DAT frame 2 in payload (DAT length != 255)"},
      {"cut file", file, "Damaged MIDI file in payload (chunk length"},
      {"too large", Bytes(kMaxDumpBytes + 1, 0), "Dump payload is larger than 1 MiB"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    DumpPayload p;
    std::string error;
    EXPECT_FALSE(PrepareDumpPayload(c.in, p, error));
    EXPECT_EQ(error.substr(0, c.error.size()), c.error);
    EXPECT_TRUE(p.frames.empty());
  }
}

}  // namespace
}  // namespace mv7::mkslink
