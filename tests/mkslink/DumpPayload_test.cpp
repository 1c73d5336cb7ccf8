// A dump payload made ready to send: DAT frames found in plain SysEx and in a MIDI file, and
// every reason a payload is refused whole.
#include <gtest/gtest.h>

#include <algorithm>

#include "mkslink/DumpPayload.h"
#include "mkslink/DumpTestBytes.h"
#include "mkslink/MksCodec.h"
#include "mkslink/MksDumpMidiFile.h"

namespace mv7::mkslink {
namespace {

using Bytes = std::vector<std::uint8_t>;
using test::Concat;

// Each DAT is for unit 0 with a right checksum, and its data counts up from seed, so frames with
// different seeds compare unequal.
Bytes Dat(std::uint8_t seed) { return test::MakeDat(0, true, seed); }

TEST(DumpPayload, FindDatFramesTakesWholeMessagesOnly) {
  // Byte 2 is 0x43, not the DAT's 0x42, so this whole message is no frame.
  const Bytes ack = {0xF0, 0x41, 0x43, 0x00, 0x20, 0xF7};
  const Bytes tiny = {0xF0, 0x41, 0x42, 0xF7};  // a DAT opcode, however short, is a frame here
  // The two loose bytes sit at 0..1 and the ack at 2..7. Dat(1) therefore starts at 8, tiny at
  // 8+255=263 and Dat(2) at 263+4=267. The trailing F0 41 42 00 has no F7 and is not counted.
  const Bytes in = Concat({{0x00, 0x12}, ack, Dat(1), tiny, Dat(2), {0xF0, 0x41, 0x42, 0x00}});
  const auto frames = FindDatFrames(in.data(), in.size());
  ASSERT_EQ(frames.size(), 3u);
  EXPECT_EQ(frames[0].offset, 8u);
  EXPECT_EQ(frames[0].length, 255u);
  EXPECT_EQ(frames[1].offset, 263u);
  EXPECT_EQ(frames[1].length, 4u);
  EXPECT_EQ(frames[2].offset, 267u);
  EXPECT_TRUE(FindDatFrames(ack.data(), ack.size()).empty());
  // A null pointer gives no frames even with a nonzero size.
  EXPECT_TRUE(FindDatFrames(nullptr, 10).empty());
}

TEST(DumpPayload, PlainAndMidiFilePayloadsGiveTheSameFrames) {
  const Bytes plain = Concat({Dat(1), Dat(2), Dat(3)});
  const Bytes file = BuildDumpSmf(plain.data(), plain.size(), 3);
  ASSERT_TRUE(FindDatFrames(file.data(), file.size()).empty());  // the file's events have no F0 of their own
  // The frames are sliced from p.bytes rather than from *in: for the MIDI file, whose events lack
  // their own F0, the offsets only fit the payload the reader built.
  for (const Bytes* in : {&plain, &file}) {
    DumpPayload p;
    std::string error;
    ASSERT_TRUE(ReadDumpPayload(*in, p, error)) << error;
    ASSERT_EQ(p.frames.size(), 3u);
    for (int i = 0; i < 3; ++i) {
      const auto& f = p.frames[static_cast<std::size_t>(i)];
      EXPECT_EQ(Bytes(p.bytes.begin() + static_cast<long>(f.offset),
                      p.bytes.begin() + static_cast<long>(f.offset + f.length)),
                Dat(static_cast<std::uint8_t>(i + 1)));
    }
  }
}

// Any byte that is not part of a whole, valid message refuses the payload whole, naming where:
// a frame passed over would shift every later DAT into an earlier memory.
TEST(DumpPayload, RefusedPayloads) {
  // Byte 253 is the checksum, so flipping its low bit gives a checksum mismatch in frame 2.
  Bytes badSum = Dat(2);
  badSum[253] ^= 1;
  Bytes highBit = Dat(2);
  // A data byte with its high bit set, which no SysEx data byte may have.
  highBit[100] = 0x80;
  Bytes spoiledHead = Dat(2);
  spoiledHead[2] = 0x44;  // 41 42 -> 41 44
  const Bytes dat1 = Dat(1), dat2 = Dat(2);
  Bytes shiftedHead = {0xF0, 0x00};  // F0 00 41 42 ...: the head one byte late
  shiftedHead.insert(shiftedHead.end(), dat2.begin() + 1, dat2.end());
  // Dropping the last 40 bytes leaves the track shorter than its chunk header says.
  const Bytes cutFile = [] {
    const Bytes d = Dat(1);
    Bytes f = BuildDumpSmf(d.data(), d.size(), 1);
    f.resize(f.size() - 40);  // the track is cut
    return f;
  }();
  // The file's last SysEx event lacks its F7 (and its length says so): the track is whole.
  const Bytes openEvent = [] {
    Bytes f = BuildDumpSmf(Dat(1).data(), 255, 1);
    // The end message's event as BuildDumpSmf writes it: delta time, F0, length byte 5, then 41 45
    // 00 20 F7. at[3] is its length and at + 8 its F7.
    const Bytes eofEvent = {0x81, 0x40, 0xF0, 0x05, 0x41, 0x45, 0x00, 0x20, 0xF7};
    auto at = std::search(f.begin(), f.end(), eofEvent.begin(), eofEvent.end());
    at[3] = 0x04;     // length 4: the F7 is left out of the event ...
    f.erase(at + 8);  // ... and out of the file
    // Bytes 18..21 hold the first track's length, big-endian, after the 14-byte header and "MTrk".
    // Lowering it by the one erased byte keeps the track whole, so the only fault left is the
    // missing F7.
    const std::uint32_t track = (f[18] << 24 | f[19] << 16 | f[20] << 8 | f[21]) - 1u;
    for (int i = 0; i < 4; ++i)
      f[static_cast<std::size_t>(18 + i)] = static_cast<std::uint8_t>(track >> (24 - 8 * i));
    return f;
  }();
  // Removing 30 bytes cuts Dat(2), which starts at byte 255, before its F7.
  Bytes cutRaw = Concat({Dat(1), Dat(2)});
  cutRaw.resize(cutRaw.size() - 30);
  // Seventeen well-formed DATs, one more than a memory holds, so only the count can refuse them.
  const Bytes seventeen = [] {
    Bytes all;
    for (int i = 0; i < 17; ++i) all = Concat({all, Dat(static_cast<std::uint8_t>(i))});
    return all;
  }();
  // The head message of a backup: test ABackupWithItsWsfAndEofIsTakenWhole accepts it. At 13 bytes
  // long, it puts the next message at byte 13.
  const Bytes wsf = {0xF0, 0x41, 0x40, 0x00, 0x20, 'M', 'K', 'S', '-', '8', '0', 0x00, 0xF7};
  const struct {
    const char* name;
    Bytes in;
    std::string error;
  } cases[] = {
      {"other messages only", {0xF0, 0x41, 0x43, 0x00, 0x20, 0xF7}, kNoDatFrames},
      {"empty", {}, kNoDatFrames},
      {"bad checksum", Concat({Dat(1), badSum, Dat(3)}),
       "Damaged DAT frame 2 at byte 255 in payload (DAT checksum mismatch)"},
      {"high bit", Concat({highBit}), "Damaged DAT frame 1 at byte 0 in payload (DAT data byte >= 0x80)"},
      {"short DAT", Concat({Dat(1), {0xF0, 0x41, 0x42, 0x00, 0x20, 0xF7}}),
       "Damaged DAT frame 2 at byte 255 in payload (DAT length != 255)"},
      {"the first DAT's F0 lost", Concat({Bytes(dat1.begin() + 1, dat1.end()), Dat(2)}),
       "Damaged dump payload: byte 0 (0x41) is outside any SysEx message"},
      {"a DAT's F7 lost", Concat({Bytes(dat1.begin(), dat1.end() - 1), Dat(2)}),
       "Damaged dump payload: the SysEx message at byte 0 has no F7 before the next F0 at byte 254"},
      {"cut inside its last DAT", cutRaw,
       "Damaged dump payload: the SysEx message at byte 255 is cut off by the end"},
      {"a DAT's 41 42 damaged", Concat({Dat(1), spoiledHead, Dat(3)}),
       "Damaged dump payload: the SysEx message at byte 255 is not part of an MKS-80 dump"},
      {"a DAT's head shifted by a byte", Concat({Dat(1), shiftedHead}),
       "Damaged DAT frame 2 at byte 255 in payload (not a DAT message)"},
      {"another Roland message", Concat({wsf, {0xF0, 0x41, 0x10, 0x42, 0x12, 0xF7}, Dat(1)}),
       "Damaged dump payload: the SysEx message at byte 13 is not part of an MKS-80 dump"},
      {"a DAT's maker byte damaged",
       Concat({Dat(1),
               [&] {
                 Bytes d = Dat(2);
                 // Byte 1 is changed from 41 while byte 2 still reads 42, so the message no longer
                 // belongs to the dump even though it looks like a DAT.
                 d[1] = 0x43;
                 return d;
               }()}),
       "Damaged dump payload: the SysEx message at byte 255 is not part of an MKS-80 dump"},
      {"bytes after the last DAT", Concat({Dat(1), {0x00}}),
       "Damaged dump payload: byte 255 (0x00) is outside any SysEx message"},
      {"seventeen DATs", seventeen, "Dump payload holds 17 DAT frames, more than the unit's 16"},
      {"cut file", cutFile, "Damaged MIDI file in payload (chunk length"},
      {"a file's message without F7", openEvent,
       "Damaged MIDI file in payload (SysEx message without its F7 at the end of its track"},
      {"too large", Bytes(kMaxDumpBytes + 1, 0), "Dump payload is larger than 1 MiB"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    DumpPayload p;
    std::string error;
    EXPECT_FALSE(ReadDumpPayload(c.in, p, error));
    // Only a prefix is compared, so the cut-file case can end at "chunk length" without fixing the
    // detail that follows.
    EXPECT_EQ(error.substr(0, c.error.size()), c.error) << error;
    // A refused payload keeps no frames, so nothing partly read is ever handed on.
    EXPECT_TRUE(p.frames.empty());
  }
}

// A recording holds messages for other devices too: left out and named, the DATs taken as they are.
TEST(DumpPayload, MessagesForOtherDevicesAreLeftOutAndNamed) {
  const Bytes otherMaker = {0xF0, 0x43, 0x10, 0x4C, 0xF7};
  const Bytes universal = {0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7};
  // The universal message takes bytes 0..5 and Dat(1) takes 6..260, so the other maker's message
  // starts at 261.
  const Bytes raw = Concat({universal, Dat(1), otherMaker, Dat(2)});
  DumpPayload p;
  std::string error;
  ASSERT_TRUE(ReadDumpPayload(raw, p, error)) << error;
  ASSERT_EQ(p.frames.size(), 2u);
  // For a plain payload the offsets index the input itself.
  EXPECT_EQ(Bytes(raw.begin() + static_cast<long>(p.frames[1].offset),
                  raw.begin() + static_cast<long>(p.frames[1].offset + 255)),
            Dat(2));
  EXPECT_EQ(p.leftOut,
            (std::vector<std::string>{"a SysEx message for another device (ID 0x7E, 6 bytes) at byte 0",
                                      "a SysEx message for another device (ID 0x43, 5 bytes) at byte 261"}));
  // Many are named up to a bound.
  Bytes many = Dat(1);
  for (int i = 0; i < 20; ++i) many.insert(many.end(), otherMaker.begin(), otherMaker.end());
  ASSERT_TRUE(ReadDumpPayload(many, p, error)) << error;
  // Eight messages are named, then one line sums up the rest: 20 - 8 = 12.
  EXPECT_EQ(p.leftOut.size(), 9u);
  EXPECT_EQ(p.leftOut.back(), "and 12 more SysEx message(s) for other devices");
}

TEST(DumpPayload, ABackupWithItsWsfAndEofIsTakenWhole) {
  const Bytes dats = Concat({Dat(1), Dat(2)});
  // Both forms must give only the two DATs: the file BuildDumpSmf makes, and raw SysEx with the
  // head message before the DATs and the end message after.
  for (const Bytes& in : {BuildDumpSmf(dats.data(), dats.size(), 2),
                          Concat({{0xF0, 0x41, 0x40, 0x00, 0x20, 'M', 'K', 'S', '-', '8', '0', 0x00, 0xF7},
                                  dats,
                                  {0xF0, 0x41, 0x45, 0x00, 0x20, 0xF7}})}) {
    DumpPayload p;
    std::string error;
    ASSERT_TRUE(ReadDumpPayload(in, p, error)) << error;
    ASSERT_EQ(p.frames.size(), 2u);
    EXPECT_EQ(Bytes(p.bytes.begin() + static_cast<long>(p.frames[1].offset),
                    p.bytes.begin() + static_cast<long>(p.frames[1].offset + 255)),
              Dat(2));
  }
}

}  // namespace
}  // namespace mv7::mkslink
