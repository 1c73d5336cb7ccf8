#include "dsp/voice/ToneEngine.h"

#include <cstdint>

namespace mv7::dsp {

double ToneEngine::FilterOutput(double x) noexcept {
  for (BiquadSection& s : mOutput) x = s.Process(x);
  return x;
}

double ToneEngine::RenderReference(double noise) noexcept {
  const double l1 = mLfo1.Tick();
  const double l2 = mLfo2.Tick();
  double sum = 0.0;
  for (int i = 0; i < kNumVoices; ++i) {
    if (mVoices[size_t(i)].IsActive()) mVco2Pending |= uint32_t{1} << i;
    sum += mVoices[size_t(i)].RenderWithNoise(noise, l1, l2);
    AfterVoice(i);
  }
  return FilterOutput(sum);
}

double ToneEngine::Render(double noise) noexcept {
  const double l1 = mLfo1.Tick();
  const double l2 = mLfo2.Tick();

  uint32_t active = 0;
  for (int i = 0; i < kNumVoices; ++i)
    if (mVoices[size_t(i)].IsActive()) active |= uint32_t{1} << i;
  // A silent voice only clears its VCO-2 outputs (once is enough: nothing else sets them).
  for (uint32_t idle = ~active & mVco2Pending; idle != 0; idle &= idle - 1)
    mVoices[size_t(__builtin_ctz(idle))].ClearVco2Outputs();
  mVco2Pending = active;

  // The kernel for the banks as they are laid out (the path may have been forced since Prepare).
  const int width = mBankWidth.value;
  const SimdPath path = width == 8   ? SimdPath::kAvx512
                        : width == 4 ? SimdPath::kAvx2
                        : width == 2 ? SimdPath::kSse2
                                     : SimdPath::kScalar;
  Voice* voices[kNumVoices];
  int voiceOf[kNumVoices];  // the voice number behind each lane handed over
  unsigned live[kNumVoices];
  int count = 0;
  for (int b = 0; b < kNumVoices / width; ++b) {
    unsigned a = 0;
    for (int l = 0; l < width; ++l)
      if ((active >> mLanes.voiceAt[size_t(width * b + l)]) & 1u) a |= 1u << l;
    if (a == 0) continue;  // no sounding voice: nothing to do
    live[count] = a;
    for (int l = 0; l < width; ++l) {
      const int i = mLanes.voiceAt[size_t(width * b + l)];
      voices[count * width + l] = &mVoices[size_t(i)];
      voiceOf[count * width + l] = i;
    }
    ++count;
  }
  double laneOut[kNumVoices];
  Voice::RenderBanks(voices, count, live, noise, l1, l2, laneOut, path);
  double out[kNumVoices];
  for (int k = 0; k < count * width; ++k) out[voiceOf[k]] = laneOut[k];
  for (int i = 0; i < kNumVoices; ++i) AfterVoice(i);

  // Summed in voice order, as the plain route adds them. (It adds 0 for every silent voice too;
  // that never changes a sum that starts at +0.)
  double sum = 0.0;
  for (uint32_t rest = active; rest != 0; rest &= rest - 1) sum += out[__builtin_ctz(rest)];
  return FilterOutput(sum);
}

}  // namespace mv7::dsp
