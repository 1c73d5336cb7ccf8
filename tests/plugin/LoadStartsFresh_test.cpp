// A load in the middle of playing: what the previous patch left sounding stops in the load's
// mute gap, and the loaded patch then plays its first note as it does on a new plug-in (the
// voices, their drift and glide, the random LFO and the noise all start over). A tone load
// stops only the part it loads.
#include <algorithm>
#include <cmath>
#include <string>

#include "presets/PatchDocument.h"
#include "presets/PresetTestSupport.h"

namespace mv7::test {
namespace {

using plugin::Morva7;
using namespace params;

constexpr int kBlock = 64;
constexpr int kGapBlocks = 1920 / kBlock + 1;  // a patch load's 0.04 s gap at 48 kHz, and a block
constexpr int kOldNote = 54, kKeyNote = 60;
constexpr int kProbeBlocks = 375;  // 0.5 s

void SetReal(PluginHarness& h, int index, double real) {
  h.SetParamFromUI(index, h.Api().ParamAt(index)->NormalizeValue(real));
}

// The patches, written from a plug-in's current values:
// "Pad": slow attack, the longest release, the filter moved by the random LFO, the noise mixed in;
// "Glide": a solo voice gliding for 1 s, its pitch wobbled by the random LFO;
// "Dual": "Pad" on both parts, the key mode Dual;
// "Short": the shortest releases.
void WritePatches() {
  const auto write = [](const char* name, auto&& set) {
    PluginHarness h = MakeMorvaHarness();
    OpenAndRun(h);
    set(h);
    WriteText(presets::GetPresetRoot() / name, presets::BuildPatchDocument(h.Api()).dump());
  };
  const auto pad = [](PluginHarness& h, int offset) {
    h.SetParamFromUI(offset + Env2Attack, 0.4);
    h.SetParamFromUI(offset + Env2Sustain, 1.0);
    h.SetParamFromUI(offset + Env2Release, 1.0);
    h.SetParamFromUI(offset + Env1Release, 1.0);
    SetReal(h, offset + LFO1Wave, 4.0);  // random
    h.SetParamFromUI(offset + VCFLFOAmount, 0.6);
    h.SetParamFromUI(offset + VCO2Wave, 1.0);  // the last wave: noise
    h.SetParamFromUI(offset + VCOMix, 0.3);
  };
  write("Pad.mvp", [&](PluginHarness& h) { pad(h, 0); });
  write("Dual.mvp", [&](PluginHarness& h) {
    pad(h, 0);
    pad(h, kToneParamCount);
    SetReal(h, KeyMode, 3.0);  // Dual
  });
  write("Glide.mvp", [](PluginHarness& h) {
    SetReal(h, AssignMode, 0.0);  // Solo
    h.SetParamFromUI(PortamentoTime, 1.0);
    SetReal(h, LFO1Wave, 4.0);
    h.SetParamFromUI(VCOModLFOAmount, 0.3);
    h.SetParamFromUI(Env2Release, 0.8);
  });
  write("Short.mvp", [](PluginHarness& h) {
    h.SetParamFromUI(Env1Release, 0.0);
    h.SetParamFromUI(Env2Release, 0.0);
  });
}

void Load(PluginHarness& h, const std::string& path) {
  EXPECT_EQ(Action(h, nlohmann::json{{"operation", "loadPatch"}, {"path", path}})["status"], "ok") << path;
  h.RenderBlocks(kGapBlocks);
}

// `patch` loaded, the old key held down on it for 1 s.
void HoldOldNote(PluginHarness& h, const std::string& patch) {
  Load(h, patch);
  h.PushMidi(MidiMsg::NoteOn(0, kOldNote, 110));
  h.RenderBlocks(750);
}

// The key note's first 0.5 s, its key pressed right after `next` was loaded: on a new plug-in
// when `previous` is empty, otherwise with `previous`'s note held for 1 s before the load.
std::vector<double> KeyNote(const std::string& previous, const std::string& next) {
  PluginHarness h = MakeMorvaHarness();
  OpenAndRun(h);
  if (!previous.empty()) HoldOldNote(h, previous);
  Load(h, next);
  if (!previous.empty()) h.PushMidi(MidiMsg::NoteOff(0, kOldNote));
  h.ClearOutput();
  h.PushMidi(MidiMsg::NoteOn(0, kKeyNote, 100));
  h.RenderBlocks(kProbeBlocks);
  return h.Output(0);
}

double Peak(const std::vector<double>& x) {
  double p = 0.0;
  for (double v : x) p = std::max(p, std::fabs(v));
  return p;
}

TEST(LoadStartsFresh, APatchLoadedAfterAnotherPlaysItsKeyNoteAsOnANewPlugIn) {
  WritePatches();
  const struct {
    const char* previous;
    const char* next;
  } cases[] = {
      {"Pad.mvp", "Pad.mvp"},     // the held note would go on under the loaded long release
      {"Pad.mvp", "Glide.mvp"},   // the solo voice would glide from the previous note
      {"Glide.mvp", "Pad.mvp"},   // the random LFO and the noise would go on where they were
      {"Dual.mvp", "Short.mvp"},  // both parts
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.previous) + " then " + c.next);
    const std::vector<double> fresh = KeyNote("", c.next);
    const std::vector<double> after = KeyNote(c.previous, c.next);
    ASSERT_EQ(fresh.size(), after.size());
    const double peak = Peak(fresh);
    ASSERT_GT(peak, 1e-2);
    double worst = 0.0;
    for (std::size_t i = 0; i < fresh.size(); ++i) worst = std::max(worst, std::fabs(fresh[i] - after[i]));
    // Nothing of the previous patch but the output's DC blockers, which are never stepped: their
    // tail has decayed to about -66 dB against the note when the gap ends (a ringing voice is
    // -20 dB or louder).
    EXPECT_LT(worst, peak * 1e-3) << "largest difference " << worst << " against a peak of " << peak;
  }
}

TEST(LoadStartsFresh, NothingOfAHeldLongReleaseNoteIsHeardAfterTheGap) {
  WritePatches();
  for (const char* previous : {"Pad.mvp", "Dual.mvp"}) {
    SCOPED_TRACE(previous);
    PluginHarness h = MakeMorvaHarness();
    OpenAndRun(h);
    HoldOldNote(h, previous);
    ASSERT_GT(Rms(h.Output(0), h.Output(0).size() - 4800), 1e-2) << "the held note sounds";
    Load(h, "Short.mvp");
    Morva7& m = h.Plugin<Morva7>();
    EXPECT_EQ(m.Upper().ActiveVoiceCount(), 0);
    EXPECT_EQ(m.Lower().ActiveVoiceCount(), 0);
    h.ClearOutput();
    h.RenderBlocks(kProbeBlocks);  // the old key still held
    const double left = Peak(h.Output(0));
    const double keyNote = Peak(KeyNote("", "Short.mvp"));
    EXPECT_LT(20.0 * std::log10(std::max(left, 1e-12) / keyNote), -60.0);  // the DC blockers' tail
  }
}

// Loading a tone into one part of a Dual patch stops that part's held note only.
TEST(LoadStartsFresh, AToneLoadStopsOnlyThePartItLoads) {
  WritePatches();
  for (const char* slot : {"upper", "lower"}) {
    SCOPED_TRACE(slot);
    PluginHarness h = MakeMorvaHarness();
    OpenAndRun(h);
    HoldOldNote(h, "Dual.mvp");
    Morva7& m = h.Plugin<Morva7>();
    const int lowerBefore = m.Lower().ActiveVoiceCount();
    const int upperBefore = m.Upper().ActiveVoiceCount();
    ASSERT_GT(lowerBefore, 0);
    ASSERT_GT(upperBefore, 0);
    const bool lower = std::string(slot) == "lower";
    EXPECT_EQ(
        Action(h, nlohmann::json{{"operation", "loadTone"}, {"path", "Short.mvp"}, {"slot", slot}})["status"],
        "ok");
    h.RenderBlocks(kGapBlocks);
    EXPECT_EQ(m.Upper().ActiveVoiceCount(), lower ? upperBefore : 0);
    EXPECT_EQ(m.Lower().ActiveVoiceCount(), lower ? 0 : lowerBefore);
    EXPECT_EQ((lower ? m.Upper() : m.Lower()).CountHeldNotes(), 1) << "the other part still holds its key";
  }
}

}  // namespace
}  // namespace mv7::test
