// The rack's reverb (slot type 10). The stereo input is summed to mono and runs through a
// pre-delay of up to 200 ms (read with linear interpolation) and a 9 kHz low-pass into one of
// three cores, hall, plate or room (HallCore.h, PlateCore.h, RoomCore.h). The core's stereo pair
// is tone-filtered, widened in mid/side and mixed with the dry signal at equal power.
//
// A core is made when its mode is first played (Prepare makes the current mode's), so an instance
// holds only the lines it sounds with: the plate's 4.3 MB, the hall's 2.3 MB, the room's 0.8 MB,
// plus the 0.5 MB pre-delay. A mode change cross-fades the outputs over 50 ms, both cores running
// meanwhile; a core that was silent is reset first so no stale tail comes back, and a core that
// is still fading keeps its state, so switching back mid-way just turns the ramps around. Cores
// with neither gain nor target cost nothing. Where the instance may not allocate (SetMakesCores
// false: the real-time audio thread), a mode whose core is not made yet is only noted
// (MissingCore); the old mode keeps sounding until the owner hands the core over (MakeCore on
// another thread, then AdoptCore), and the cross-fade starts then.
//
// Resets forget the lines in constant time instead of clearing them (ReverbLine.h), so a reset
// never makes an audio block late.
// Tests: tests/dsp/effects/Reverb_test.cpp, ReverbCores_test.cpp and the shared tables there.
#pragma once

#include <array>
#include <cstdint>
#include <limits>
#include <memory>
#include <span>

#include "dsp/effects/EffectBase.h"
#include "dsp/effects/EffectParamMap.h"
#include "dsp/effects/HallCore.h"
#include "dsp/effects/PlateCore.h"
#include "dsp/effects/RoomCore.h"

namespace mv7::dsp {

class Reverb final : public EffectBase {
 public:
  // Each slot value's name, unit and curve; SetParameter maps through it.
  static const EffectParamMap kParamMap;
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

  // The mode of a normalised Mode value.
  static int ModeFromValue(double value) noexcept;
  // Whether a mode change may make its core at once (the default). The owner clears it where
  // allocating is not allowed.
  void SetMakesCores(bool makes) noexcept { mMakesCores = makes; }
  // The mode asked for whose core is not made yet, or -1.
  int MissingCore() const noexcept { return mMissingMode; }
  // Any thread: a core for `mode`, prepared at `sampleRate` with the decay, damping and diffusion
  // of the slot values (NaN: the core's own default).
  static std::unique_ptr<ReverbCore> MakeCore(int mode, double sampleRate,
                                              std::span<const double, kEffectParamCount> values);
  // Takes a core from MakeCore when the mode has none and the rate matches (false leaves `core`
  // with the caller), tunes it to the kept values and, when it is the mode asked for, starts the
  // cross-fade into it. Allocates nothing.
  bool AdoptCore(int mode, double sampleRate, std::unique_ptr<ReverbCore>& core) noexcept;
  bool HasCore(int mode) const noexcept;
  double SampleRate() const noexcept { return mSampleRate; }

  int CurrentMode() const noexcept { return mMode; }
  double CoreGain(int mode) const noexcept { return mGain[static_cast<std::size_t>(mode)]; }
  double CoreTarget(int mode) const noexcept { return mTarget[static_cast<std::size_t>(mode)]; }
  double CrossfadeStep() const noexcept { return mFadeStep; }
  double PreDelaySamples() const noexcept { return mPreDelay; }
  double ToneCoefficient() const noexcept { return mToneStep; }
  // The cores made so far; null for a mode not played yet.
  const HallCore* Hall() const noexcept { return mCores.hall.get(); }
  const PlateCore* Plate() const noexcept { return mCores.plate.get(); }
  const RoomCore* Room() const noexcept { return mCores.room.get(); }

 private:
  void ApplyParameter(int index, double v) noexcept;
  void SwitchMode(int mode) noexcept;
  void DerivePreDelay() noexcept;
  void DeriveTone() noexcept;
  void ClearState() noexcept;
  // Null for a mode whose core is not made.
  ReverbCore* Core(int mode) noexcept;
  // Decay, damping and diffusion from the kept values (those never sent keep the core's default).
  void TuneCore(ReverbCore& core) const noexcept;
  // Makes the mode's core when it has none (allocates).
  void MakeCoreHere(int mode);

  double mSampleRate = 48000.0;
  std::array<double, kPreDelaySize> mPreLine{};
  std::uint16_t mPreWrite = 0;
  int mPreFresh = 0;       // samples written since the last reset; older places read as silence
  double mPreDelay = 0.0;  // samples
  double mPreLow = 0.0;
  double mPreLowStep = 0.0;
  // The cores made so far. A copy of the reverb copies them (tests compare a reverb with its
  // copy); nothing assigns one reverb to another.
  struct Cores {
    std::unique_ptr<HallCore> hall;
    std::unique_ptr<PlateCore> plate;
    std::unique_ptr<RoomCore> room;
    Cores() = default;
    Cores(const Cores& other) : hall(Clone(other.hall)), plate(Clone(other.plate)), room(Clone(other.room)) {}
    Cores& operator=(const Cores&) = delete;
    template <typename T>
    static std::unique_ptr<T> Clone(const std::unique_ptr<T>& core) {
      return core ? std::make_unique<T>(*core) : nullptr;
    }
  };
  Cores mCores;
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
  int mMissingMode = -1;
  bool mMakesCores = true;
  bool mPrepared = false;  // cores are made from the first Prepare on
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
