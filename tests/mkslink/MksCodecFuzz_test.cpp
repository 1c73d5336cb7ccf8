// A seeded run of mutated messages (0..600 bytes, each in a buffer of exactly its size, so the
// address sanitizer sees any read past it) through the three parsers: no exception, no read
// outside the message, only the parsers' own error texts, and only changes in range.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include <iostream>
#include "mkslink/MksCodec.h"
#include "mkslink/MksFuzzSeeds.h"

namespace mv7::mkslink {
namespace {

// The set of every error text the three parsers are allowed to give. Any other text from a mutated
// message fails the test. The function-local static is built once and shared by all runs.
const std::set<std::string>& KnownErrors() {
  static const std::set<std::string> k = {
      "IPR: unit byte has high nibble set",
      "IPR: format type byte is not 0x20",
      "IPR: missing F7 terminator",
      "IPR: odd (param,value) payload length",
      "IPR: unknown group byte (want 0x01/0x02)",
      "IPR: data byte >= 0x80",
      "IPR: unknown level byte (want 0x20/0x30/0x40)",
      "APR: unit byte has high nibble set",
      "APR: format type byte is not 0x20",
      "APR: missing F7 terminator",
      "APR: unknown group byte (want 0x01/0x02)",
      "APR: unknown level byte (want 0x20/0x30)",
      "APR: value count mismatch (want 48 tone / 15 patch)",
      "APR: data byte >= 0x80",
      "unit byte has high nibble set",
      "DAT length != 255",
      "DAT format type unsupported (want 0x20)",
      "DAT data byte >= 0x80",
      "DAT checksum byte >= 0x80",
      "DAT checksum mismatch",
      "format type byte is not 0x20",
      "WSF/RQF length != 13",
      "WSF/RQF file name != 'MKS-80'",
      "WSF/RQF checksum byte != 0x00",
      "ACK/EOF/ERR/RJC length != 6",
  };
  return k;
}

void CheckList(const MksParamChangeList& r) {
  if (r.error) {
    // `r.error` is a C string. Looking it up in a set of std::string compares it by its text, not
    // by its pointer.
    ASSERT_TRUE(KnownErrors().count(r.error)) << r.error;
  }
  ASSERT_GE(r.count, 0);
  ASSERT_LE(r.count, 64);
  // A failed parse must report no entries.
  if (!r.ok) {
    ASSERT_EQ(r.count, 0);
  }
  for (int i = 0; i < 64; ++i) {
    const auto& e = r.entries[static_cast<std::size_t>(i)];
    // Slots past `count` must still hold the empty marker -1, so a caller reading all 64 slots
    // never takes a leftover slot for a change.
    if (i >= r.count) {
      ASSERT_EQ(e.paramIdx, -1);
      continue;
    }
    ASSERT_GE(e.paramIdx, 0);
    ASSERT_LT(e.paramIdx, params::kNumSynthParams);
    ASSERT_GE(e.value, 0.0);
    ASSERT_LE(e.value, 1.0);
  }
}

TEST(MksCodecFuzz, MutatedMessagesNeverReadOutsideOrInventErrors) {
  // A fixed seed makes any failure recur with the same sequence of messages.
  std::mt19937 rng(0x4D4B5380u);
  const auto seeds = test::MksFuzzSeeds();
  // The loop stops at 200000 runs or after three seconds, whichever comes first. A slow build must
  // still reach the 1000 runs checked at the end.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  int runs = 0;
  for (; runs < 200000 && std::chrono::steady_clock::now() < deadline; ++runs) {
    const std::vector<std::uint8_t> msg = test::MutateMksMessage(seeds, rng);
    ASSERT_LE(msg.size(), 600u);
    const int n = static_cast<int>(msg.size());
    // Allocates exactly as many bytes as the message, so the sanitizer flags a read one byte past
    // the end, which spare vector capacity could hide. An empty message still gets one byte so the
    // block exists.
    auto exact = std::make_unique<std::uint8_t[]>(msg.size() + (msg.empty() ? 1 : 0));
    std::copy(msg.begin(), msg.end(), exact.get());
    // An empty message is passed as a null pointer with length 0, so each parser is also run on
    // null input.
    const std::uint8_t* p = msg.empty() ? nullptr : exact.get();
    ASSERT_NO_FATAL_FAILURE(CheckList(ParseIpr(p, n)));
    ASSERT_NO_FATAL_FAILURE(CheckList(ParseApr(p, n)));
    const MksHandshakeFrame f = ParseHandshakeMessage(p, n);
    if (f.error) {
      ASSERT_TRUE(KnownErrors().count(f.error)) << f.error;
    }
    if (f.ok) {
      // A frame reported as ok must also carry a recognised handshake opcode.
      ASSERT_TRUE(f.hasOp && IsHandshakeOpcode(f.op));
    }
  }
  std::cout << "fuzz runs: " << runs << "\n";
  EXPECT_GT(runs, 1000);
}

}  // namespace
}  // namespace mv7::mkslink
