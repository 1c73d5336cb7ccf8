/*
 * Supplies the link's monotonic millisecond clock and a short hex text of a message for log lines.
 */
#include "mkslink/LinkQueues.h"

#include <chrono>
#include <cstdio>

namespace mv7::mkslink {

std::int64_t SteadyClockMs() noexcept {
  const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
      std::chrono::steady_clock::now().time_since_epoch());
  // Integer division truncates, so 1,999,999 ns reads as 1 ms.
  return ns.count() / 1000000;
}

std::string SysExHexDump(const std::uint8_t* bytes, int size) {
  std::string text;
  if (!bytes || size <= 0) return text;
  const int shown = size < 16 ? size : 16;
  char hex[4];
  for (int i = 0; i < shown; ++i) {
    std::snprintf(hex, sizeof hex, i == 0 ? "%02X" : " %02X", bytes[i]);
    text += hex;
  }
  if (size > 16) text += " ...";
  if (text.size() > 80) text.resize(80);
  return text;
}

}  // namespace mv7::mkslink
