// The Reverb effect around its cores: the 50 ms mode crossfade and its edge cases, the decay
// mapping, the pre-delay and its 9 kHz low-pass, the equal-power mix, and resets that leave no
// stale sound behind however the pre-delay moves afterwards.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "dsp/effects/HallCore.h"
#include "dsp/effects/PlateCore.h"
#include "dsp/effects/Reverb.h"
#include "dsp/effects/RoomCore.h"

namespace mv7::test {
namespace {

using dsp::Reverb;

constexpr double kRate = 48000.0;
constexpr double kHallValue = 0.0;
constexpr double kPlateValue = 0.5;
constexpr double kRoomValue = 1.0;

std::unique_ptr<Reverb> MakeReverb(double modeValue) {
  auto r = std::make_unique<Reverb>();  // on the heap: about 8 MB
  r->Prepare(kRate);
  r->SetParameter(0, modeValue);
  r->SetParameter(7, 1.0);  // all wet
  r->Reset();               // settles the mode without a crossfade
  return r;
}

struct Stereo {
  double l;
  double r;
};

Stereo Step(Reverb& r, double l, double rr) {
  r.Process(l, rr);
  return {l, rr};
}

class Noise {
 public:
  explicit Noise(unsigned seed) : mRng(seed) {}
  double operator()() { return mDist(mRng); }

 private:
  std::mt19937 mRng;
  std::uniform_real_distribution<double> mDist{-1.0, 1.0};
};

// ---- Mode crossfade --------------------------------------------------------------------------

TEST(Reverb, HallToPlateTakes2400SamplesAndSwitchingBackContinuesTheRamps) {
  auto r = MakeReverb(kHallValue);
  ASSERT_EQ(r->CoreGain(Reverb::kHall), 1.0);
  r->SetParameter(0, kPlateValue);
  EXPECT_EQ(r->CoreTarget(Reverb::kPlate), 1.0);
  EXPECT_EQ(r->CoreTarget(Reverb::kHall), 0.0);
  int samples = 0;
  while (r->CoreGain(Reverb::kPlate) < 1.0 && samples < 10000) {
    Step(*r, 0.1, 0.1);
    ++samples;
    EXPECT_NEAR(r->CoreGain(Reverb::kHall) + r->CoreGain(Reverb::kPlate), 1.0, 1e-12);
  }
  EXPECT_EQ(samples, 2400);  // 50 ms at 48 kHz
  EXPECT_EQ(r->CoreGain(Reverb::kHall), 0.0);

  // Back to the hall half-way: the ramps turn around from where they are.
  auto back = MakeReverb(kHallValue);
  back->SetParameter(0, kPlateValue);
  for (int n = 0; n < 1200; ++n) Step(*back, 0.1, 0.1);
  EXPECT_NEAR(back->CoreGain(Reverb::kPlate), 0.5, 1e-9);
  back->SetParameter(0, kHallValue);
  EXPECT_NEAR(back->CoreGain(Reverb::kHall), 0.5, 1e-9);  // not cut to 0 or 1
  samples = 0;
  while (back->CoreGain(Reverb::kHall) < 1.0 && samples < 10000) {
    Step(*back, 0.1, 0.1);
    ++samples;
  }
  EXPECT_EQ(samples, 1200);
  EXPECT_EQ(back->CoreGain(Reverb::kPlate), 0.0);
}

// Switching back before the plate has faded in keeps the hall's tail: once the ramps are done the
// reverb sounds exactly like one that never left the hall.
TEST(Reverb, SwitchingBackMidFadeKeepsTheHallTail) {
  auto stayed = MakeReverb(kHallValue);
  auto wandered = MakeReverb(kHallValue);
  Noise noise(3);
  bool differedDuringFade = false;
  for (int n = 0; n < 8000; ++n) {
    if (n == 3000) wandered->SetParameter(0, kPlateValue);
    if (n == 4200) wandered->SetParameter(0, kHallValue);
    const double x = n < 3500 ? noise() : 0.0;
    const Stereo a = Step(*stayed, x, 0.5 * x);
    const Stereo b = Step(*wandered, x, 0.5 * x);
    if (n < 5400) {
      differedDuringFade = differedDuringFade || a.l != b.l;
    } else {
      ASSERT_EQ(a.l, b.l) << n;
      ASSERT_EQ(a.r, b.r) << n;
    }
  }
  EXPECT_TRUE(differedDuringFade);
}

// A core that has faded out completely is reset before it fades in again, so its old tail does
// not come back. After the same history, fading in the old plate must sound exactly like fading in
// the room, which was never used: both answer silence with silence.
TEST(Reverb, ACoreThatWasSilentStartsClean) {
  auto r = MakeReverb(kPlateValue);
  r->SetParameter(2, 1.0);  // 10 s: the plate's old tail would be loud
  Noise noise(8);
  for (int n = 0; n < 4000; ++n) Step(*r, noise(), noise());
  r->SetParameter(0, kHallValue);
  for (int n = 0; n < 3000; ++n) Step(*r, 0.0, 0.0);  // the plate fades out and stops
  ASSERT_EQ(r->CoreGain(Reverb::kPlate), 0.0);

  auto other = std::make_unique<Reverb>(*r);
  r->SetParameter(0, kPlateValue);
  other->SetParameter(0, kRoomValue);
  for (int n = 0; n < 3000; ++n) {
    const Stereo a = Step(*r, 0.0, 0.0);
    const Stereo b = Step(*other, 0.0, 0.0);
    ASSERT_EQ(a.l, b.l) << n;
    ASSERT_EQ(a.r, b.r) << n;
  }
}

TEST(Reverb, TheSameModeAgainDoesNothing) {
  auto r = MakeReverb(kPlateValue);
  Noise noise(4);
  for (int n = 0; n < 3000; ++n) Step(*r, noise(), noise());
  auto untouched = std::make_unique<Reverb>(*r);
  r->SetParameter(0, 0.6);  // rounds to Plate as well
  EXPECT_EQ(r->CurrentMode(), Reverb::kPlate);
  EXPECT_EQ(r->CoreGain(Reverb::kPlate), 1.0);
  for (int n = 0; n < 3000; ++n) {
    const Stereo a = Step(*r, 0.0, 0.0);
    const Stereo b = Step(*untouched, 0.0, 0.0);
    ASSERT_EQ(a.l, b.l) << n;
    ASSERT_EQ(a.r, b.r) << n;
  }
}

// ---- Parameters --------------------------------------------------------------------------------

// Decay 0..1 spans 0.3..10 s on a logarithmic knob, and every core hears it, a core made later
// too (so a mode change lands on the same decay); at the ends the gains sit at the floors and
// values of each core.
TEST(Reverb, DecayReachesEveryCoreOnItsLogCurve) {
  for (double v : {0.0, 0.25, 0.6266, 1.0}) {
    for (bool decayFirst : {true, false}) {
      auto r = std::make_unique<Reverb>();
      r->Prepare(48000.0);
      if (decayFirst) r->SetParameter(2, v);
      for (double mode : {kHallValue, kRoomValue, kPlateValue}) r->SetParameter(0, mode);
      if (!decayFirst) r->SetParameter(2, v);
      const double seconds = 0.3 * std::pow(100.0 / 3.0, v);
      dsp::HallCore hall;
      dsp::PlateCore plate;
      dsp::RoomCore room;
      hall.SetDecay(seconds);
      plate.SetDecay(seconds);
      room.SetDecay(seconds);
      ASSERT_TRUE(r->Hall() && r->Plate() && r->Room());
      EXPECT_EQ(r->Hall()->FeedbackGain(), hall.FeedbackGain()) << v;
      EXPECT_EQ(r->Plate()->DecayGain(), plate.DecayGain()) << v;
      EXPECT_EQ(r->Room()->FeedbackGain(), room.FeedbackGain()) << v;
    }
  }
  auto r = std::make_unique<Reverb>();
  r->SetParameter(0, kHallValue);
  r->Prepare(48000.0);
  r->SetParameter(0, kPlateValue);
  r->SetParameter(2, 0.0);  // 0.3 s
  EXPECT_EQ(r->Hall()->FeedbackGain(), 0.3);
  EXPECT_EQ(r->Plate()->DecayGain(), 0.05);
  r->SetParameter(2, 1.0);  // 10 s
  EXPECT_NEAR(r->Hall()->FeedbackGain(), 0.9244, 5e-5);
  EXPECT_NEAR(r->Plate()->DecayGain(), 0.778, 5e-4);
}

TEST(Reverb, MixZeroGivesTheDrySignalWhileTheCoresKeepRunning) {
  for (double mode : {kHallValue, kPlateValue, kRoomValue}) {
    auto r = MakeReverb(mode);
    r->SetParameter(7, 0.0);
    Noise noise(21);
    for (int n = 0; n < 6000; ++n) {
      const double l = noise();
      const double rr = noise();
      const Stereo out = Step(*r, l, rr);
      ASSERT_EQ(out.l, l) << n;
      ASSERT_EQ(out.r, rr) << n;
    }
    r->SetParameter(7, 1.0);
    const Stereo tail = Step(*r, 0.0, 0.0);
    EXPECT_NE(tail.l, 0.0) << "mode " << mode;  // the tail built up while nothing was heard
  }
}

// The wet path is: mono sum, pre-delay (an interpolated read even at 0), a 9 kHz low-pass, the core.
// With the tone filter open, width 1 and all wet, the left output is the core's left output.
TEST(Reverb, WetPathIsTheCoreFedThroughPreDelayAndA9kHzLowPass) {
  auto r = MakeReverb(kPlateValue);
  r->SetParameter(6, 0.5);  // width 1
  auto plate = std::make_unique<dsp::PlateCore>();
  plate->Prepare(kRate);
  const double step = 1.0 - std::exp(-2.0 * M_PI * 9000.0 / kRate);
  double lowPass = 0.0;
  Noise noise(5);
  for (int n = 0; n < 5000; ++n) {
    const double l = noise();
    const double rr = noise();
    lowPass += ((l + rr) / 2.0 - lowPass) * step;
    double expectL, expectR;
    plate->Process(lowPass, expectL, expectR);
    const Stereo out = Step(*r, l, rr);
    ASSERT_NEAR(out.l, expectL, 1e-12) << n;
    ASSERT_NEAR(out.r, expectR, 1e-12) << n;
  }
}

TEST(Reverb, PreDelayDelaysTheWetSignalByItsTime) {
  auto direct = MakeReverb(kHallValue);
  auto delayed = MakeReverb(kHallValue);
  delayed->SetParameter(1, 0.5);  // 100 ms
  ASSERT_EQ(delayed->PreDelaySamples(), 4800.0);
  std::vector<double> a;
  std::vector<double> b;
  for (int n = 0; n < 9000; ++n) {
    const double x = n == 0 ? 1.0 : 0.0;
    a.push_back(Step(*direct, x, x).l);
    b.push_back(Step(*delayed, x, x).l);
  }
  for (int n = 1; n < 4800; ++n) ASSERT_EQ(b[n], 0.0) << n;
  // The same response 4800 samples later, up to the first read of a swept network line (the sweep
  // runs on its own clock, so later on the two differ).
  const int firstSweptRead = direct->Hall()->LineLength(0) - 3;
  int heard = 0;
  for (int n = 1; n < firstSweptRead; ++n) {
    ASSERT_EQ(b[n + 4800], a[n]) << n;
    heard += a[n] != 0.0 ? 1 : 0;
  }
  EXPECT_GT(heard, 1000);  // the early taps answered within that stretch
}

// Values tied to the rate follow a Prepare without being sent again; values never sent keep
// their construction defaults (no pre-delay, tone filter open).
TEST(Reverb, PrepareRederivesFromTheKeptValues) {
  auto r = std::make_unique<Reverb>();
  r->Prepare(96000.0);
  EXPECT_EQ(r->PreDelaySamples(), 0.0);
  EXPECT_EQ(r->ToneCoefficient(), 1.0);
  EXPECT_DOUBLE_EQ(r->CrossfadeStep(), 1.0 / 4800.0);

  r->Prepare(48000.0);
  r->SetParameter(1, 0.5);
  r->SetParameter(5, 0.25);  // 2 kHz
  r->Prepare(96000.0);
  EXPECT_EQ(r->PreDelaySamples(), 9600.0);
  EXPECT_DOUBLE_EQ(r->ToneCoefficient(), 1.0 - std::exp(-2.0 * M_PI * 2000.0 / 96000.0));
  r->SetParameter(1, 1.0);
  r->Prepare(-1.0);  // no rate: 48 kHz
  EXPECT_EQ(r->PreDelaySamples(), 9600.0);
  r->Prepare(400000.0);  // 200 ms would need 80000 places; the line holds 65532
  EXPECT_EQ(r->PreDelaySamples(), 65532.0);
}

// ---- Reset -------------------------------------------------------------------------------------

// After a reset no sound from before comes back, from any line: not even when the pre-delay is
// raised afterwards, so the read reaches places that were written before the reset.
TEST(Reverb, NothingFromBeforeAResetComesBack) {
  for (double mode : {kHallValue, kPlateValue, kRoomValue}) {
    auto r = MakeReverb(mode);
    r->SetParameter(2, 1.0);
    Noise noise(17);
    for (int n = 0; n < 70000; ++n) Step(*r, noise(), noise());
    r->Reset();
    r->SetParameter(1, 1.0);  // 200 ms pre-delay
    for (int n = 0; n < 20000; ++n) {
      const Stereo out = Step(*r, 0.0, 0.0);
      ASSERT_EQ(out.l, 0.0) << "mode " << mode << ", sample " << n;
      ASSERT_EQ(out.r, 0.0) << "mode " << mode << ", sample " << n;
    }
  }
}

}  // namespace
}  // namespace mv7::test
