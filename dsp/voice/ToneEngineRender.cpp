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

  // The sounding voices, bit i for voice i, and their lanes, bit p for lane p.
  uint32_t active = 0, lanesOn = 0;
#pragma GCC unroll 32
  for (int i = 0; i < kNumVoices; ++i) {
    const uint32_t on = mVoices[size_t(i)].IsActive() ? 1u : 0u;
    active |= on << i;
    lanesOn |= on << mLanes.laneOf[size_t(i)];
  }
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
  // The banks with a sounding voice; the others are skipped. More of them than the sounding voices
  // fill (voices fell silent here and there) and the voices move together first: every bank costs
  // the kernel as much as a full one, and keeping a part-filled bank's silent lanes as they were
  // costs more again.
  int first[kNumVoices];
  unsigned live[kNumVoices];
  int count = 0;
  const uint32_t full = (uint64_t{1} << width) - 1u;
  const auto findBanks = [&] {
    count = 0;
    for (uint32_t rest = lanesOn; rest != 0; ++count) {
      const int f = __builtin_ctz(rest) & ~(width - 1);
      first[count] = f;
      live[count] = (rest >> f) & full;
      rest &= ~(full << f);
    }
  };
  findBanks();
  if (count > (__builtin_popcount(lanesOn) + width - 1) / width) [[unlikely]] {
    PackSoundingVoices();
    lanesOn = 0;
    for (uint32_t rest = active; rest != 0; rest &= rest - 1)
      lanesOn |= uint32_t{1} << mLanes.laneOf[size_t(__builtin_ctz(rest))];
    findBanks();
  }
  double laneOut[kNumVoices];
  const uint32_t silenced =
      Voice::RenderBanks(mLaneVoices.at.data(), first, count, live, noise, l1, l2, laneOut, path);

  // Summed in voice order, as the plain route adds them. (It adds 0 for every silent voice too;
  // that never changes a sum that starts at +0.)
  double sum = 0.0;
  for (uint32_t rest = active; rest != 0; rest &= rest - 1)
    sum += laneOut[mLanes.laneOf[size_t(__builtin_ctz(rest))]];

  // Every silent voice holds no note (AfterVoice), those that just fell silent included.
  uint32_t silent = ~active;
  for (uint32_t rest = silenced; rest != 0; rest &= rest - 1)
    silent |= uint32_t{1} << mLanes.voiceAt[size_t(__builtin_ctz(rest))];
  for (uint32_t rest = silent & mMayHoldNote; rest != 0; rest &= rest - 1) AfterVoice(__builtin_ctz(rest));
  mMayHoldNote &= ~silent;
  return FilterOutput(sum);
}

}  // namespace mv7::dsp
