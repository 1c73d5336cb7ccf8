// Bytes the dump tests build: the unit's DAT messages and messages joined one after another.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "mkslink/MksCodec.h"

namespace mv7::test {

// A DAT message: data bytes counting up from `seed`, the checksum right or spoiled.
inline std::vector<std::uint8_t> MakeDat(std::uint8_t unit, bool goodChecksum = true, std::uint8_t seed = 0) {
  std::vector<std::uint8_t> d(mkslink::kDatBytes, 0);
  d[0] = 0xF0, d[1] = 0x41, d[2] = 0x42, d[3] = unit, d[4] = 0x20, d[254] = 0xF7;
  for (int i = 0; i < mkslink::kDatDataBytes; ++i)
    d[static_cast<std::size_t>(5 + i)] = static_cast<std::uint8_t>((i + seed) & 0x7F);
  d[253] = static_cast<std::uint8_t>(mkslink::DatChecksum(d.data() + 5) ^ (goodChecksum ? 0 : 1));
  return d;
}

inline std::vector<std::uint8_t> Concat(std::initializer_list<std::vector<std::uint8_t>> parts) {
  std::vector<std::uint8_t> out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

}  // namespace mv7::test
