// Seed messages of every kind the link receives, and a seeded mutator that changes, inserts,
// cuts and splices bytes (messages stay within 0..600 bytes). Shared by the codec's fuzz run and
// the receive dispatcher's.
#pragma once

#include <cstdint>
#include <random>
#include <vector>

#include "mkslink/MksCodec.h"

namespace mv7::test {

inline std::vector<std::vector<std::uint8_t>> MksFuzzSeeds() {
  using namespace mkslink;
  std::vector<std::vector<std::uint8_t>> seeds;
  seeds.push_back({0xF0, 0x41, 0x36, 0x00, 0x20, 0x20, 0x02, 24, 64, 0xF7});
  seeds.push_back({0xF0, 0x41, 0x36, 0x00, 0x20, 0x40, 0x01, 2, 100, 3, 50, 0xF7});
  std::vector<std::uint8_t> tone = {0xF0, 0x41, 0x35, 0x00, 0x20, 0x20, 0x01};
  tone.insert(tone.end(), 48, 33);
  tone.push_back(0xF7);
  seeds.push_back(tone);
  std::vector<std::uint8_t> patch = {0xF0, 0x41, 0x35, 0x01, 0x20, 0x30, 0x02};
  patch.insert(patch.end(), 15, 2);
  patch.push_back(0xF7);
  seeds.push_back(patch);
  std::vector<std::uint8_t> dat(255, 0);
  dat[0] = 0xF0, dat[1] = 0x41, dat[2] = 0x42, dat[4] = 0x20, dat[254] = 0xF7;
  for (int i = 0; i < 248; ++i)
    dat[static_cast<std::size_t>(5 + i)] = static_cast<std::uint8_t>((i * 37) & 0x7F);
  dat[253] = DatChecksum(dat.data() + 5);
  seeds.push_back(dat);
  std::uint8_t m[13];
  for (int op : {0x40, 0x41}) {
    const int n = op == 0x40 ? BuildWsf(0, m, 13) : BuildRqf(0, m, 13);
    seeds.emplace_back(m, m + n);
  }
  for (std::uint8_t op : {0x43, 0x45, 0x4E, 0x4F}) {
    BuildShortReply(op, 0, m, 6);
    seeds.emplace_back(m, m + 6);
  }
  seeds.push_back({0xF0, 0x43, 0x10, 0x4C, 0x00, 0x00, 0x7E, 0x00, 0xF7});
  seeds.push_back({});
  return seeds;
}

inline std::vector<std::uint8_t> MutateMksMessage(const std::vector<std::vector<std::uint8_t>>& seeds,
                                                  std::mt19937& rng) {
  // Returns a uniform index in [0, n-1], and 0 when n is 0 so that an empty message still gives an
  // edit position.
  auto below = [&](std::size_t n) {
    return n == 0 ? std::size_t{0} : std::uniform_int_distribution<std::size_t>(0, n - 1)(rng);
  };
  // Bytes that sit at message boundaries or in the seeds' headers, so an edit with them is more
  // likely to reach a deeper branch than a random byte would.
  static const std::uint8_t kSpecial[] = {0x00, 0x01, 0x02, 0x0F, 0x10, 0x20, 0x30, 0x40, 0x41, 0x42,
                                          0x7F, 0x80, 0xF0, 0xF7, 0xFF, 0x35, 0x36, 0x43, 0x4E, 0x4F};
  // The copy is edited, so the seeds stay unchanged across calls.
  std::vector<std::uint8_t> msg = seeds[below(seeds.size())];
  // One call in eight throws the seed away; below(601) gives a length from 0 to 600 inclusive.
  if (below(8) == 0) {  // pure noise of any length
    msg.resize(below(601));
    for (auto& b : msg) b = static_cast<std::uint8_t>(below(256));
    return msg;
  }
  // From one to four edits are stacked on the same message.
  for (int k = 1 + static_cast<int>(below(4)); k > 0; --k) {
    // The position can equal the size, which means appending; the two overwrite cases skip it
    // because there is no byte there.
    const std::size_t at = below(msg.size() + 1);
    switch (below(5)) {
      case 0:
        if (at < msg.size()) msg[at] = kSpecial[below(std::size(kSpecial))];
        break;
      case 1:
        if (at < msg.size()) msg[at] = static_cast<std::uint8_t>(below(256));
        break;
      case 2:
        // Inserts one to three copies of a byte below 0x80, so the message stays a run of data
        // bytes a parser must still walk through.
        msg.insert(msg.begin() + static_cast<std::ptrdiff_t>(at), below(3) + 1,
                   static_cast<std::uint8_t>(below(128)));
        break;
      case 3:
        // Cuts from zero to seven bytes, clamped at the end; for a 10-byte seed with at = 8, at
        // most two bytes go.
        msg.erase(msg.begin() + static_cast<std::ptrdiff_t>(at),
                  msg.begin() + static_cast<std::ptrdiff_t>(std::min(msg.size(), at + below(8))));
        break;
      default:  // grow towards the long end, keeping the terminator
        // Pads with up to 299 bytes of 0x11 so that long, badly sized messages get tried.
        msg.insert(msg.begin() + static_cast<std::ptrdiff_t>(std::min(at, msg.size())), below(300), 0x11);
        break;
    }
  }
  // Repeated padding can pass the cap, for example four edits of up to 299 bytes each on the
  // 255-byte DAT seed, so the message is cut back to 600 bytes.
  if (msg.size() > 600) msg.resize(600);
  // Half the time the last byte is forced to 0xF7, the MIDI end-of-exclusive byte, so that most
  // mutants still look terminated and get past a first check.
  if (!msg.empty() && below(2) == 0) msg.back() = 0xF7;
  return msg;
}

}  // namespace mv7::test
