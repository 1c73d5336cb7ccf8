// A SysEx handed over in pieces arrives whole or is told as dropped, once: pieces joined with
// real-time bytes between them, a message cut short, pieces whose start never came, one too
// long; every other event passes as it came. A seeded run of random events keeps the promise.
#include <gtest/gtest.h>

#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "common/FuzzSeed.h"
#include "support/SysExJoiner.h"

using mv7::SysExDrop;
using Bytes = std::vector<std::uint8_t>;

namespace {

// Longest SysEx the joiner may pass, start and end bytes included: "ExactlyTheLimit" joins 8 + 8 =
// 16 bytes and comes out whole, while "OneByteOverTheLimit" reaches 17 and is told dropped as too
// long.
constexpr std::size_t kMax = 16;

struct Out {
  std::vector<Bytes> whole;
  int tooLong = 0;
  int cut = 0;
};

// Every event goes to the same joiner in order, so a message begun in one event is finished by
// later ones. Each whole message is copied into its own vector; kTooLong counts as too long and
// any other reason as cut.
Out Feed(mv7::SysExJoiner<kMax>& joiner, const std::vector<Bytes>& events) {
  Out out;
  for (const Bytes& e : events) {
    joiner.Feed(
        e.data(), e.size(), [&](const std::uint8_t* b, std::size_t n) { out.whole.emplace_back(b, b + n); },
        [&](SysExDrop why) { ++(why == SysExDrop::kTooLong ? out.tooLong : out.cut); });
  }
  return out;
}

// `whole` lists the expected messages in the order they come out, pass-through events included.
struct JoinCase {
  std::string name;
  std::vector<Bytes> events;
  std::vector<Bytes> whole;
  int tooLong;
  int cut;
};

// Lets gtest name a failing case by its name alone rather than dumping its byte vectors.
void PrintTo(const JoinCase& c, std::ostream* os) { *os << c.name; }

class Joins : public ::testing::TestWithParam<JoinCase> {};

TEST_P(Joins, WholeOrDroppedOnce) {
  const JoinCase& c = GetParam();
  mv7::SysExJoiner<kMax> joiner;
  const Out out = Feed(joiner, c.events);
  EXPECT_EQ(out.whole, c.whole);
  EXPECT_EQ(out.tooLong, c.tooLong);
  EXPECT_EQ(out.cut, c.cut);
}

const Bytes kNote{0x90, 60, 100};
// A real-time byte that may fall inside a SysEx. In "ThreePiecesWithAClockBetween" it comes out at
// once, ahead of the joined message it interrupted.
const Bytes kClock{0xF8};

// By these counts, a run of pieces with no start ending at 0xF7 is told once. In "CutByANote" the
// note's cut is one, {3,4},{5,0xF7} pass silently as the cut message's rest, and {6,0xF7} is the
// second.
INSTANTIATE_TEST_SUITE_P(
    SysExJoiner, Joins,
    ::testing::Values(JoinCase{"ShortAndWholeSysExPass",
                               {kNote, {0xF0, 1, 2, 0xF7}, {0xC0, 5}},
                               {kNote, {0xF0, 1, 2, 0xF7}, {0xC0, 5}},
                               0,
                               0},
                      JoinCase{"ThreePiecesWithAClockBetween",
                               {{0xF0, 1, 2}, kClock, {3, 4}, {5, 0xF7}, kNote},
                               {kClock, {0xF0, 1, 2, 3, 4, 5, 0xF7}, kNote},
                               0,
                               0},
                      JoinCase{"AnEndOnItsOwn", {{0xF0, 1}, {0xF7}}, {{0xF0, 1, 0xF7}}, 0, 0},
                      JoinCase{"ExactlyTheLimit",
                               {{0xF0, 1, 2, 3, 4, 5, 6, 7}, {8, 9, 10, 11, 12, 13, 14, 0xF7}},
                               {{0xF0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 0xF7}},
                               0,
                               0},
                      JoinCase{"OneByteOverTheLimit",
                               {{0xF0, 1, 2, 3, 4, 5, 6, 7}, {8, 9, 10, 11, 12, 13, 14, 15}, {0xF7}, kNote},
                               {kNote},
                               1,
                               0},
                      JoinCase{"CutByANoteWhoseRestIsSkipped",
                               {{0xF0, 1, 2}, kNote, {3, 4}, {5, 0xF7}, {6, 0xF7}},
                               {kNote},
                               0,
                               2},
                      JoinCase{
                          "CutByANewSysEx", {{0xF0, 1}, {0xF0, 2}, {3, 0xF7}}, {{0xF0, 2, 3, 0xF7}}, 0, 1},
                      JoinCase{"PiecesWithoutAStart", {{1, 2}, {3, 0xF7}, {0xF7}, kNote}, {kNote}, 0, 2}),
    [](const auto& info) { return info.param.name; });

// Without Reset, the begun bytes 1, 2 would be pending when the new 0xF0 arrives.
TEST(SysExJoiner, ResetForgetsAMessageBegun) {
  mv7::SysExJoiner<kMax> joiner;
  Feed(joiner, {{0xF0, 1, 2}});
  joiner.Reset();
  const Out out = Feed(joiner, {{0xF0, 7, 0xF7}});
  EXPECT_EQ(out.whole, (std::vector<Bytes>{{0xF0, 7, 0xF7}}));
}

// Random events: every message out is a whole one (a SysEx from 0xF0 to its only 0xF7, within the
// limit), and each SysEx begun is either out whole or told dropped.
TEST(SysExJoiner, RandomPiecesNeverComeOutHalf) {
  // Every failure message carries the seed so the same random run can be repeated.
  const std::uint32_t seed = mv7::test::FuzzSeed("SysExJoiner", 6901);
  std::mt19937 rng(seed);
  mv7::SysExJoiner<kMax> joiner;
  int begun = 0, joined = 0, drops = 0;
  for (int i = 0; i < 20000; ++i) {
    Bytes e;
    // Cases 3 and 4, two draws in five, start with data bytes, making continuation pieces or
    // orphans.
    switch (rng() % 5) {
      case 0:
        e = {0xF0};
        break;
      case 1:
        e = kNote;
        break;
      case 2:
        e = kClock;
        break;
      default:
        break;
    }
    const int data = static_cast<int>(rng() % 6);
    for (int d = 0; d < data; ++d) e.push_back(static_cast<std::uint8_t>(rng() % 0x80));
    // 0xF7 is added only to SysEx starts or data pieces, never after a note or clock. An empty
    // event can become a lone end byte.
    if (rng() % 3 == 0 && (e.empty() || e[0] < 0x80 || e[0] == 0xF0)) e.push_back(0xF7);
    // Happens when a data piece drew no bytes and no end.
    if (e.empty()) continue;
    if (e[0] == 0xF0) ++begun;
    joiner.Feed(
        e.data(), e.size(),
        [&](const std::uint8_t* b, std::size_t n) {
          // Notes and clocks pass through and are not checked here.
          if (b[0] != 0xF0) return;
          ++joined;
          ASSERT_LE(n, kMax) << "seed " << seed;
          ASSERT_EQ(b[n - 1], 0xF7) << "seed " << seed;
          // Every inner byte is data, so no clock, note or second start was mixed into a joined
          // message.
          for (std::size_t k = 1; k + 1 < n; ++k) ASSERT_LT(b[k], 0x80) << "seed " << seed;
        },
        [&](SysExDrop) { ++drops; });
  }
  // Guards against a seed that rarely completes a message, which would leave the checks above
  // idle.
  EXPECT_GT(joined, 100) << "seed " << seed;
  // The last SysEx begun may still be open when the loop ends, hence the minus one. Drops also
  // count pieces without a start, so this is a lower bound only.
  EXPECT_GE(joined + drops, begun - 1) << "seed " << seed << ": each SysEx begun is whole or dropped";
}

}  // namespace
