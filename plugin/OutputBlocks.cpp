#include "plugin/OutputBlocks.h"

#include <algorithm>
#include <cmath>

namespace mv7::plugin {

void MuteGap::Request(double seconds, double sampleRate) noexcept {
  const double samples = seconds * sampleRate;
  // Truncation as an integer; NaN and absurd lengths ask for nothing.
  if (!(samples >= 1.0) || samples > 2147483647.0) return;
  const auto n = static_cast<std::int32_t>(samples);
  if (n <= mRemaining.load(std::memory_order_acquire)) return;
  mTotal.store(n, std::memory_order_relaxed);
  mRemaining.store(n, std::memory_order_release);
}

bool MuteGap::Silent() const noexcept {
  const std::int32_t k = mRemaining.load(std::memory_order_acquire);
  const std::int32_t total = mTotal.load(std::memory_order_relaxed);
  if (k <= 0 || total <= 0) return false;
  const std::int32_t fade = std::max<std::int32_t>(1, total / 4);
  const std::int32_t played = total - k;
  return played >= fade && played < total - fade;
}

double MuteGap::Next() noexcept {
  std::int32_t k = mRemaining.load(std::memory_order_acquire);
  for (;;) {
    if (k <= 0) return 1.0;
    const std::int32_t total = mTotal.load(std::memory_order_relaxed);
    if (total <= 0) {
      mRemaining.store(0, std::memory_order_release);
      return 1.0;
    }
    const std::int32_t fade = std::max<std::int32_t>(1, total / 4);
    const std::int32_t played = total - k;
    double e;
    if (played < fade)
      e = 1.0 - static_cast<double>(played) / fade;
    else if (played < total - fade)
      e = 0.0;
    else
      e = 1.0 - static_cast<double>(k) / fade;
    // A request landing between the load and here makes the swap fail: recompute from it.
    if (mRemaining.compare_exchange_weak(k, k - 1, std::memory_order_acq_rel, std::memory_order_acquire))
      return e;
  }
}

}  // namespace mv7::plugin
