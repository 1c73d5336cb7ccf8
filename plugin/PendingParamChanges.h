// PendingParamChanges: which parameters were changed on some other thread and still wait for
// the audio thread. One atomic flag per parameter plus one "something is marked" word, so a
// block with nothing to do pays one load; the sweep never blocks and never allocates.
//
// Ordering: the changing thread stores the parameter's value first (the parameter's own atomic
// exchange), then marks it (release). The sweep clears a flag (acquire) before it reads the
// value, so it always applies a value at least as new as the mark it consumed; a mark made
// after the flag was cleared leaves the flag and the summary set for the next sweep. Marking the
// same index twice before a sweep applies it once, with the latest value.
// Tests: tests/plugin/Dispatch_test.cpp, tests/plugin/tsan (DispatchThreads_test.cpp,
// ParamRuleThreads_test.cpp).
#pragma once

#include <array>
#include <atomic>

#include "params/ParamId.h"

namespace mv7::plugin {

class PendingParamChanges {
 public:
  // Any thread. Indices outside 0..377 are ignored.
  void Mark(int index) noexcept {
    if (index < 0 || index >= params::kNumParams) return;
    mFlags[static_cast<std::size_t>(index)].store(true, std::memory_order_release);
    mAny.store(true, std::memory_order_release);
  }

  // Takes one index's mark; true when it was marked.
  bool Take(int index) noexcept {
    if (index < 0 || index >= params::kNumParams) return false;
    return mFlags[static_cast<std::size_t>(index)].exchange(false, std::memory_order_acq_rel);
  }

  // Calls apply(index) for every marked index, in index order, taking each mark first.
  template <typename F>
  void Sweep(F&& apply) {
    if (!mAny.exchange(false, std::memory_order_acq_rel)) return;
    for (int i = 0; i < params::kNumParams; ++i) {
      if (mFlags[static_cast<std::size_t>(i)].load(std::memory_order_relaxed) && Take(i)) apply(i);
    }
  }

  bool IsPending(int index) const noexcept {
    if (index < 0 || index >= params::kNumParams) return false;
    return mFlags[static_cast<std::size_t>(index)].load(std::memory_order_acquire);
  }
  bool AnyPending() const noexcept { return mAny.load(std::memory_order_acquire); }

 private:
  std::array<std::atomic<bool>, params::kNumParams> mFlags{};
  std::atomic<bool> mAny{false};
};

}  // namespace mv7::plugin
