// The pitch centre of the key note worked out from a patch's values: the mean offset of the heard
// oscillators of the reached parts, through ranges, fine tune, mix, noise, key follow, key modes
// and the master tune; no figure (and the reason) where the pitch moves at rest, and whether an
// envelope moves it. The generator's documents carry the tune that cancels it: every static
// factory patch is centred.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "params/ParamId.h"
#include "params/ParamSpec.h"
#include "tools/factory-check/Phrases.h"
#include "tools/factory-presets/FactoryCalibration.h"
#include "tools/factory-presets/FactoryRecipes.h"
#include "tools/factory-presets/PitchCentre.h"

namespace mv7::factory {
namespace {

nlohmann::json Untuned(Settings settings) {
  Recipe r;
  r.path = "Test/Patch.mvp";
  r.version = "1.0.0";
  r.settings = std::move(settings);
  r.check.path = r.path;
  r.check.phrase = "oneNote";
  nlohmann::json doc = BuildFactoryDocument(r);
  doc["patch"]["params"]["patch.tune"] = 0.5;  // 0 cents: the generator's own tune taken back
  return doc;
}

TEST(PitchCentre, TheMeanOffsetOfTheHeardOscillatorsOfTheReachedParts) {
  const Settings pair = {T("vco1.range", "8'"), T("vco2.range", "8'"), V("vco.mix", 0.5),
                         V("vco2.fineTune", 20.0)};
  const auto with = [&](Settings more) {
    Settings s = pair;
    s.insert(s.end(), more.begin(), more.end());
    return s;
  };
  struct Case {
    const char* what;
    Settings settings;
    int key;
    double cents;
  } cases[] = {
      {"a pair 20 cents apart", pair, 60, 10.0},
      {"a 4' VCO-2 20 cents up", with({T("vco2.range", "4'")}), 48, 10.0},
      {"VCO-1 alone in the mixer", with({V("vco.mix", 0.0)}), 60, 0.0},
      {"VCO-2 alone in the mixer", with({V("vco.mix", 1.0)}), 60, 20.0},
      {"VCO-2 as noise", with({T("vco2.wave", "Noise")}), 60, 0.0},
      {"VCO-2 in its LOW range", with({T("vco2.range", "LOW")}), 60, 0.0},
      {"VCO-2 following the keys at 0.9, two above middle C",
       with({T("keyFollow.vcoTarget", "VCO-2"), V("keyFollow.vco", 0.9)}), 62, 0.0},
      {"Dual: a lower VCO-2 12 cents down, the upper pair in tune",
       {T("patch.keyMode", "Dual"), V("vco.mix", 0.5), V("vco2.fineTune", 0.0),
        V("lower.vco2.fineTune", -12.0)},
       60,
       -3.0},
      {"Split-1: the lower side's pair below the split",
       {T("patch.keyMode", "Split-1"), V("patch.splitPoint", 60), V("vco.mix", 0.5), V("vco2.fineTune", 0.0),
        V("lower.vco2.fineTune", -12.0)},
       48,
       -6.0},
      {"Split-1: the upper side's pair above it",
       {T("patch.keyMode", "Split-1"), V("patch.splitPoint", 60), V("vco.mix", 0.5), V("vco2.fineTune", 0.0),
        V("lower.vco2.fineTune", -12.0)},
       72,
       0.0},
      {"vibrato routed to neither oscillator",
       with({V("vcoMod.lfoAmount", 0.5), T("vco1.modMode", "Off"), T("vco2.modMode", "Off")}), 60, 10.0},
  };
  for (const Case& c : cases) {
    const PitchCentre p = StaticPitchCentre(Untuned(c.settings), c.key);
    ASSERT_TRUE(p.cents.has_value()) << c.what << ": " << p.why;
    // The key-follow case: VCO-2 at 1.8 semitones up, 20 cents under its note, and its fine 20 up.
    EXPECT_NEAR(*p.cents, c.cents, 0.05) << c.what;
  }
  // How many distinct pitches sound: copies of one pitch count once.
  EXPECT_EQ(StaticPitchCentre(Untuned(pair), 60).pitches, 2);
  EXPECT_EQ(StaticPitchCentre(Untuned(with({V("vco.mix", 0.0)})), 60).pitches, 1);
  EXPECT_EQ(StaticPitchCentre(Untuned(with({V("vco2.fineTune", 0.0)})), 60).pitches, 1);
  EXPECT_EQ(StaticPitchCentre(Untuned(cases[7].settings), 60).pitches, 2) << cases[7].what;
  // The tune that cancels it, on the parameter's steps, from whatever tune the document has.
  nlohmann::json doc = Untuned(pair);
  EXPECT_EQ(CentringTune(doc, 60), -10.0);
  doc["patch"]["params"]["patch.tune"] = 0.55;  // +10 cents moves both oscillators
  EXPECT_NEAR(*StaticPitchCentre(doc, 60).cents, 20.0, 0.05);
  EXPECT_EQ(CentringTune(doc, 60), -10.0);
}

TEST(PitchCentre, NoFigureWhereThePitchMovesAtRest) {
  const Settings pair = {V("vco.mix", 0.5), V("vco2.fineTune", 20.0)};
  struct Case {
    const char* what;
    Setting setting;
    const char* why;
  } cases[] = {
      {"vibrato", V("vcoMod.lfoAmount", 0.3), "pitch modulation"},
      {"ENV-1 on the pitch", V("vcoMod.env1Amount", 2.0), "pitch modulation"},
      {"sync", T("sync.mode", "1->2"), "sync"},
      {"cross-modulation", V("xmod.manual", 0.3), "cross-modulation"},
      {"VCO-2 in its HI range", T("vco2.range", "HI"), "VCO-2 in its HI range"},
      {"a pitch chorus", T("fx2", "Pitch Chorus"), "pitch chorus"},
  };
  for (const Case& c : cases) {
    Settings s = pair;
    s.push_back(c.setting);
    const PitchCentre p = StaticPitchCentre(Untuned(s), 60);
    EXPECT_FALSE(p.cents.has_value()) << c.what;
    EXPECT_EQ(p.why, c.why) << c.what;
    // Only an envelope on the pitch makes its settle time read.
    EXPECT_EQ(p.pitchEnvelope, c.setting.key == "vcoMod.env1Amount") << c.what;
    EXPECT_FALSE(CentringTune(Untuned(s), 60).has_value()) << c.what;
  }
  Settings unrouted = pair;
  unrouted.insert(unrouted.end(),
                  {V("vcoMod.env1Amount", 2.0), T("vco1.modMode", "Off"), T("vco2.modMode", "Off")});
  EXPECT_FALSE(StaticPitchCentre(Untuned(unrouted), 60).pitchEnvelope);
  EXPECT_EQ(StaticPitchCentre(Untuned({V("vco.mix", 1.0), T("vco2.wave", "Noise")}), 60).why, "no pitch");
}

// The calibration's tune, the pitch heard, stands over the centre worked out from the values
// (the louder of an uneven pair pulls what is heard); a static patch it does not list is centred.
TEST(PitchCentre, EveryStaticFactoryPatchIsCentredByItsTuneOrTheTuneHeard) {
  int computed = 0, heard = 0;
  for (const Recipe& r : FactoryRecipes()) {
    if (!r.check.pitched) continue;
    const factorycheck::Phrase* phrase = factorycheck::FindPhrase(r.check.phrase);
    ASSERT_NE(phrase, nullptr) << r.path;
    const nlohmann::json doc = BuildFactoryDocument(r);
    if (const std::optional<double> tune = CalibratedTune(r.path)) {
      ++heard;
      const double real =
          params::NormalizedToReal(params::MasterTune, doc["patch"]["params"].value("patch.tune", 0.5));
      EXPECT_NEAR(real, *tune, 0.05) << r.path;
      continue;
    }
    const PitchCentre c = StaticPitchCentre(doc, phrase->keyNote);
    if (!c.cents) continue;
    ++computed;
    EXPECT_LE(std::fabs(*c.cents), 0.05) << r.path;
  }
  std::printf("%d pitched patches tuned as heard, %d centred from their values\n", heard, computed);
  EXPECT_GT(heard + computed, 0);
}

}  // namespace
}  // namespace mv7::factory
