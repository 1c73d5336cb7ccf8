// The dump MIDI file: a received bulk dump wrapped as a Standard MIDI File (format 0, one track,
// 480 ticks a quarter note at 120 beats a minute) that any sequencer can play back to the unit:
// the WSF, every SysEx message of the dump 192 ticks (200 ms) apart, then the EOF. And the other
// way, a bounded reader that takes the SysEx messages out of such a file (or one a sequencer
// wrote, with several tracks) as plain F0 ... F7 messages, one after another.
// Any thread; no state. Tests: tests/mkslink (MksDumpMidiFile_test.cpp, DumpFixtures_test.cpp,
// SmfReaderFuzz_test.cpp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <vector>

namespace mv7::mkslink {

inline constexpr int kSmfDivision = 480;
inline constexpr std::uint32_t kSmfTempo = 500000;  // microseconds a quarter note
inline constexpr std::uint32_t kSmfDatDelta = 192;  // 200 ms at the file's tempo
inline constexpr int kSmfMaxVarLenBytes = 4;        // the file format's own limit

// A variable-length quantity: 7-bit groups, most significant first, bit 7 set on all but the last.
void WriteVarLen(std::vector<std::uint8_t>& out, std::uint32_t value);
void WriteBigEndian32(std::vector<std::uint8_t>& out, std::uint32_t value);

// The whole file, or empty when the input is empty, datCount is below 1 or the input holds no
// complete F0 ... F7 message. The WSF and EOF carry the unit of the first DAT (0 without one).
std::vector<std::uint8_t> BuildDumpSmf(const std::uint8_t* bytes, std::size_t size, int datCount);

// A file the reader cannot take: the text says where and why.
class SmfError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Whether the bytes start like a Standard MIDI File ("MThd").
bool IsSmf(const std::uint8_t* bytes, std::size_t size) noexcept;

// What a reading passed over: chunks of other types than MTrk (a sequencer's own, which the file
// format tells readers to skip) and channel messages.
struct SmfSkipped {
  int chunks = 0;
  int channelMessages = 0;
};

// The SysEx messages of the tracks the header promises, each as F0 ... F7 (a message split over
// continuation events is joined), in the order the file plays them: by time from the start,
// messages at the same time in track order (a format-2 file's tracks one after another). Chunks
// of another type between the tracks are skipped. Throws SmfError for a file that ends before its
// last promised track, a chunk or event whose length runs past its data, a variable-length number
// of more than four bytes, a status byte a file cannot hold or a missing header; never reads
// outside the bytes given. A message left without its F7 is dropped, or when `strict` (a file to
// send to the unit) throws SmfError too. The page's reader (page/src/sysex/smfReader.ts) takes
// tracks alike.
std::vector<std::uint8_t> ReadSmfSysEx(const std::uint8_t* bytes, std::size_t size, bool strict = false,
                                       SmfSkipped* skipped = nullptr);

}  // namespace mv7::mkslink
