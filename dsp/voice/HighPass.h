// The voice's HPF knob: a one-pole high-pass, y[n] = a (y[n-1] + x[n] - x[n-1]) with
// a = exp(-2 pi fc / rate), so H(z) = a (1 - z^-1) / (1 - a z^-1): zero gain at DC and close to
// the analogue s / (s + wc) well below Nyquist. One per voice, ticked once per (oversampled)
// sample; plain members only, nothing allocated. Tests: tests/dsp/voice/HighPass_test.cpp.
#pragma once

namespace mv7::dsp {

class OnePoleHighPass {
 public:
  OnePoleHighPass() noexcept;

  // Rate <= 0 means 48 kHz. The stored cutoff is kept (limited again for the new rate); states 0.
  void Prepare(double sampleRate) noexcept;

  // Hz, limited to [1, 0.49 x rate]: below 1 Hz the pole would sit on the unit circle for good,
  // and the exponential map stops meaning anything near Nyquist.
  void SetCutoff(double hz) noexcept;

  double Tick(double x) noexcept {
    const double y = (x + mPrevOut - mPrevIn) * mCoefficient;
    mPrevIn = x;
    mPrevOut = y;
    return y;
  }

  void Reset() noexcept {
    mPrevIn = 0.0;
    mPrevOut = 0.0;
  }

  double SampleRate() const noexcept { return mSampleRate; }
  double Cutoff() const noexcept { return mCutoff; }
  double Coefficient() const noexcept { return mCoefficient; }

 private:
  double mSampleRate = 48000.0;
  double mCutoff = 20.0;
  double mCoefficient = 1.0;
  double mPrevIn = 0.0;
  double mPrevOut = 0.0;
};

}  // namespace mv7::dsp
