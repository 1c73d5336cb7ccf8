// A seeded run of damaged state chunks: random bytes, flipped bytes, cuts, and wild values in
// the length fields, loaded at random start positions. None may crash (the asan preset runs
// this too), every parameter must stay a finite value inside its range, the returned position
// must be -1 or within the chunk, and the object must still save a state that loads back.
// The run is bounded by a count and by time.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <random>

#include "plugin/state/StateTestSupport.h"

namespace mv7::test {
namespace {

TEST(StateFuzz, DamagedChunksNeverCrashOrLeaveBadValues) {
  PluginHarness source = MakeMorvaHarness();
  RandomizeParams(source, 11);
  M(source).SetBankStateText(R"({"expandedTones":false,"banks":[1,2,3]})");
  M(source).SetOpenLinkPortNames("in", "out");
  ByteChunk good;
  ASSERT_TRUE(M(source).SaveState(good));
  const FieldPositions fields = FindFields(good, 0);
  const int lengthFields[] = {fields.bank, fields.in, fields.out, fields.tail};

  PluginHarness h = MakeMorvaHarness();
  std::mt19937 rng(0x5EED);
  auto below = [&](int n) { return n <= 0 ? 0 : std::uniform_int_distribution<int>(0, n - 1)(rng); };
  const std::int32_t wild[] = {
      -1,   -5,     std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max(), 0, 1,
      4096, 1 << 30};

  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  int runs = 0;
  for (; runs < 4000 && std::chrono::steady_clock::now() < deadline; ++runs) {
    ByteChunk chunk;
    switch (runs % 4) {
      case 0: {  // noise of any length
        const int n = below(3300);
        for (int i = 0; i < n; ++i) chunk.Put(static_cast<std::uint8_t>(below(256)));
        break;
      }
      case 1: {  // a good chunk with a few bytes changed
        chunk = good;
        std::vector<std::uint8_t> bytes(chunk.Data(), chunk.Data() + chunk.Size());
        for (int k = 1 + below(8); k > 0; --k)
          bytes[static_cast<std::size_t>(below(chunk.Size()))] ^= 1 + below(255);
        chunk.Clear();
        chunk.PutBytes(bytes.data(), static_cast<int>(bytes.size()));
        break;
      }
      case 2:  // a good chunk cut anywhere
        chunk.PutBytes(good.Data(), below(good.Size() + 1));
        break;
      default:  // a wild length in one of the string fields
        chunk = good;
        PokeInt32(chunk, lengthFields[below(4)],
                  below(3) == 0 ? static_cast<std::int32_t>(rng()) : wild[below(8)]);
        break;
    }
    const int start = below(3) == 0 ? below(chunk.Size() + 16) - 8 : 0;
    const int result = M(h).LoadState(chunk, start);
    ASSERT_TRUE(result == -1 || (result >= start && result <= chunk.Size()))
        << "run " << runs << ": returned " << result << " for a chunk of " << chunk.Size() << " at " << start;
    for (int i = 0; i < params::kNumParams; ++i) {
      const iplug::IParam* p = h.Api().ParamAt(i);
      ASSERT_TRUE(std::isfinite(p->Value()) && p->Value() >= p->MinValue() && p->Value() <= p->MaxValue())
          << "run " << runs << ": parameter " << i << " = " << p->Value();
    }
  }
  EXPECT_GT(runs, 100);
  RecordProperty("runs", runs);

  // Still whole: what it saves now loads back to the same values.
  ByteChunk after;
  ASSERT_TRUE(M(h).SaveState(after));
  PluginHarness check = MakeMorvaHarness();
  EXPECT_EQ(M(check).LoadState(after, 0), after.Size());
  EXPECT_EQ(ParamValues(check), ParamValues(h));
}

}  // namespace
}  // namespace mv7::test
