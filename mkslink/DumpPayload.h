// A dump file's bytes made ready to play to the unit: a Standard MIDI File is first read into
// plain F0 ... F7 messages (strictly: a message without its F7 refuses it), then every byte must
// belong to a whole message, every DAT must be whole (255 bytes, seven-bit data, the right
// checksum) and every other message one of the handshake's own (a backup's WSF and EOF). Any
// fault refuses the payload whole, naming the byte: a DAT skipped or cut would shift every later
// memory by one. At most 16 DATs (the unit's whole memory), and fewer only when the user
// confirmed that partial restore. Any thread; no state.
// Tests: tests/mkslink (DumpPayload_test.cpp, DumpFixtures_test.cpp, SmfReaderFuzz_test.cpp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace mv7::mkslink {

// A dump file or payload may be no larger (the unit's whole memory is about 4 KB).
inline constexpr std::size_t kMaxDumpBytes = 1u << 20;

inline constexpr const char* kNoDatFrames = "No MKS-80 DAT frames found in payload";

// One message inside a byte buffer: the offset of its F0 and its length with the F7.
struct DatFrameRef {
  std::size_t offset = 0;
  std::size_t length = 0;
};

// Calls visit(offset, length) for every complete F0 ... F7 message, in order: bytes before an F0
// are skipped, and a last F0 without an F7 ends the scan.
template <class Visit>
void ForEachSysExMessage(const std::uint8_t* bytes, std::size_t size, Visit&& visit) {
  if (!bytes) return;
  for (std::size_t i = 0; i < size; ++i) {
    if (bytes[i] != 0xF0) continue;
    std::size_t end = i + 1;
    while (end < size && bytes[end] != 0xF7) ++end;
    if (end >= size) return;
    visit(i, end - i + 1);
    i = end;
  }
}

// Every F0 ... F7 message longer than 3 bytes whose bytes 1 and 2 are 41 42, in order. A last F0
// without an F7 ends the scan. Lengths and checksums are not looked at here.
std::vector<DatFrameRef> FindDatFrames(const std::uint8_t* bytes, std::size_t size);

struct DumpPayload {
  std::vector<std::uint8_t> bytes;  // plain SysEx messages
  std::vector<DatFrameRef> frames;  // the DATs in bytes, every one whole
  // What was left out as no message for the unit, one line each for the log (a sequencer's
  // recording: another maker's SysEx, channel messages, chunks of its own).
  std::vector<std::string> leftOut;
};

inline constexpr int kMaxPayloadDats = 16;

// The payload's messages, checked whole. Messages for no MKS-80 (another maker's SysEx, a
// universal one; in a MIDI file also channel messages and chunks that are not tracks) are left
// out and named in `leftOut`; every Roland message must be a whole DAT or a handshake message of
// the backup. False with an error text ("Dump payload is larger than
// 1 MiB", "Damaged MIDI file in payload (...)", "Damaged dump payload: ... at byte %zu ...",
// "Damaged DAT frame %d at byte %zu in payload (%s)", kNoDatFrames, "Dump payload holds %d DAT
// frames, ..."). Byte offsets count in the payload's plain SysEx (a MIDI file's messages one
// after another, in the order the file plays them).
bool ReadDumpPayload(std::vector<std::uint8_t> raw, DumpPayload& out, std::string& error);

// The payload ready to send. The unit writes each DAT into the next block from block 1 and
// keeps the rest, so a payload of fewer than 16 DATs goes out only when the user confirmed a
// partial restore of exactly that many (`confirmedPartialDats`, 0 for none); otherwise false
// with "Dump payload holds %d DAT frames, not the unit's 16 ...".
bool PrepareDumpPayload(std::vector<std::uint8_t> raw, int confirmedPartialDats, DumpPayload& out,
                        std::string& error);

}  // namespace mv7::mkslink
