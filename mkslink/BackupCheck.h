// Whether the DATs a backup brought are the unit's memory. The unit sends each of its 16 blocks
// once, one per ACK, and every DAT that arrives is acknowledged; a message that arrives twice (a
// MIDI merger's double, a loop's echo) therefore shows as a DAT beyond the 16th, and the unit runs
// one block ahead of it. So, at the unit's end: exactly 16 DATs are its memory, whatever blocks
// are equal (a freshly initialised memory has all of them equal). 17 are kept only when the
// surplus can be told: a byte-for-byte copy of the DAT just before it, and dropping any DAT that
// copies an earlier one gives the same 16 (an echo can come late, so a copy further back is as
// likely the surplus; when two readings differ nothing is kept). Anything else is no backup.
// Pure; any thread.
// Tests: tests/mkslink/BackupCheck_test.cpp, tests/plugin/link (BulkDump_test.cpp, BulkDumpFuzz_test.cpp).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace mv7::mkslink {

struct BackupVerdict {
  bool kept = false;
  int dropped = -1;     // 0-based index of the surplus DAT dropped, -1 for none
  std::string message;  // why nothing was kept (empty when kept)
};

// `frames`: the DAT messages as received, 255 bytes each, in order; `datCount`: how many DATs
// arrived (more than frames.size() when the surplus beyond 17 was not stored). Drops the surplus
// DAT from `frames` when the verdict keeps them.
BackupVerdict CheckBackup(std::vector<std::vector<std::uint8_t>>& frames, int datCount);

}  // namespace mv7::mkslink
