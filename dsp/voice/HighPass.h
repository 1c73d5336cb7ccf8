// The voice's HPF knob: a one-pole high-pass, y[n] = a (y[n-1] + x[n] - x[n-1]) with
// a = exp(-2 pi fc / rate), so H(z) = a (1 - z^-1) / (1 - a z^-1): zero gain at DC and close to
// the analogue s / (s + wc) well below Nyquist. One per voice, ticked once per (oversampled)
// sample; plain members only, nothing allocated (a part's voice keeps the record in the part's
// banks, where the voice's kernel reads several voices' filters at once). Tests:
// tests/dsp/voice/HighPass_test.cpp.
#pragma once

namespace mv7::dsp {

// What a sample reads and writes (T: double, a reference, or a lane type in the voice's kernel).
template <class T>
struct HighPassHot {
  T prevIn, prevOut, coefficient, cutoff;
  static constexpr int kWrittenBlocks = 1;
};

class OnePoleHighPass {
 public:
  OnePoleHighPass() noexcept;

  // Rate <= 0 means 48 kHz. The stored cutoff is kept (limited again for the new rate); states 0.
  void Prepare(double sampleRate) noexcept;

  // Hz, limited to [1, 0.49 x rate]: below 1 Hz the pole would sit on the unit circle for good,
  // and the exponential map stops meaning anything near Nyquist.
  void SetCutoff(double hz) noexcept;

  double Tick(double x) noexcept {
    const double y = (x + mHot.prevOut - mHot.prevIn) * mHot.coefficient;
    mHot.prevIn = x;
    mHot.prevOut = y;
    return y;
  }

  void Reset() noexcept {
    mHot.prevIn = 0.0;
    mHot.prevOut = 0.0;
  }

  double SampleRate() const noexcept { return mSampleRate; }
  double Cutoff() const noexcept { return mHot.cutoff; }
  double Coefficient() const noexcept { return mHot.coefficient; }

 private:
  // A part's voice keeps the record in its lane of the part's banks, and builds the filter from
  // it for the rare work (Prepare, SetCutoff, the read-outs).
  friend class Voice;
  OnePoleHighPass(const HighPassHot<double>& hot, double rate) noexcept : mHot(hot), mSampleRate(rate) {}

  alignas(32) HighPassHot<double> mHot{0.0, 0.0, 1.0, 20.0};
  double mSampleRate = 48000.0;
};

}  // namespace mv7::dsp
