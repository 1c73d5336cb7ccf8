// The envelope's stages, floors, velocity and key-follow responses, and its retrigger paths.
// Stage times are checked by their meaning: an attack aiming at 1.3 from 0 with time constant
// T / ln 3 reaches 1 after T ln(13/3) / ln 3; a decay or release covers 8/9 of its way in its time.
#include "dsp/voice/Envelope.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace mv7::dsp {
namespace {

constexpr double kLn3 = 1.0986122886681098;

class EnvelopeTest : public ::testing::Test {
 protected:
  void SetUp() override { Init(env, 48000.0); }

  static void Init(Envelope& e, double rate) {
    e.Prepare(rate);
    e.SetDynamicsOn(false);
    e.SetAttack(100.0);
    e.SetDecay(200.0);
    e.SetSustain(0.5);
    e.SetRelease(300.0);
  }

  // Ticks until the state is `s`; returns the number of ticks (or -1 after `limit`).
  static int TicksUntil(Envelope& e, EnvelopeState s, int limit = 10'000'000) {
    for (int n = 1; n <= limit; ++n) {
      e.Tick();
      if (e.State() == s) return n;
    }
    return -1;
  }

  // Ticks until the raw level is at or below `level`.
  static int TicksUntilLevelAtMost(Envelope& e, double level, int limit = 10'000'000) {
    for (int n = 1; n <= limit; ++n) {
      e.Tick();
      if (e.Level() <= level) return n;
    }
    return -1;
  }

  Envelope env;
};

TEST_F(EnvelopeTest, RunsThroughItsStatesAndBackToIdle) {
  EXPECT_EQ(env.Tick(), 0.0);
  env.GateOn(false);
  std::vector<EnvelopeState> seen;
  auto record = [&](int ticks) {
    for (int i = 0; i < ticks; ++i) {
      env.Tick();
      if (seen.empty() || seen.back() != env.State()) seen.push_back(env.State());
    }
  };
  record(3 * 48000);
  EXPECT_EQ(env.Tick(), 0.5);  // sustain level at gate gain 1
  env.GateOff();
  record(3 * 48000);
  const std::vector<EnvelopeState> expected = {EnvelopeState::Attack, EnvelopeState::Decay,
                                               EnvelopeState::Sustain, EnvelopeState::Release,
                                               EnvelopeState::Idle};
  EXPECT_EQ(seen, expected);
  EXPECT_EQ(env.Tick(), 0.0);
  env.GateOff();  // nothing to release
  EXPECT_EQ(env.State(), EnvelopeState::Idle);
}

TEST_F(EnvelopeTest, StageTimesHoldAtEveryRate) {
  for (double rate : {44100.0, 48000.0, 96000.0}) {
    Envelope e;
    Init(e, rate);
    const double perMs = rate / 1000.0;
    e.GateOn(false);
    EXPECT_NEAR(TicksUntil(e, EnvelopeState::Decay), 100.0 * std::log(13.0 / 3.0) / kLn3 * perMs, 1.0)
        << rate;
    EXPECT_NEAR(TicksUntilLevelAtMost(e, 0.5 + 0.5 / 9.0), 200.0 * perMs, 1.0) << rate;
    TicksUntil(e, EnvelopeState::Sustain);
    e.GateOff();
    EXPECT_NEAR(TicksUntilLevelAtMost(e, 0.5 / 9.0), 300.0 * perMs, 1.0) << rate;
  }
}

TEST_F(EnvelopeTest, SettersClampToTheirRanges) {
  struct Case {
    void (Envelope::*set)(double);
    double (Envelope::*get)() const;
    double in, stored;
    const char* what;
  };
  const double nan = std::nan("");
  for (const Case& c : {Case{&Envelope::SetAttack, &Envelope::Attack, 0.0, 2.0, "attack 0"},
                        Case{&Envelope::SetAttack, &Envelope::Attack, nan, 2.0, "attack NaN"},
                        Case{&Envelope::SetAttack, &Envelope::Attack, 5.0, 5.0, "attack 5"},
                        Case{&Envelope::SetDecay, &Envelope::Decay, 0.01, 0.1, "decay 0.01"},
                        Case{&Envelope::SetRelease, &Envelope::Release, -3.0, 0.1, "release -3"},
                        Case{&Envelope::SetSustain, &Envelope::Sustain, 1.5, 1.0, "sustain 1.5"},
                        Case{&Envelope::SetSustain, &Envelope::Sustain, -0.2, 0.0, "sustain -0.2"},
                        Case{&Envelope::SetKeyFollow, &Envelope::KeyFollow, 2.0, 1.25, "key follow 2"},
                        Case{&Envelope::SetKeyFollow, &Envelope::KeyFollow, -1.0, 0.0, "key follow -1"}}) {
    Envelope e;
    (e.*c.set)(c.in);
    EXPECT_EQ((e.*c.get)(), c.stored) << c.what;
  }
}

TEST_F(EnvelopeTest, StagesShorterThanASampleStepByOneTimeConstant) {
  // At 1 kHz a 0.1 ms release is a twentieth of a sample; it falls by e^-1 per sample.
  Envelope e;
  Init(e, 1000.0);
  e.SetSustain(1.0);
  e.SetRelease(0.0);
  e.GateOn(false);
  TicksUntil(e, EnvelopeState::Sustain);
  e.GateOff();
  e.Tick();
  EXPECT_DOUBLE_EQ(e.Level(), std::exp(-1.0));
}

TEST_F(EnvelopeTest, FullSustainEndsTheDecayAtOnce) {
  env.SetSustain(1.0);
  env.SetDecayCurve(true);  // skipped at sustain 1
  env.GateOn(false);
  TicksUntil(env, EnvelopeState::Decay);
  EXPECT_EQ(env.Tick(), 1.0);
  EXPECT_EQ(env.State(), EnvelopeState::Sustain);
}

TEST_F(EnvelopeTest, ZeroSustainReleasesFromZeroAndIdlesAtOnce) {
  env.SetSustain(0.0);
  env.SetDecay(5.0);
  env.SetRelease(10000.0);
  env.GateOn(false);
  ASSERT_GT(TicksUntil(env, EnvelopeState::Sustain), 0);
  env.GateOff();
  EXPECT_EQ(env.State(), EnvelopeState::Release);
  EXPECT_EQ(env.Tick(), 0.0);
  EXPECT_EQ(env.State(), EnvelopeState::Idle);
}

TEST_F(EnvelopeTest, ZeroSensitivityIgnoresVelocity) {
  std::vector<int> attackTicks;
  for (double v : {0.0, 0.5, 1.0}) {
    Envelope e;
    Init(e, 48000.0);
    e.SetDynamicsOn(true);
    e.SetDynamicsSensitivity(0.0);
    e.SetDynamicsLevel(1.0);
    e.SetDynamicsTime(1.0);
    e.SetVelocity(v);
    e.GateOn(false);
    EXPECT_EQ(e.GateGain(), 1.0) << v;
    attackTicks.push_back(TicksUntil(e, EnvelopeState::Decay));
  }
  EXPECT_EQ(attackTicks[0], attackTicks[1]);
  EXPECT_EQ(attackTicks[1], attackTicks[2]);
}

TEST_F(EnvelopeTest, VelocitySetsTheLevelTheGateReaches) {
  struct Case {
    bool levelCurve;
    double level, velocity, gain;
  };
  // Full sensitivity: a hard note overshoots 1 (2.264, or 1.7901 on the amplifier's curve) and the
  // softest is silent; at dynamics level a the gain is 1 - a + a G(v).
  for (const Case c : {Case{false, 1.0, 1.0, 2.264}, Case{true, 1.0, 1.0, 1.7901}, Case{false, 1.0, 0.0, 0.0},
                       Case{true, 1.0, 0.0, 0.0}, Case{false, 0.5, 1.0, 1.632}, Case{true, 0.5, 0.0, 0.5}}) {
    Envelope e;
    Init(e, 48000.0);
    e.SetDynamicsOn(true);
    e.SetDynamicsLevel(c.level);
    e.SetLevelCurveVariant(c.levelCurve);
    e.SetVelocity(c.velocity);
    e.GateOn(false);
    TicksUntil(e, EnvelopeState::Sustain);
    EXPECT_NEAR(e.Tick(), c.gain * 0.5, 1e-12)
        << "variant " << c.levelCurve << " level " << c.level << " v " << c.velocity;
  }
  // Harder is never quieter.
  for (bool levelCurve : {false, true}) {
    Envelope e;
    e.SetDynamicsLevel(1.0);
    e.SetLevelCurveVariant(levelCurve);
    double prev = -1.0;
    for (int i = 0; i <= 100; ++i) {
      e.SetVelocity(i / 100.0);
      EXPECT_GE(e.ComputeGateGain(), prev) << i;
      prev = e.ComputeGateGain();
    }
  }
}

TEST_F(EnvelopeTest, VelocityStretchesTheDecay) {
  // Relative to dynamics off: plain curve x1.48 at full velocity and x0.9 when soft; the filter
  // copies' curve x1.18 and x0.5.
  auto decayTicks = [](bool dynamics, bool filterVariant, double velocity) {
    Envelope e;
    Init(e, 48000.0);
    e.SetAttack(2.0);
    e.SetDynamicsOn(dynamics);
    e.SetDynamicsLevel(1.0);
    e.SetDecayFactorVariant(filterVariant);
    e.SetVelocity(velocity);
    e.GateOn(false);
    TicksUntil(e, EnvelopeState::Decay);
    return TicksUntilLevelAtMost(e, 0.5 + 0.5 / 9.0);
  };
  const double plain = decayTicks(false, false, 1.0);
  struct Case {
    bool filterVariant;
    double velocity, factor;
  };
  for (const Case c :
       {Case{false, 1.0, 1.48}, Case{false, 0.2, 0.9}, Case{true, 1.0, 1.18}, Case{true, 0.1, 0.5}})
    EXPECT_NEAR(decayTicks(true, c.filterVariant, c.velocity) / plain, c.factor, 0.002)
        << "variant " << c.filterVariant << " v " << c.velocity;
}

TEST_F(EnvelopeTest, VelocityShortensTheAttackWithDynamicsTime) {
  // T x 2^((v - 0.52) x -11.927): unchanged at 0.52, about 53x faster at 1, floored at 2 ms.
  auto attackTicks = [](double velocity, double attackMs) {
    Envelope e;
    Init(e, 48000.0);
    e.SetAttack(attackMs);
    e.SetDynamicsOn(true);
    e.SetDynamicsTime(1.0);
    e.SetDynamicsLevel(0.0);
    e.SetVelocity(velocity);
    e.GateOn(false);
    return TicksUntil(e, EnvelopeState::Decay);
  };
  const double toOne = std::log(13.0 / 3.0) / kLn3 * 48.0;  // ticks per ms of attack time
  EXPECT_NEAR(attackTicks(0.52, 1000.0), 1000.0 * toOne, 1.0);
  EXPECT_NEAR(attackTicks(1.0, 1000.0), 1000.0 * std::exp2(-0.48 * 11.927) * toOne, 1.0);
  EXPECT_NEAR(attackTicks(1.0, 50.0), 2.0 * toOne, 1.0);
}

TEST_F(EnvelopeTest, KeyFollowHalvesEveryStagePerOctaveUp) {
  auto stageTicks = [](int note, double amount) {
    Envelope e;
    Init(e, 48000.0);
    e.SetKeyFollow(amount);
    e.SetNote(note);
    e.GateOn(false);
    const int attack = TicksUntil(e, EnvelopeState::Decay);
    const int decay = TicksUntilLevelAtMost(e, 0.5 + 0.5 / 9.0);
    TicksUntil(e, EnvelopeState::Sustain);
    e.GateOff();
    const int release = TicksUntilLevelAtMost(e, 0.5 / 9.0);
    return std::vector<double>{double(attack), double(decay), double(release)};
  };
  const auto middle = stageTicks(60, 1.0);
  const auto octaveUp = stageTicks(72, 1.0);
  const auto octaveDown = stageTicks(48, 1.0);
  const auto halfFollow = stageTicks(84, 0.5);
  const auto none = stageTicks(96, 0.0);
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_NEAR(octaveUp[i] / middle[i], 0.5, 0.003) << i;
    EXPECT_NEAR(octaveDown[i] / middle[i], 2.0, 0.003) << i;
    EXPECT_NEAR(halfFollow[i] / middle[i], 0.5, 0.003) << i;
    EXPECT_EQ(none[i], middle[i]) << i;
  }
}

TEST_F(EnvelopeTest, RetriggerDumpsQuicklyThenAttacksFromTheFloor) {
  // EG reset on, a sounding envelope at 0.5: the old note falls with a 0.15 ms time constant to
  // 0.02, then the new attack starts from there with the new velocity's gain.
  env.SetDynamicsOn(true);
  env.SetDynamicsLevel(1.0);
  env.SetLevelCurveVariant(true);
  env.SetVelocity(1.0);
  env.GateOn(false);
  TicksUntil(env, EnvelopeState::Sustain);
  const double oldGain = env.GateGain();
  env.SetVelocity(0.5039);  // a table point: gain 0.8838
  env.GateOn(false);
  EXPECT_EQ(env.State(), EnvelopeState::Dump);
  const double perTick = std::exp(-1.0 / (48000.0 * 0.15e-3));
  double level = 0.5;
  int ticks = 0;
  while (env.State() == EnvelopeState::Dump) {
    const double out = env.Tick();
    level *= perTick;
    ++ticks;
    if (env.State() == EnvelopeState::Dump) {
      ASSERT_NEAR(out, oldGain * level, 1e-12) << ticks;
    } else {
      EXPECT_NEAR(out, 0.8838 * level, 1e-12);  // the new gain from the switching sample on
    }
  }
  EXPECT_EQ(ticks, int(std::ceil(std::log(0.5 / 0.02) * 48000.0 * 0.15e-3)));
  EXPECT_EQ(env.State(), EnvelopeState::Attack);
  EXPECT_LE(env.Level(), 0.02);
  EXPECT_GT(env.Level(), 0.02 * perTick);
  // The attack rises from the floor, not from zero.
  const double c = std::exp(-kLn3 / (100.0 * 48.0));
  const double floor = env.Level();
  env.Tick();
  EXPECT_NEAR(env.Level(), 1.3 - (1.3 - floor) * c, 1e-12);
}

TEST_F(EnvelopeTest, RetriggerNearSilenceAttacksFromZero) {
  env.GateOn(false);
  TicksUntil(env, EnvelopeState::Sustain);
  env.GateOff();
  TicksUntilLevelAtMost(env, 0.019);
  env.GateOn(false);
  EXPECT_EQ(env.State(), EnvelopeState::Attack);
  EXPECT_EQ(env.Level(), 0.0);
}

TEST_F(EnvelopeTest, LegatoWithoutEgResetOnlyChangesTheGain) {
  env.SetEgReset(false);
  env.SetDynamicsOn(true);
  env.SetDynamicsLevel(1.0);
  env.SetVelocity(1.0);
  env.GateOn(false);
  TicksUntil(env, EnvelopeState::Decay);
  for (int i = 0; i < 1000; ++i) env.Tick();
  const double level = env.Level();
  env.SetVelocity(0.378);  // a table point: gain 0.588
  env.GateOn(true);
  EXPECT_EQ(env.State(), EnvelopeState::Decay);
  EXPECT_EQ(env.Level(), level);
  EXPECT_DOUBLE_EQ(env.GateGain(), 0.588);
  env.Tick();
  EXPECT_LT(env.Level(), level);  // still decaying
}

TEST_F(EnvelopeTest, RetriggerWithoutEgResetRisesFromTheCurrentLevel) {
  for (bool legato : {false, true}) {  // legato continues only attack, decay and sustain
    Envelope e;
    Init(e, 48000.0);
    e.SetEgReset(false);
    e.GateOn(false);
    TicksUntil(e, EnvelopeState::Sustain);
    e.GateOff();
    for (int i = 0; i < 4800; ++i) e.Tick();
    const double level = e.Level();
    ASSERT_GT(level, 0.1);
    e.GateOn(legato);
    EXPECT_EQ(e.State(), EnvelopeState::Attack) << legato;
    EXPECT_EQ(e.Level(), level) << legato;
  }
}

TEST_F(EnvelopeTest, CurvedDecayHoldsHigherAndReleasesFromWhereItStood) {
  Envelope plain, curved;
  for (Envelope* e : {&plain, &curved}) {
    Init(*e, 48000.0);
    e->SetSustain(0.2);
    e->GateOn(false);
    TicksUntil(*e, EnvelopeState::Decay);
  }
  curved.SetDecayCurve(true);
  double last = 0.0;
  for (int i = 0; i < 4800; ++i) {
    const double p = plain.Tick();
    last = curved.Tick();
    ASSERT_GE(last, p - 1e-12) << i;
    ASSERT_LE(last, 1.0);
    ASSERT_GE(last, 0.2);
  }
  ASSERT_GT(last - plain.Level(), 0.01);  // the curve really differs here
  curved.GateOff();
  EXPECT_DOUBLE_EQ(curved.ReleaseStartLevel(), last);
  const double first = curved.Tick();
  EXPECT_NEAR(first / last, std::exp(-std::log(9.0) / (300.0 * 48.0)), 1e-12);
}

TEST_F(EnvelopeTest, FilterCopiesPeakAfterTheAttack) {
  // The decay-factor variant adds 1.1 (1 - 3^(-2 ms / attack)) at the top of the attack, fading
  // with a 6 ms time constant and scaled by the square of a gate gain below 1.
  struct Case {
    double velocity, gain;
  };
  for (const Case c : {Case{1.0, 1.0}, Case{0.378, 0.588}}) {
    Envelope e;
    Init(e, 48000.0);
    e.SetAttack(4.0);
    e.SetSustain(1.0);
    e.SetDecayFactorVariant(true);
    e.SetDynamicsOn(c.gain < 1.0);
    e.SetDynamicsLevel(1.0);
    e.SetVelocity(c.velocity);
    e.GateOn(false);
    double out = 0.0;
    while (e.State() == EnvelopeState::Attack) out = e.Tick();
    const double peak = 1.1 * (1.0 - std::pow(3.0, -2.0 / 4.0)) * c.gain * c.gain;
    EXPECT_NEAR(out - c.gain, peak, 1e-12) << c.velocity;
    for (int i = 0; i < 288; ++i) out = e.Tick();  // 6 ms later
    EXPECT_NEAR((out - c.gain) / peak, std::exp(-1.0), 1e-9) << c.velocity;
    for (int i = 0; i < 48000; ++i) out = e.Tick();
    EXPECT_EQ(out, c.gain);
  }
  // The plain envelope has no peak.
  env.SetAttack(4.0);
  env.SetSustain(1.0);
  env.GateOn(false);
  double out = 0.0;
  while (env.State() == EnvelopeState::Attack) out = env.Tick();
  EXPECT_EQ(out, 1.0);
}

TEST_F(EnvelopeTest, ChangesDuringAStageTakeEffectAtOnce) {
  env.SetRelease(10000.0);
  env.GateOn(false);
  TicksUntil(env, EnvelopeState::Sustain);
  env.GateOff();
  for (int i = 0; i < 100; ++i) env.Tick();
  env.SetRelease(10.0);
  EXPECT_LT(TicksUntil(env, EnvelopeState::Idle), 48 * 10 * 6);
  // Sustain is followed at once.
  env.GateOn(false);
  TicksUntil(env, EnvelopeState::Sustain);
  env.SetSustain(0.3);
  EXPECT_EQ(env.Tick(), 0.3);
}

TEST_F(EnvelopeTest, NonPositiveRateMeans48k) {
  for (double rate : {0.0, -1.0}) {
    Envelope e, ref;
    Init(e, rate);
    Init(ref, 48000.0);
    e.GateOn(false);
    ref.GateOn(false);
    for (int i = 0; i < 20000; ++i) ASSERT_EQ(e.Tick(), ref.Tick()) << rate;
  }
}

TEST_F(EnvelopeTest, ClearSilencesAtOnce) {
  env.GateOn(false);
  for (int i = 0; i < 1000; ++i) env.Tick();
  env.Clear();
  EXPECT_EQ(env.State(), EnvelopeState::Idle);
  EXPECT_EQ(env.Tick(), 0.0);
}

}  // namespace
}  // namespace mv7::dsp
