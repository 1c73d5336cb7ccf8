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
  // The sounding lanes, bit p for lane p.
  uint32_t lanesOn = 0;
  for (uint32_t rest = active; rest != 0; rest &= rest - 1)
    lanesOn |= uint32_t{1} << mLanes.laneOf[size_t(__builtin_ctz(rest))];
  Voice* voices[kNumVoices];
  unsigned live[kNumVoices];
  int firstLane[kNumVoices];
  int count = 0;
  const uint32_t full = (uint32_t{1} << width) - 1u;
  for (int first = 0; first < kNumVoices; first += width) {
    const unsigned a = (lanesOn >> first) & full;
    if (a == 0) continue;  // no sounding voice: nothing to do
    live[count] = a;
    firstLane[count] = first;
    for (int l = 0; l < width; ++l) voices[count * width + l] = &mVoices[mLanes.voiceAt[size_t(first + l)]];
    ++count;
  }
  double laneOut[kNumVoices];
  Voice::RenderBanks(voices, count, live, noise, l1, l2, laneOut, path);
  double out[kNumVoices];
  for (int k = 0; k < count; ++k)
    for (unsigned a = live[k]; a != 0; a &= a - 1) {
      const int l = __builtin_ctz(a);
      out[mLanes.voiceAt[size_t(firstLane[k] + l)]] = laneOut[k * width + l];
    }
  for (int i = 0; i < kNumVoices; ++i) AfterVoice(i);

  // Summed in voice order, as the plain route adds them. (It adds 0 for every silent voice too;
  // that never changes a sum that starts at +0.)
  double sum = 0.0;
  for (uint32_t rest = active; rest != 0; rest &= rest - 1) sum += out[__builtin_ctz(rest)];
  return FilterOutput(sum);
}

}  // namespace mv7::dsp
