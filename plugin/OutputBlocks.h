// The small pieces of the output stage: the mute gap that other threads request around
// disruptive changes (a patch load, an effect type change), the DC blocker at the very end, and
// the raising of the held peak meters.
// Tests: tests/plugin/OutputStage_test.cpp.
#pragma once

#include <atomic>
#include <cstdint>

namespace mv7::plugin {

// A gap of T samples: a linear fade-out over the first quarter, silence, a linear fade-in over
// the last quarter. Request may come from any thread; Next runs on the audio thread, once per
// output sample. A request never shortens a running gap; a longer one restarts it from full level.
class MuteGap {
 public:
  // n = seconds x sampleRate, truncated. Does nothing unless n >= 1 and n is above the samples
  // left. Writes the total before the countdown (release), the order Next relies on.
  void Request(double seconds, double sampleRate) noexcept;
  // The factor for this output sample (1 outside a gap); counts the gap down by one.
  double Next() noexcept;
  void Clear() noexcept {
    mRemaining.store(0, std::memory_order_release);
    mTotal.store(0, std::memory_order_relaxed);
  }

  std::int32_t Remaining() const noexcept { return mRemaining.load(std::memory_order_acquire); }
  // The next sample's factor is the gap's full silence (between its fades).
  bool Silent() const noexcept;
  std::int32_t Total() const noexcept { return mTotal.load(std::memory_order_relaxed); }

 private:
  std::atomic<std::int32_t> mTotal{0};
  std::atomic<std::int32_t> mRemaining{0};
};

// y = x - x1 + R y1: a zero at DC and a pole just inside the unit circle.
struct DcBlocker {
  double x1 = 0.0;
  double y1 = 0.0;

  double Process(double x, double r) noexcept {
    const double y = x - x1 + r * y1;
    x1 = x;
    y1 = y;
    return y;
  }
  void Reset() noexcept { x1 = y1 = 0.0; }
};

// R for a pole at about 18 Hz: 1 - 2 pi 18 / rate.
inline double DcBlockerCoefficient(double sampleRate) noexcept {
  return 1.0 - 113.09733552923255 / sampleRate;
}

// Raises a meter to `value` (audio thread); the idle tick is the only one that lowers it.
inline void RaisePeak(std::atomic<float>& peak, float value) noexcept {
  float seen = peak.load(std::memory_order_relaxed);
  while (value > seen && !peak.compare_exchange_weak(seen, value, std::memory_order_relaxed)) {
  }
}

}  // namespace mv7::plugin
