// The rack's reverb (slot type 10). The stereo input is summed to mono and runs through a
// pre-delay of up to 200 ms (read with linear interpolation) and a 9 kHz low-pass into one of
// three cores, hall, plate or room (HallCore.h, PlateCore.h, RoomCore.h). The core's stereo pair
// is tone-filtered, widened in mid/side and mixed with the dry signal at equal power.
//
// All three cores live inside the instance, so a mode change allocates nothing: the outputs are
// cross-faded over 50 ms, both cores running meanwhile; a core that was silent is reset first so
// no stale tail comes back, and a core that is still fading keeps its state, so switching back
// mid-way just turns the ramps around. Cores with neither gain nor target cost nothing.
//
// About 8 MB of lines are fixed arrays here; resets forget them in constant time instead of
// clearing them (ReverbLine.h), so a reset never makes an audio block late.
// Tests: tests/dsp/effects/Reverb_test.cpp, ReverbCores_test.cpp and the shared tables there.
#pragma once

#include <array>
#include <cstdint>
#include <limits>

#include "dsp/effects/EffectBase.h"
#include "dsp/effects/HallCore.h"
#include "dsp/effects/PlateCore.h"
#include "dsp/effects/RoomCore.h"

namespace mv7::dsp {

class Reverb final : public EffectBase {
 public:
  enum Mode : int { kHall = 0, kPlate = 1, kRoom = 2, kModeCount = 3 };
  static constexpr int kPreDelaySize = 65536;  // the 16-bit write index wraps with it
  static constexpr double kMaxPreDelaySamples = 65532.0;
  static constexpr double kCrossfadeSeconds = 0.05;

  Reverb() noexcept;

  void Prepare(double sampleRate) override;
  void Reset() override;
  // 0 Mode ("Hall", "Plate", "Room"), 1 Pre-Delay (0..200 ms), 2 Decay (0.3..10 s), 3 Damping,
  // 4 Diffusion, 5 Tone (1..16 kHz), 6 Width (0..2), 7 Mix.
  void SetParameter(int index, double value) override;
  void Process(double& left, double& right) override;

  int CurrentMode() const noexcept { return mMode; }
  double CoreGain(int mode) const noexcept { return mGain[static_cast<std::size_t>(mode)]; }
  double CoreTarget(int mode) const noexcept { return mTarget[static_cast<std::size_t>(mode)]; }
  double CrossfadeStep() const noexcept { return mFadeStep; }
  double PreDelaySamples() const noexcept { return mPreDelay; }
  double ToneCoefficient() const noexcept { return mToneStep; }
  const HallCore& Hall() const noexcept { return mHall; }
  const PlateCore& Plate() const noexcept { return mPlate; }
  const RoomCore& Room() const noexcept { return mRoom; }

 private:
  void ApplyParameter(int index, double v) noexcept;
  void SwitchMode(int mode) noexcept;
  void DerivePreDelay() noexcept;
  void DeriveTone() noexcept;
  void ClearState() noexcept;
  ReverbCore& Core(int mode) noexcept;

  double mSampleRate = 48000.0;
  std::array<double, kPreDelaySize> mPreLine{};
  std::uint16_t mPreWrite = 0;
  int mPreFresh = 0;       // samples written since the last reset; older places read as silence
  double mPreDelay = 0.0;  // samples
  double mPreLow = 0.0;
  double mPreLowStep = 0.0;
  HallCore mHall;
  PlateCore mPlate;
  RoomCore mRoom;
  std::array<double, kModeCount> mGain{0.0, 1.0, 0.0};
  std::array<double, kModeCount> mTarget{0.0, 1.0, 0.0};
  double mFadeStep = 1.0 / 2400.0;
  double mToneLeft = 0.0;
  double mToneRight = 0.0;
  double mToneStep = 1.0;  // 1 = no filtering
  double mWidth = 1.0;
  double mMix = 0.0;
  double mDry = 1.0;
  double mWet = 0.0;
  int mMode = kPlate;
  // Last normalised value of each parameter; NaN until the first SetParameter, so Prepare keeps
  // the construction default of a value never sent.
  std::array<double, kEffectParamCount> mValues = UnsetValues();

  static constexpr std::array<double, kEffectParamCount> UnsetValues() noexcept {
    std::array<double, kEffectParamCount> values{};
    values.fill(std::numeric_limits<double>::quiet_NaN());
    return values;
  }
};

}  // namespace mv7::dsp
