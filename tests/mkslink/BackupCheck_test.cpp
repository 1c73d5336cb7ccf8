// Which DAT sequences a backup keeps: each case is the memory the unit holds and the sequence
// that reached the link; a kept sequence must be that memory exactly.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mkslink/BackupCheck.h"

namespace mv7::mkslink {
namespace {

using Frames = std::vector<std::vector<std::uint8_t>>;

// A block's frame is told by its content alone (the value), as the unit's DATs are.
std::vector<std::uint8_t> Block(int value) {
  std::vector<std::uint8_t> f(255, static_cast<std::uint8_t>(value));
  f.front() = 0xF0;
  f.back() = 0xF7;
  return f;
}

Frames Blocks(const std::vector<int>& values) {
  Frames out;
  for (int v : values) out.push_back(Block(v));
  return out;
}

std::vector<int> Distinct() {
  std::vector<int> v;
  for (int i = 1; i <= 16; ++i) v.push_back(i);
  return v;
}

// `memory` with DAT `from` (1-based) again after DAT `after`.
std::vector<int> WithCopy(std::vector<int> memory, int from, int after) {
  memory.insert(memory.begin() + after, memory[static_cast<std::size_t>(from - 1)]);
  return memory;
}

TEST(BackupCheck, KeepsOnlyTheUnitsMemory) {
  const std::vector<int> allEqual(16, 5);
  std::vector<int> neighbours = Distinct();
  neighbours[4] = neighbours[3];  // blocks 4 and 5 equal
  std::vector<int> apart = Distinct();
  apart[9] = apart[1];  // blocks 2 and 10 equal
  const struct Case {
    const char* name;
    std::vector<int> memory, received;
    bool kept;
  } cases[] = {
      {"16 different blocks", Distinct(), Distinct(), true},
      {"an initialised memory: every block equal", allEqual, allEqual, true},
      {"two equal neighbours", neighbours, neighbours, true},
      {"a merger's double of DAT 4", Distinct(), WithCopy(Distinct(), 4, 4), true},
      {"a merger's double of DAT 1", Distinct(), WithCopy(Distinct(), 1, 1), true},
      {"a merger's double of DAT 16", Distinct(), WithCopy(Distinct(), 16, 16), true},
      {"every block equal and one doubled", allEqual, WithCopy(allEqual, 7, 7), true},
      {"equal neighbours, one of them doubled", neighbours, WithCopy(neighbours, 5, 5), true},
      {"DAT 3 again after DAT 6", Distinct(), WithCopy(Distinct(), 3, 6), false},
      {"DAT 1 again after DAT 15", Distinct(), WithCopy(Distinct(), 1, 15), false},
      // Either a double of 4 in a memory without 5's content, or an echo of 9: no telling.
      {"equal neighbours and a late echo", neighbours, WithCopy(neighbours, 9, 12), false},
      // Either a double of 6, or block 10 an echo of block 2: no telling.
      {"equal blocks apart and a double", apart, WithCopy(apart, 6, 6), false},
      {"two doubles", Distinct(), WithCopy(WithCopy(Distinct(), 3, 3), 8, 8), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Frames frames = Blocks(c.received);
    const BackupVerdict v = CheckBackup(frames, static_cast<int>(c.received.size()));
    EXPECT_EQ(v.kept, c.kept);
    if (c.kept) {
      EXPECT_EQ(frames, Blocks(c.memory));
      EXPECT_TRUE(v.message.empty());
    } else {
      EXPECT_EQ(v.message, "The MKS-80 sent " + std::to_string(c.received.size()) +
                               " DATs where a memory holds 16: a message arrived twice, perhaps through a "
                               "MIDI loop or merger; nothing was kept, check the connections and try again");
    }
  }
}

TEST(BackupCheck, FewerThanAMemoryOrManyMoreAreNotKept) {
  Frames fifteen = Blocks(std::vector<int>(15, 1));
  EXPECT_EQ(CheckBackup(fifteen, 15).message,
            "MKS-80 ended the dump after 15 of 16 DATs: a partial backup is not kept");
  // Beyond the 17th the link stores nothing more, only counts.
  Frames seventeen = Blocks(WithCopy(Distinct(), 2, 2));
  const BackupVerdict v = CheckBackup(seventeen, 20);
  EXPECT_FALSE(v.kept);
  EXPECT_NE(v.message.find("sent 20 DATs"), std::string::npos);
}

}  // namespace
}  // namespace mv7::mkslink
