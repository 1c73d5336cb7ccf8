// Shared tests over every built effect (EffectCases.h): random settings keep the output bounded
// and finite, a value sent at one rate survives a Prepare at another, a reset sounds like a fresh
// instance, and every effect the factory makes is in the table.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <ostream>
#include <random>
#include <string>
#include <typeinfo>
#include <vector>

#include "dsp/effects/EffectBase.h"
#include "dsp/effects/EffectCases.h"
#include "dsp/effects/EffectFactory.h"

namespace mv7::test {
namespace {

using dsp::EffectBase;
using dsp::kEffectParamCount;

// A test input that has something for every effect: an impulse, tones, noise and a silent gap.
std::vector<std::pair<double, double>> MakeInput(double rate, int frames, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> noise(-1.0, 1.0);
  std::vector<std::pair<double, double>> input(static_cast<std::size_t>(frames));
  for (int n = 0; n < frames; ++n) {
    const double t = n / rate;
    double l =
        0.4 * std::sin(2.0 * M_PI * 110.0 * t) + 0.2 * std::sin(2.0 * M_PI * 2500.0 * t) + 0.2 * noise(rng);
    double r = 0.4 * std::sin(2.0 * M_PI * 165.0 * t) + 0.2 * noise(rng);
    if (n == 0) l = r = 1.0;
    if (n > frames / 2 && n < frames / 2 + frames / 8) l = r = 0.0;  // let tails ring out
    input[static_cast<std::size_t>(n)] = {l, r};
  }
  return input;
}

std::vector<double> Render(EffectBase& effect, const std::vector<std::pair<double, double>>& input) {
  std::vector<double> out;
  out.reserve(input.size() * 2);
  for (auto [l, r] : input) {
    effect.Process(l, r);
    out.push_back(l);
    out.push_back(r);
  }
  return out;
}

class BuiltEffectTest : public ::testing::TestWithParam<EffectCase> {};

}  // namespace

// Test logs name the effect instead of dumping the record's bytes.
void PrintTo(const EffectCase& c, std::ostream* os) { *os << c.name; }

namespace {

std::string CaseName(const ::testing::TestParamInfo<EffectCase>& info) { return info.param.name; }

// A reset of processing prepares every effect at the new rate without sending the slot values
// again; whatever an effect derived from the rate must follow. Sending a value at 48 kHz and then
// preparing at 96 kHz must sound exactly like preparing at 96 kHz and then sending it.
TEST_P(BuiltEffectTest, ValueSentBeforeARateChangeSoundsAsIfSentAfter) {
  const EffectCase& c = GetParam();
  const auto input = MakeInput(96000.0, 24000, 7);
  for (int index = 0; index < kEffectParamCount; ++index) {
    for (double value : {0.0, 0.37, 1.0}) {
      auto early = c.make();
      early->Prepare(48000.0);
      for (int j = 0; j < kEffectParamCount; ++j)
        early->SetParameter(j, c.audible[static_cast<std::size_t>(j)]);
      early->SetParameter(index, value);
      early->Prepare(96000.0);
      early->Reset();

      auto late = c.make();
      late->Prepare(48000.0);
      late->Prepare(96000.0);
      for (int j = 0; j < kEffectParamCount; ++j)
        late->SetParameter(j, c.audible[static_cast<std::size_t>(j)]);
      late->SetParameter(index, value);
      late->Reset();  // the plug-in's order: PrepareAll, then ResetAll

      const auto a = Render(*early, input);
      const auto b = Render(*late, input);
      double worst = 0.0;
      for (std::size_t n = 0; n < a.size(); ++n)
        worst = std::max(worst, std::fabs(a[n] - b[n]) / (1.0 + std::fabs(b[n])));
      EXPECT_LE(worst, 1e-9) << "parameter " << index << " = " << value;
    }
  }
}

// Random settings, changed while audio runs (and tempo changes), never blow up or go non-finite.
TEST_P(BuiltEffectTest, RandomSettingsStayBoundedAndFinite) {
  constexpr double kBound = 100.0;  // +40 dB over a full-scale input: only instability gets there
  const EffectCase& c = GetParam();
  std::mt19937 rng(1234);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  for (double rate : {44100.0, 48000.0, 96000.0}) {
    auto effect = c.make();
    effect->Prepare(rate);
    const auto input = MakeInput(rate, 48000, 99);
    std::size_t n = 0;
    for (int setting = 0; setting < 24; ++setting) {
      for (int i = 0; i < kEffectParamCount; ++i) {
        // The first two settings are the corners of the ranges, where the maths is most at risk.
        const double v = setting == 0 ? 0.0 : setting == 1 ? 1.0 : unit(rng);
        effect->SetParameter(i, v);
      }
      effect->SetTempo(30.0 + 270.0 * unit(rng));
      for (int k = 0; k < 2000; ++k, ++n) {
        auto [l, r] = input[n % input.size()];
        effect->Process(l, r);
        ASSERT_TRUE(std::isfinite(l) && std::isfinite(r)) << "rate " << rate << " setting " << setting;
        ASSERT_LE(std::fabs(l), kBound) << "rate " << rate << " setting " << setting;
        ASSERT_LE(std::fabs(r), kBound) << "rate " << rate << " setting " << setting;
      }
    }
  }
}

// A rate outside the supported range is held to its nearer end: the effect sounds exactly as
// prepared there, never sizes its memory from the wild number and never turns unstable.
TEST_P(BuiltEffectTest, RatesOutsideTheSupportedRangeActAsItsNearerEnd) {
  const EffectCase& c = GetParam();
  struct Case {
    double rate;
    double heldTo;
  };
  for (const Case k : {Case{4410000.0, 384000.0}, Case{1e300, 384000.0}, Case{HUGE_VAL, 384000.0},
                       Case{56.0, 8000.0}, Case{1e-300, 8000.0}}) {
    auto wild = c.make();
    auto edge = c.make();
    wild->Prepare(k.rate);
    edge->Prepare(k.heldTo);
    for (auto* e : {wild.get(), edge.get()}) {
      for (int j = 0; j < kEffectParamCount; ++j) e->SetParameter(j, c.audible[static_cast<std::size_t>(j)]);
      e->Reset();
    }
    const auto input = MakeInput(k.heldTo, 4000, 5);
    const auto a = Render(*wild, input);
    const auto b = Render(*edge, input);
    ASSERT_EQ(a, b) << "rate " << k.rate;
  }
}

// A reset forgets the lines instead of clearing them; what follows must sound exactly like a
// fresh instance, whose lines are zero. The reverb keeps its sweeps running through a reset and
// has its own test of this (Reverb_test.cpp).
class ResetEffectTest : public ::testing::TestWithParam<EffectCase> {};

std::vector<EffectCase> EffectsWithForgottenLines() {
  std::vector<EffectCase> cases;
  for (const EffectCase& c : BuiltEffects()) {
    if (c.type != dsp::EffectType::Reverb) cases.push_back(c);
  }
  return cases;
}

TEST_P(ResetEffectTest, ResetSoundsLikeAFreshInstance) {
  const EffectCase& c = GetParam();
  constexpr double kRate = 48000.0;
  const auto fill = MakeInput(kRate, 3 * 48000, 5);  // longer than every line at this rate
  const auto after = MakeInput(kRate, 12000, 6);
  const auto setUp = [&](EffectBase& e) {
    e.Prepare(kRate);
    for (int j = 0; j < kEffectParamCount; ++j) e.SetParameter(j, c.audible[static_cast<std::size_t>(j)]);
    e.Reset();
  };
  auto used = c.make();
  setUp(*used);
  Render(*used, fill);
  used->Reset();
  auto fresh = c.make();
  setUp(*fresh);
  EXPECT_EQ(Render(*used, after), Render(*fresh, after));
}

INSTANTIATE_TEST_SUITE_P(Effects, BuiltEffectTest, ::testing::ValuesIn(BuiltEffects()), CaseName);
INSTANTIATE_TEST_SUITE_P(Effects, ResetEffectTest, ::testing::ValuesIn(EffectsWithForgottenLines()),
                         CaseName);

// Every type a slot can be given is made by the factory and is in the shared table, so a new
// effect cannot skip the shared tests; Off and the reserved types make nothing.
TEST(BuiltEffects, TableCoversEveryEffectTheFactoryMakes) {
  const std::array<double, kEffectParamCount> values{};
  for (int t : {0, 13, 14, 15})
    EXPECT_EQ(dsp::MakeEffect(static_cast<dsp::EffectType>(t), 48000.0, 120.0, values), nullptr);
  for (int t = 1; t < dsp::kEffectTypeCount; ++t) {
    const auto type = static_cast<dsp::EffectType>(t);
    const auto made = dsp::MakeEffect(type, 48000.0, 120.0, values);
    EffectBase* instance = made.get();
    ASSERT_NE(instance, nullptr) << "type " << t;
    const auto& cases = BuiltEffects();
    const auto found =
        std::find_if(cases.begin(), cases.end(), [&](const EffectCase& c) { return c.type == type; });
    ASSERT_NE(found, cases.end()) << "type " << t << " is built but missing from EffectCases.h";
    const auto listed = found->make();
    const EffectBase& fresh = *listed;
    const EffectBase& inSlot = *instance;
    EXPECT_EQ(typeid(fresh), typeid(inSlot)) << "type " << t;
  }
}

}  // namespace
}  // namespace mv7::test
