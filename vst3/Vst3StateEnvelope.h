// The bytes a VST 3 host saves for an instance: a short header in front of the plug-in's own
// state chunk, so that a damaged or foreign state is recognised before anything is applied.
// Layout, little-endian:
//   "MV7S" | envelope version u32 (1) | plug-in version i32 (the writer's, 0xMMMMmmbb)
//   | payload size u32 | payload CRC-32 u32 | payload
// A later envelope version may add fields after the checksum; this reader refuses it.
// Any thread. Tests: tests/vst3/Vst3StateEnvelope_test.cpp.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "plugin/framework/ByteChunk.h"

namespace mv7::vst3 {

inline constexpr std::size_t kStateHeaderBytes = 20;
inline constexpr std::uint32_t kStateEnvelopeVersion = 1;
// A bound on what a host may hand back: the plug-in's state is a few kilobytes plus the page's
// bank text.
inline constexpr std::uint32_t kMaxStatePayloadBytes = 64u << 20;

// IEEE CRC-32 (the one of zip and PNG).
std::uint32_t Crc32(std::span<const std::uint8_t> bytes);

std::vector<std::uint8_t> WrapState(const ByteChunk& payload, std::int32_t pluginVersion);

struct StateHeader {
  std::uint32_t envelopeVersion = 0;
  std::int32_t pluginVersion = 0;
  std::uint32_t payloadSize = 0;
  std::uint32_t payloadCrc = 0;
};

// Reads and checks the header; false with the reason when it is not one of ours.
bool ReadStateHeader(std::span<const std::uint8_t> header, StateHeader& out, std::string& error);
// Checks the payload against the header; on success `payload` holds it.
bool CheckStatePayload(const StateHeader& header, std::span<const std::uint8_t> bytes, ByteChunk& payload,
                       std::string& error);
// Both of the above over one buffer (header then payload, nothing after).
bool UnwrapState(std::span<const std::uint8_t> bytes, ByteChunk& payload, StateHeader& header,
                 std::string& error);

}  // namespace mv7::vst3
