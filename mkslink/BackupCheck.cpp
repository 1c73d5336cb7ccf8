/*
 * Decides whether the DAT frames a backup received are the unit's memory. Sixteen counted and
 * stored DATs are kept as they are, even when blocks are equal. Seventeen are kept only when every
 * DAT that copies an earlier one yields the same 16 once dropped, and at least one such copy sits
 * right after its twin. The surplus is then removed from the caller's frames. Any other count
 * gives a message for the user.
 */
#include "mkslink/BackupCheck.h"

#include <algorithm>
#include <cstdio>

#include "mkslink/DumpMachines.h"

namespace mv7::mkslink {

namespace {

using Frames = std::vector<std::vector<std::uint8_t>>;

// Called only with 17 frames, so the reserve of size - 1 never wraps.
Frames Without(const Frames& frames, std::size_t index) {
  Frames out;
  out.reserve(frames.size() - 1);
  for (std::size_t i = 0; i < frames.size(); ++i)
    if (i != index) out.push_back(frames[i]);
  return out;
}

std::string Surplus(int datCount) {
  char text[240];
  std::snprintf(text, sizeof text,
                "The MKS-80 sent %d DATs where a memory holds %d: a message arrived twice, perhaps through "
                "a MIDI loop or merger; nothing was kept, check the connections and try again",
                datCount, kBulkDumpDats);
  return text;
}

}  // namespace

BackupVerdict CheckBackup(Frames& frames, int datCount) {
  if (datCount < kBulkDumpDats) {
    char text[120];
    std::snprintf(text, sizeof text,
                  "MKS-80 ended the dump after %d of %d DATs: a partial backup is not kept", datCount,
                  kBulkDumpDats);
    return {false, -1, text};
  }
  // Sixteen counted and sixteen stored: kept with nothing dropped, whatever the blocks hold.
  if (datCount == kBulkDumpDats && static_cast<int>(frames.size()) == kBulkDumpDats) return {true, -1, {}};
  // Eighteen or more, or seventeen counted but fewer stored, cannot be sorted out.
  if (datCount != kBulkDumpDats + 1 || static_cast<int>(frames.size()) != datCount)
    return {false, -1, Surplus(datCount)};

  // Every DAT that copies an earlier one may be the surplus; all such readings must agree.
  bool adjacent = false;
  int first = -1;
  Frames reading;
  for (std::size_t i = 1; i < frames.size(); ++i) {
    const bool copy = std::find(frames.begin(), frames.begin() + static_cast<std::ptrdiff_t>(i), frames[i]) !=
                      frames.begin() + static_cast<std::ptrdiff_t>(i);
    if (!copy) continue;
    // For a memory whose blocks are all equal plus one double, every index from 1 on is a copy,
    // and all readings match, so first stays 1.
    adjacent |= frames[i] == frames[i - 1];
    Frames without = Without(frames, i);
    if (first < 0) {
      first = static_cast<int>(i);
      reading = std::move(without);
    } else if (without != reading) {
      return {false, -1, Surplus(datCount)};
    }
  }
  // Copies found only further back than their neighbour do not show which DAT is the double.
  if (first < 0 || !adjacent) return {false, -1, Surplus(datCount)};
  frames = std::move(reading);
  return {true, first, {}};
}

}  // namespace mv7::mkslink
