// Notes around a patch load while blocks render: what sounded before the load is released and
// its effects cleared inside the load's mute gap, and a note played at any moment after the
// load was asked for sounds with the loaded patch as it does without a load.
#include <cmath>
#include <string>

#include "dsp/effects/EffectBase.h"
#include "presets/PatchDocument.h"
#include "presets/PresetTestSupport.h"

namespace mv7::test {
namespace {

using nlohmann::json;
using plugin::Morva7;
using namespace params;

constexpr int kBlock = 64;
constexpr int kGap = 1920;  // 0.04 s at 48 kHz: fade-out to 480, silence to 1440, fade-in to 1920
constexpr int kOldNote = 54, kNewNote = 60;
constexpr double kRate = 48000.0;

double NoteHz(int note) { return 440.0 * std::pow(2.0, (note - 69) / 12.0); }
double Db(double a, double b) { return 20.0 * std::log10(a / b); }

void SetSlotType(PluginHarness& h, int slot, dsp::EffectType t) {
  const int type = SlotTypeIndex(slot);
  h.SetParamFromUI(type, h.Api().ParamAt(type)->NormalizeValue(static_cast<double>(t)));
  h.Plugin<Morva7>().HandOver().WaitUntilServed();
}

// The loaded patch: the current values with the shortest releases, so a note ends at once, and
// in slot 1 a delay of 125 ms, half wet, one repeat.
void WriteLoadedPatch() {
  PluginHarness h = MakeMorvaHarness();
  OpenAndRun(h);
  h.SetParamFromUI(Env1Release, 0.0);
  h.SetParamFromUI(Env2Release, 0.0);
  SetSlotType(h, 0, dsp::EffectType::Delay);
  h.SetParamFromUI(SlotValueIndex(0, 0), 1.0);                                 // free time
  h.SetParamFromUI(SlotValueIndex(0, 2), std::log(125.0) / std::log(2000.0));  // 1..2000 ms
  h.SetParamFromUI(SlotValueIndex(0, 4), 0.0);                                 // no feedback
  h.SetParamFromUI(SlotValueIndex(0, 7), 0.5);                                 // mix
  WriteText(presets::GetPresetRoot() / "Echo.mvp", presets::BuildPatchDocument(h.Api()).dump());
}

void Load(PluginHarness& h) {
  EXPECT_EQ(Action(h, R"({"operation":"loadPatch","path":"Echo.mvp"})")["status"], "ok");
}

// Renders `frames` frames from now; `events` land at their frame counted from now.
void Play(PluginHarness& h, int frames, const std::vector<std::pair<int, MidiMsg>>& events) {
  for (int at = 0; at < frames; at += kBlock) {
    for (auto [frame, msg] : events) {
      if (frame < at || frame >= at + kBlock) continue;
      msg.offset = frame - at;
      h.PushMidi(msg);
    }
    h.RenderBlocks(1);
  }
}

// The loaded patch already in place and its gap over: no load to come.
void LoadedLongAgo(PluginHarness& h) {
  OpenAndRun(h);
  Load(h);
  h.RenderBlocks(60);
  h.ClearOutput();
}

// Another patch sounding: a darker tone, a long all-wet reverb, a held note.
void PlayingBeforeTheLoad(PluginHarness& h) {
  OpenAndRun(h);
  SetSlotType(h, 0, dsp::EffectType::Reverb);
  h.SetParamFromUI(SlotValueIndex(0, 2), 1.0);  // the longest decay
  h.SetParamFromUI(SlotValueIndex(0, 7), 1.0);  // all wet
  h.PushMidi(MidiMsg::NoteOn(0, kOldNote, 127));
  h.RenderBlocks(150);
  h.ClearOutput();
}

TEST(NotesAfterLoad, ANoteAtAnyMomentOfTheGapSoundsWithTheLoadedPatchAndTheOldOneIsGone) {
  WriteLoadedPatch();
  const struct {
    const char* when;
    int frame;  // of the note-on, counted from the load's request
  } cases[] = {
      {"with the request", 0},  {"in the block of the request", 5}, {"in the fade-out", 300},
      {"in the silence", 1000}, {"in the fade-in", 1600},           {"after the gap", 2400},
  };
  constexpr int kLength = 28800;                       // 0.6 s
  constexpr std::size_t kFrom = 14400, kTo = kLength;  // measured from 0.3 s on
  for (const auto& c : cases) {
    SCOPED_TRACE(c.when);
    const std::vector<std::pair<int, MidiMsg>> note = {{c.frame, MidiMsg::NoteOn(0, kNewNote, 100)}};

    PluginHarness ref = MakeMorvaHarness();
    LoadedLongAgo(ref);
    Play(ref, kLength, note);

    PluginHarness h = MakeMorvaHarness();
    PlayingBeforeTheLoad(h);
    Load(h);
    Play(h, kLength, note);

    Morva7& m = h.Plugin<Morva7>();
    EXPECT_EQ(m.Upper().CountHeldNotes(), 1) << "only the new note is held";
    EXPECT_FALSE(m.LoadSilencePending());
    const double want = Rms(ref.Output(0), kFrom, kTo);
    ASSERT_GT(want, 1e-3);
    EXPECT_NEAR(Db(Rms(h.Output(0), kFrom, kTo), want), 0.0, 0.5);
    EXPECT_NEAR(Db(Rms(h.Output(1), kFrom, kTo), Rms(ref.Output(1), kFrom, kTo)), 0.0, 0.5);
    // Nothing of the old note or its reverb is left: it was released in the gap, and the
    // loaded patch's release is the shortest.
    const double oldHere = ToneMagnitude(h.Output(0), kFrom, kTo, NoteHz(kOldNote), kRate);
    const double newHere = ToneMagnitude(h.Output(0), kFrom, kTo, NoteHz(kNewNote), kRate);
    EXPECT_LT(oldHere, newHere * 1e-4);
  }
}

// A short note that starts and ends inside the gap: its echo, due after the gap, is kept.
TEST(NotesAfterLoad, AnEchoOfANotePlayedInTheGapSurvivesTheLoadsReset) {
  WriteLoadedPatch();
  const std::vector<std::pair<int, MidiMsg>> blip = {{200, MidiMsg::NoteOn(0, kNewNote, 127)},
                                                     {1300, MidiMsg::NoteOff(0, kNewNote)}};
  PluginHarness ref = MakeMorvaHarness();
  LoadedLongAgo(ref);
  Play(ref, 19200, blip);
  PluginHarness h = MakeMorvaHarness();
  PlayingBeforeTheLoad(h);
  Load(h);
  Play(h, 19200, blip);
  // The first echo arrives 125 ms after the note: well after the gap and the note's release.
  const std::size_t from = 6000, to = 9600;
  const double want = Rms(ref.Output(0), from, to);
  ASSERT_GT(want, 1e-3);
  EXPECT_GT(Db(Rms(h.Output(0), from, to), want), -3.0);
}

// An all-notes-off that arrives while a note waits for the load's resets ends that note too.
TEST(NotesAfterLoad, AnAllNotesOffAlsoEndsANoteWaitingForTheLoad) {
  WriteLoadedPatch();
  PluginHarness h = MakeMorvaHarness();
  PlayingBeforeTheLoad(h);
  Load(h);
  Play(h, 3840, {{100, MidiMsg::NoteOn(0, kNewNote, 100)}, {200, MidiMsg::ControlChange(0, 123, 0)}});
  EXPECT_EQ(h.Plugin<Morva7>().Upper().CountHeldNotes(), 0);
  // The same controller with nothing waiting leaves later notes alone.
  Play(h, 640, {{0, MidiMsg::ControlChange(0, 123, 0)}, {10, MidiMsg::NoteOn(0, kNewNote, 100)}});
  EXPECT_EQ(h.Plugin<Morva7>().Upper().CountHeldNotes(), 1);
}

}  // namespace
}  // namespace mv7::test
