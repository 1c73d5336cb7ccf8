// What the three reverb cores share beyond their lines (ReverbLine.h): the Decay, Damping and
// Diffusion settings, kept so every Prepare can derive them again at its rate; the guarded start
// after a reset (a read further back than the samples written since reads as silence, ReverbLine.h);
// and the derivations that have one form in every core, with each core's numbers as data.
// A core derives from ReverbCoreBase<itself> and supplies Configure(rate), Reset(), DeriveDecay(),
// DeriveDamping(), DeriveDiffusion() and Run<kGuarded>(x, left, right); the base calls them
// without a virtual call per sample.
// Tests: tests/dsp/effects/ReverbCores_test.cpp.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>

#include "dsp/effects/EffectBase.h"
#include "dsp/voice/Clamp.h"

namespace mv7::dsp {

template <class Core>
class ReverbCoreBase : public ReverbCore {
 public:
  // Audio thread (or before playing): all of these run at block boundaries inside the Reverb.
  void Prepare(double sampleRate) final {
    Self().Configure(sampleRate);
    Self().Reset();
  }
  void SetDecay(double seconds) final {
    mDecay = seconds;
    Self().DeriveDecay();
  }
  void SetDamping(double amount) final {
    mDamping = Clamp(amount, 0.0, 1.0);
    Self().DeriveDamping();
  }
  void SetDiffusion(double amount) final {
    mDiffusion = Clamp(amount, 0.0, 1.0);
    Self().DeriveDiffusion();
  }
  void Process(double input, double& outLeft, double& outRight) final {
    if (mFresh < mSpan) {
      Self().template Run<true>(input, outLeft, outRight);
      ++mFresh;
    } else {
      Self().template Run<false>(input, outLeft, outRight);
    }
  }

 protected:
  explicit ReverbCoreBase(double decaySeconds) noexcept : mDecay(decaySeconds) {}

  double mSampleRate = 48000.0;
  double mDecay;  // seconds, as given
  double mDiffusion = 1.0;
  double mDamping = 0.5;  // kept so every Prepare can retune the damping to its rate
  int mFresh = 0;         // samples written since the last reset (see ReverbLine.h)
  int mSpan = 1;          // the longest distance any read reaches at this rate

 private:
  Core& Self() noexcept { return static_cast<Core&>(*this); }
};

// The gain that loses 60 dB in `seconds` when it is met once per `exponent` / 3 seconds of travel:
// 10^(-exponent / seconds), kept within [lo, hi] (below lo a network sounds like separate echoes;
// hi keeps it from ringing forever).
inline double ReverbDecayGain(double seconds, double exponent, double lo, double hi) noexcept {
  const double t = std::max(seconds, 1e-6);
  return Clamp(std::pow(10.0, -exponent / t), lo, hi);
}

// Each input diffuser's all-pass coefficient: its own scale times the Diffusion.
template <class Diffusers, std::size_t kCount>
void SetReverbDiffusion(Diffusers& diffusers, const std::array<double, kCount>& scale,
                        double amount) noexcept {
  static_assert(std::tuple_size_v<Diffusers> == kCount, "one scale per diffuser");
  for (std::size_t i = 0; i < kCount; ++i) diffusers[i].coefficient = scale[i] * amount;
}

}  // namespace mv7::dsp
