// What the receive side hands the idle tick's later steps: handshake records for the bulk-dump
// machines and the short replies (ACK, ERR, RJC) to send back, plus the link's millisecond
// clock and the drop line's hex dump. Records are plain fixed-size values for SpscQueue.
// Tests: tests/plugin/link/LinkReceive_test.cpp (through DirectSysEx).
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "mkslink/MksCodec.h"

namespace mv7::mkslink {

// One handshake message as the bulk-dump machines read it (DAT data only for a DAT).
struct MksHandshakeRecord {
  std::uint8_t op = 0;
  std::uint8_t unit = 0;
  std::uint8_t formatType = 0;
  std::uint8_t checksum = 0;
  std::array<std::uint8_t, kDatDataBytes> data{};
};
static_assert(sizeof(MksHandshakeRecord) == 252);

// unit << 8 | opcode; the opcode is ACK, ERR or RJC.
using MksHandshakeReply = std::uint16_t;
constexpr MksHandshakeReply MakeReply(std::uint8_t op, std::uint8_t unit) noexcept {
  return static_cast<MksHandshakeReply>((unit << 8) | op);
}

// Monotonic whole milliseconds.
std::int64_t SteadyClockMs() noexcept;

// The first min(size, 16) bytes as "F0 41 ..." with " ..." after a longer message.
std::string SysExHexDump(const std::uint8_t* bytes, int size);

}  // namespace mv7::mkslink
