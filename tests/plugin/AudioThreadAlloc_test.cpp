// The audio thread never allocates: this binary counts the allocations of the calls the audio
// thread makes (MIDI input and block rendering), while the user-interface side changes parameters between
// blocks: tone and patch values, effect types (delay, reverb, arpeggiator), oversampling,
// polyphony, key mode; and while the host's automation changes a slot's type inside a process
// call (the hand-over's worker makes the instance on its own thread meanwhile).
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "Morva7Fixture.h"
#include "dsp/effects/EQ3Band.h"
#include "plugin/framework/AudioThreadScope.h"
#include "tests/common/AllocationCounter.h"

namespace {

using mv7::test::MakeMorvaHarness;
namespace params = mv7::params;

constexpr int kBlock = 64;

TEST(AudioThread, RenderingAndMidiNeverAllocateWhileTheUiChangesParameters) {
  auto h = MakeMorvaHarness();
  h.Reset(48000.0, kBlock);
  h.RenderBlocks(2);

  iplug::IPlugProcessor& audio = h.Processor();
  std::array<double, kBlock> left{}, right{};
  double* outputs[2] = {left.data(), right.data()};

  struct UiChange {
    int index;
    double normalized;
  };
  const UiChange changes[] = {
      {params::VCFCutoff, 0.3},
      {params::SlotTypeIndex(0), 4.0 / 15.0},   // Delay
      {params::SlotTypeIndex(1), 10.0 / 15.0},  // Reverb
      {params::GlobalOversampling, 0.5},        // 2x
      {params::KeyMode, 1.0},                   // Dual
      {params::SlotTypeIndex(2), 12.0 / 15.0},  // Arpeggiator
      {params::GlobalPolyphony, 1.0},
      {params::GlobalOversampling, 1.0},  // 4x
      {params::SlotTypeIndex(2), 0.0},
      {params::VCFCutoff, 0.8},
  };

  long allocations = 0;
  int note = 48;
  for (const UiChange& change : changes) {
    h.SetParamFromUI(change.index, change.normalized);  // the UI thread, between blocks
    h.Tick();
    for (int block = 0; block < 40; ++block) {
      audio.SetChannelsConnected(iplug::kOutput, 0, 2, true);
      audio.AttachChannelBuffers(iplug::kOutput, 0, 2, outputs);
      mv7::test::CountAllocations counting;
      if (block % 8 == 0) audio.HandleMidiMsg(MidiMsg::NoteOn(0, note, 100));
      if (block % 8 == 4) audio.HandleMidiMsg(MidiMsg::NoteOff(0, note++, 0));
      audio.RunRenderBlock(kBlock);
      allocations += counting.Count();
    }
  }
  EXPECT_EQ(allocations, 0);
  EXPECT_TRUE(std::isfinite(left[0]) && std::isfinite(right[0]));
}

// Slot 1 holds a delay at mix 0 (the dry signal) under a held note; the host's automation then
// changes its type, inside a process call, to an EQ with every band at -36 dB (the same values),
// which takes the note down by some 19 dB.
struct AutomationRun {
  std::vector<double> out;  // from the block of the change on
  double dryLevel = 0.0;    // RMS before the change
  double steadyStep = 0.0;  // largest sample-to-sample step before the change
  long allocations = 0;     // on the audio thread, from the change on
  bool eqInstalled = false;
};

AutomationRun RunTypeAutomation(bool offline) {
  AutomationRun run;
  auto h = MakeMorvaHarness();
  auto& plugin = h.Plugin<mv7::plugin::Morva7>();
  h.Processor().SetRenderingOffline(offline);
  mv7::test::SetParamReal(h, params::SlotTypeIndex(0), 4.0);  // Delay
  for (int p = 0; p < 8; ++p) mv7::test::SetParamReal(h, params::SlotValueIndex(0, p), 0.0);
  h.Api().OnParamsReset(ParamChangeSource::Reset);
  h.Reset(48000.0, kBlock);
  h.PushMidi(MidiMsg::NoteOn(0, 57, 100));
  h.RenderBlocks(60);
  const std::vector<double>& before = h.Output(0);
  run.dryLevel = mv7::test::Rms(before, before.size() - 960);
  for (std::size_t n = before.size() - 960; n < before.size(); ++n)
    run.steadyStep = std::max(run.steadyStep, std::fabs(before[n] - before[n - 1]));
  const double last = before.back();
  h.ClearOutput();

  for (int block = 0; block < 60; ++block) {
    {
      mv7::test::CountAllocations counting;
      {
        iplug::ProcessCallScope call;
        if (block == 0) {
          iplug::IParam& type = *h.Api().ParamAt(params::SlotTypeIndex(0));
          type.Set(7.0);  // EQ
          h.Api().OnParamChange(params::SlotTypeIndex(0), ParamChangeSource::Host);
        }
        h.RenderBlocks(1);
      }
      run.allocations += counting.Count();
    }
    // A worker that keeps pace with the blocks, as it does in real time (bench/effects measures
    // how long it takes).
    if (block == 0) plugin.HandOver().WaitUntilServed();
  }
  run.out = h.Output(0);
  run.out.insert(run.out.begin(), last);
  run.eqInstalled = dynamic_cast<mv7::dsp::EQ3Band*>(plugin.Rack().Slot(0)->Active()) != nullptr;
  return run;
}

double LargestStep(const std::vector<double>& x) {
  double largest = 0.0;
  for (std::size_t n = 1; n < x.size(); ++n) largest = std::max(largest, std::fabs(x[n] - x[n - 1]));
  return largest;
}

TEST(AudioThread, TypeChangeByAutomationIsMadeByTheWorkerAndSoundsWithin50Ms) {
  const AutomationRun run = RunTypeAutomation(false);
  ASSERT_GT(run.dryLevel, 0.01);
  EXPECT_EQ(run.allocations, 0);
  EXPECT_TRUE(run.eqInstalled);
  // 50 ms = 2400 samples: the EQ's cuts (some 19 dB on this note) are heard from there on.
  EXPECT_LT(mv7::test::Rms(run.out, 2400, 3360), 0.2 * run.dryLevel);
  // The old effect faded out and the new one in: no step beyond the note's own (and the fades').
  EXPECT_LT(LargestStep(run.out), 1.2 * run.steadyStep + 2.0 * run.dryLevel / 240.0);
}

TEST(AudioThread, OfflineTypeChangeSoundsAtOnceAndRendersTheSameEveryTime) {
  const AutomationRun first = RunTypeAutomation(true);
  const AutomationRun second = RunTypeAutomation(true);
  EXPECT_TRUE(first.eqInstalled);
  // 5 ms out and 5 ms in: from 480 samples on only the EQ sounds.
  EXPECT_LT(mv7::test::Rms(first.out, 480, 1440), 0.2 * first.dryLevel);
  EXPECT_EQ(first.out, second.out);
}

}  // namespace

namespace {

TEST(AudioThread, LearnedControllersNeverAllocate) {
  auto h = MakeMorvaHarness();
  h.Reset(48000.0, kBlock);
  auto& m = h.Plugin<mv7::plugin::Morva7>();
  const int mapped[] = {params::VCFCutoff, params::VCFResonance, params::MasterVolume,
                        params::SlotValueIndex(0, 2)};
  for (const int i : mapped) m.AssignCc(i, 10);
  m.AssignCc(params::Env1Attack, 1);

  iplug::IPlugProcessor& audio = h.Processor();
  std::array<double, kBlock> left{}, right{};
  double* outputs[2] = {left.data(), right.data()};
  long allocations = 0;
  for (int round = 0; round < 8; ++round) {
    m.SetKnobMode(round % 3);
    m.SetMidiLearnActive(round == 6);
    m.SetMidiLearnTarget(round == 6 ? 40 : -1);
    for (int block = 0; block < 16; ++block) {
      audio.SetChannelsConnected(iplug::kOutput, 0, 2, true);
      audio.AttachChannelBuffers(iplug::kOutput, 0, 2, outputs);
      mv7::test::CountAllocations counting;
      audio.HandleMidiMsg(MidiMsg::ControlChange(0, 10, (block * 37) % 128));
      audio.HandleMidiMsg(MidiMsg::ControlChange(0, 1, (block * 11) % 128));
      audio.RunRenderBlock(kBlock);
      allocations += counting.Count();
    }
    h.Tick();  // the UI side forwards echoes and assigns captures between blocks
  }
  EXPECT_EQ(allocations, 0);
  EXPECT_EQ(m.CcCacheEntry(40), 1);  // the learning round reached the map: its last capture
}

}  // namespace
