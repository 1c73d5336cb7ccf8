#include "vst3/Vst3StateEnvelope.h"

#include <array>
#include <cstring>

namespace mv7::vst3 {
namespace {

constexpr std::array<std::uint32_t, 256> MakeCrcTable() {
  std::array<std::uint32_t, 256> table{};
  for (std::uint32_t i = 0; i < 256; ++i) {
    std::uint32_t c = i;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    table[i] = c;
  }
  return table;
}
constexpr std::array<std::uint32_t, 256> kCrcTable = MakeCrcTable();

constexpr std::uint8_t kMagic[4] = {'M', 'V', '7', 'S'};

void PutU32(std::uint8_t* out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

std::uint32_t GetU32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

}  // namespace

std::uint32_t Crc32(std::span<const std::uint8_t> bytes) {
  std::uint32_t c = 0xFFFFFFFFu;
  for (std::uint8_t b : bytes) c = kCrcTable[(c ^ b) & 0xFF] ^ (c >> 8);
  return c ^ 0xFFFFFFFFu;
}

std::vector<std::uint8_t> WrapState(const ByteChunk& payload, std::int32_t pluginVersion) {
  const std::span<const std::uint8_t> body(payload.Data(), static_cast<std::size_t>(payload.Size()));
  std::vector<std::uint8_t> out(kStateHeaderBytes + body.size());
  std::memcpy(out.data(), kMagic, sizeof kMagic);
  PutU32(out.data() + 4, kStateEnvelopeVersion);
  PutU32(out.data() + 8, static_cast<std::uint32_t>(pluginVersion));
  PutU32(out.data() + 12, static_cast<std::uint32_t>(body.size()));
  PutU32(out.data() + 16, Crc32(body));
  if (!body.empty()) std::memcpy(out.data() + kStateHeaderBytes, body.data(), body.size());
  return out;
}

bool ReadStateHeader(std::span<const std::uint8_t> header, StateHeader& out, std::string& error) {
  if (header.size() < kStateHeaderBytes) {
    error = "state too short for its header (" + std::to_string(header.size()) + " bytes)";
    return false;
  }
  if (std::memcmp(header.data(), kMagic, sizeof kMagic) != 0) {
    error = "not a Morva-7 state (bad magic)";
    return false;
  }
  StateHeader h;
  h.envelopeVersion = GetU32(header.data() + 4);
  h.pluginVersion = static_cast<std::int32_t>(GetU32(header.data() + 8));
  h.payloadSize = GetU32(header.data() + 12);
  h.payloadCrc = GetU32(header.data() + 16);
  if (h.envelopeVersion != kStateEnvelopeVersion) {
    error = "unknown state format version " + std::to_string(h.envelopeVersion);
    return false;
  }
  if (h.payloadSize > kMaxStatePayloadBytes) {
    error = "state payload too large (" + std::to_string(h.payloadSize) + " bytes)";
    return false;
  }
  out = h;
  return true;
}

bool CheckStatePayload(const StateHeader& header, std::span<const std::uint8_t> bytes, ByteChunk& payload,
                       std::string& error) {
  if (bytes.size() != header.payloadSize) {
    error = "state payload is " + std::to_string(bytes.size()) + " bytes, header says " +
            std::to_string(header.payloadSize);
    return false;
  }
  if (Crc32(bytes) != header.payloadCrc) {
    error = "state payload checksum mismatch";
    return false;
  }
  ByteChunk chunk;
  if (!bytes.empty() && chunk.PutBytes(bytes.data(), static_cast<int>(bytes.size())) <= 0) {
    error = "out of memory reading the state";
    return false;
  }
  payload = std::move(chunk);
  return true;
}

bool UnwrapState(std::span<const std::uint8_t> bytes, ByteChunk& payload, StateHeader& header,
                 std::string& error) {
  StateHeader h;
  if (!ReadStateHeader(bytes, h, error)) return false;
  if (!CheckStatePayload(h, bytes.subspan(kStateHeaderBytes), payload, error)) return false;
  header = h;
  return true;
}

}  // namespace mv7::vst3
