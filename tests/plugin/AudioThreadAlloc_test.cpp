// The audio thread never allocates: this binary replaces the global operator new with one that
// counts while armed, and arms it only around the calls the audio thread makes (MIDI input and
// block rendering), while the user-interface side changes parameters between blocks: tone and
// patch values, effect types (delay, reverb, arpeggiator), oversampling, polyphony, key mode.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstdlib>
#include <new>

#include "Morva7Fixture.h"

namespace {

std::atomic<bool> gArmed{false};
std::atomic<long> gAllocations{0};

void* CountedAllocate(std::size_t size, std::size_t alignment) {
  if (gArmed.load(std::memory_order_relaxed)) gAllocations.fetch_add(1, std::memory_order_relaxed);
  if (size == 0) size = 1;
  void* p = alignment > alignof(std::max_align_t)
                ? std::aligned_alloc(alignment, (size + alignment - 1) / alignment * alignment)
                : std::malloc(size);
  if (p == nullptr) throw std::bad_alloc();
  return p;
}

}  // namespace

void* operator new(std::size_t size) { return CountedAllocate(size, 0); }
void* operator new[](std::size_t size) { return CountedAllocate(size, 0); }
void* operator new(std::size_t size, std::align_val_t a) {
  return CountedAllocate(size, static_cast<std::size_t>(a));
}
void* operator new[](std::size_t size, std::align_val_t a) {
  return CountedAllocate(size, static_cast<std::size_t>(a));
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }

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
      gAllocations = 0;
      gArmed = true;
      if (block % 8 == 0) audio.HandleMidiMsg(MidiMsg::NoteOn(0, note, 100));
      if (block % 8 == 4) audio.HandleMidiMsg(MidiMsg::NoteOff(0, note++, 0));
      audio.RunRenderBlock(kBlock);
      gArmed = false;
      allocations += gAllocations;
    }
  }
  EXPECT_EQ(allocations, 0);
  EXPECT_TRUE(std::isfinite(left[0]) && std::isfinite(right[0]));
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
      gAllocations = 0;
      gArmed = true;
      audio.HandleMidiMsg(MidiMsg::ControlChange(0, 10, (block * 37) % 128));
      audio.HandleMidiMsg(MidiMsg::ControlChange(0, 1, (block * 11) % 128));
      audio.RunRenderBlock(kBlock);
      gArmed = false;
      allocations += gAllocations;
    }
    h.Tick();  // the UI side forwards echoes and assigns captures between blocks
  }
  EXPECT_EQ(allocations, 0);
  EXPECT_EQ(m.CcCacheEntry(40), 1);  // the learning round reached the map: its last capture
}

}  // namespace
