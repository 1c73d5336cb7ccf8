// The five-slot rack: empty and reserved slots, slot order, bypass and tempo, ignored indices,
// and type changes that fade instead of cutting. Here every instance is made on the test's thread
// (no hand-over); RackAlloc_test.cpp and HandOver_test.cpp run the rack with its worker.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <memory>
#include <vector>

#include "dsp/effects/Compressor.h"
#include "dsp/effects/Delay.h"
#include "dsp/effects/Distortion.h"
#include "dsp/effects/EQ3Band.h"
#include "dsp/effects/EffectRack.h"

namespace mv7::test {
namespace {

using dsp::EffectRack;
using dsp::EffectType;

constexpr double kRate = 48000.0;

std::unique_ptr<EffectRack> MakeRack() {
  auto rack = std::make_unique<EffectRack>();
  rack->PrepareAll(kRate);
  rack->ResetAll();
  return rack;
}

// Type change as the plug-in makes it: type, reset, then the slot's eight values.
void ChangeType(EffectRack& rack, int slot, EffectType type, const std::array<double, 8>& values) {
  rack.SetSlotType(slot, type, values);
  rack.ResetSlotEffect(slot);
  rack.SetSlotParameters(slot, values);
}

double Tone(int n) {
  return 0.6 * std::sin(2.0 * M_PI * 100.0 * n / kRate) + 0.2 * std::sin(2.0 * M_PI * 1234.0 * n / kRate);
}

// Delay, sync 1/4 (24000 samples at 120 bpm), fully wet.
const std::array<double, 8> kQuarterDelay{0.0, 9.0 / 11.0, 0.0, 0.0, 0.0, 1.0, 0.5, 1.0};
// Distortion: Tape, 0 dB drive, +12 dB out: loud and smooth.
const std::array<double, 8> kLoudTape{1.0, 0.0, 1.0, 1.0, 0.0, 0.0, 0.0, 0.0};
// EQ with every band at -36 dB: nearly silent.
const std::array<double, 8> kDeepCut{0.0, 0.5, 0.0, 0.5, 0.0, 0.5, 0.0, 0.0};

// The first sample at which the rack puts out something audible, optionally after an impulse.
int FirstSound(EffectRack& rack, int frames, bool impulse) {
  for (int n = 0; n < frames; ++n) {
    double l = impulse && n == 0 ? 1.0 : 0.0, r = l;
    rack.Process(l, r);
    if (std::fabs(l) > 1e-6 || std::fabs(r) > 1e-6) return n;
  }
  return -1;
}

// Off and the reserved types 13..15 leave the slot empty: audio passes bit for bit.
TEST(EffectRack, EmptyAndReservedSlotsPassAudioUnchanged) {
  auto rack = MakeRack();
  const EffectType types[] = {EffectType::Off, static_cast<EffectType>(13), static_cast<EffectType>(14),
                              static_cast<EffectType>(15), static_cast<EffectType>(200)};
  for (int s = 0; s < EffectRack::kSlotCount; ++s) ChangeType(*rack, s, types[s], kLoudTape);
  for (int s = 0; s < EffectRack::kSlotCount; ++s) {
    EXPECT_EQ(rack->Slot(s)->Type(), EffectType::Off);
    EXPECT_EQ(rack->Slot(s)->Active(), nullptr);
  }
  for (int n = 0; n < 2000; ++n) {
    const double a = Tone(n), b = -0.5 * Tone(n + 7);
    double l = a, r = b;
    rack->Process(l, r);
    ASSERT_EQ(l, a);
    ASSERT_EQ(r, b);
  }
}

// Slots run 0 to 4 in order; bypassed and empty ones are skipped.
TEST(EffectRack, ProcessesSlotsInOrder) {
  auto rack = MakeRack();
  const std::array<double, 8> eq{0.8, 0.3, 0.2, 0.6, 0.9, 0.2, 0.0, 0.0};
  const std::array<double, 8> clip{0.0, 0.5, 0.5, 1.0, 0.0, 0.0, 0.0, 0.0};
  const std::array<double, 8> comp{0.6, 0.5, 0.2, 0.4, 1.0, 0.0, 0.3, 0.0};
  ChangeType(*rack, 0, EffectType::EQ3Band, eq);
  ChangeType(*rack, 1, EffectType::Delay, kQuarterDelay);
  ChangeType(*rack, 2, EffectType::Distortion, clip);
  ChangeType(*rack, 3, EffectType::Compressor, comp);
  rack->SetSlotBypass(1, true);
  rack->ResetAll();  // lets the type fades settle: compare steady chains

  auto eqRef = std::make_unique<dsp::EQ3Band>();
  auto clipRef = std::make_unique<dsp::Distortion>();
  auto compRef = std::make_unique<dsp::Compressor>();
  eqRef->Prepare(kRate);
  compRef->Prepare(kRate);
  for (int i = 0; i < 8; ++i) {
    eqRef->SetParameter(i, eq[static_cast<std::size_t>(i)]);
    clipRef->SetParameter(i, clip[static_cast<std::size_t>(i)]);
    compRef->SetParameter(i, comp[static_cast<std::size_t>(i)]);
  }
  for (int n = 0; n < 4800; ++n) {
    double l = 2.0 * Tone(n), r = Tone(n + 100);
    double el = l, er = r;
    eqRef->Process(el, er);
    clipRef->Process(el, er);
    compRef->Process(el, er);
    rack->Process(l, r);
    ASSERT_EQ(l, el) << n;
    ASSERT_EQ(r, er) << n;
  }
}

// Bypassing resets the effect: a delay's pending echo is gone when the slot comes back.
TEST(EffectRack, BypassResetsTheEffect) {
  auto rack = MakeRack();
  ChangeType(*rack, 2, EffectType::Delay, kQuarterDelay);
  rack->ResetAll();
  double l = 1.0, r = 1.0;
  rack->Process(l, r);  // the impulse enters the line
  rack->SetSlotBypass(2, true);
  EXPECT_TRUE(rack->SlotBypassed(2));
  rack->SetSlotBypass(2, false);
  EXPECT_EQ(FirstSound(*rack, 30000, false), -1);
}

// Un-bypassing does not reset: whatever the effect holds when it comes back is played. (Bypass
// again while already bypassed does not reset either.)
TEST(EffectRack, UnbypassKeepsTheEffectState) {
  auto rack = MakeRack();
  ChangeType(*rack, 0, EffectType::Delay, kQuarterDelay);
  rack->SetSlotBypass(0, true);
  rack->ResetAll();
  double l = 1.0, r = 1.0;
  rack->Slot(0)->Active()->Process(l, r);  // state reaches the delay while the slot is bypassed
  rack->SetSlotBypass(0, true);
  rack->SetSlotBypass(0, false);
  EXPECT_EQ(FirstSound(*rack, 30000, false), 23999);  // one sample of the line has already passed
}

// The host tempo reaches a bypassed delay, so it is in time the moment it is enabled.
TEST(EffectRack, TempoReachesABypassedDelay) {
  auto rack = MakeRack();
  ChangeType(*rack, 4, EffectType::Delay, kQuarterDelay);
  rack->SetSlotBypass(4, true);
  rack->SetTempo(60.0);
  rack->SetSlotBypass(4, false);
  EXPECT_EQ(FirstSound(*rack, 60000, true), 48000);
}

// Slot indices outside 0..4 and parameter indices outside 0..7 change nothing.
TEST(EffectRack, OutOfRangeIndicesAreIgnored) {
  auto reference = MakeRack();
  auto probed = MakeRack();
  for (auto* rack : {reference.get(), probed.get()}) {
    ChangeType(*rack, 0, EffectType::Distortion, kLoudTape);
    ChangeType(*rack, 4, EffectType::Delay, kQuarterDelay);
    rack->ResetAll();
  }
  const std::array<double, 8> ones{1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0};
  for (int slot : {-1, 5, 1000, -1000}) {
    probed->SetSlotType(slot, EffectType::EQ3Band);
    probed->SetSlotParameters(slot, ones);
    probed->SetSlotParameter(slot, 0, 0.0);
    probed->SetSlotBypass(slot, true);
    probed->ResetSlotEffect(slot);
    EXPECT_FALSE(probed->SlotBypassed(slot));
    EXPECT_EQ(probed->Slot(slot), nullptr);
  }
  for (int index : {-1, 8, 9, 1 << 30}) {
    probed->SetSlotParameter(0, index, 0.0);
    probed->SetSlotParameter(4, index, 0.0);
  }
  for (int n = 0; n < 30000; ++n) {
    double l = Tone(n), r = Tone(n + 3);
    double pl = l, pr = r;
    reference->Process(l, r);
    probed->Process(pl, pr);
    ASSERT_EQ(pl, l) << n;
    ASSERT_EQ(pr, r) << n;
  }
}

// A type change fades the old effect out to the dry signal and the new one in: no step in the
// output, although the two effects differ by some 20 dB.
TEST(EffectRack, TypeChangeFadesWithoutAJump) {
  auto rack = MakeRack();
  ChangeType(*rack, 1, EffectType::Distortion, kLoudTape);
  rack->ResetAll();
  auto tone = [](int n) { return 0.6 * std::sin(2.0 * M_PI * 100.0 * n / kRate); };
  double previous = 0.0;
  double largest = 0.0;
  int n = 0;
  auto run = [&](int frames) {
    for (int k = 0; k < frames; ++k, ++n) {
      double l = tone(n), r = l;
      rack->Process(l, r);
      if (n > 0) largest = std::max(largest, std::fabs(l - previous));
      previous = l;
    }
  };
  run(1320);  // steady distortion, ending near a peak of the tone (about 2.06 out)
  const double steadyStep = largest;
  ChangeType(*rack, 1, EffectType::EQ3Band, kDeepCut);
  EXPECT_TRUE(rack->Slot(1)->TypeFadeRunning());
  run(480);
  EXPECT_FALSE(rack->Slot(1)->TypeFadeRunning());  // 5 ms out, 5 ms in
  // Quick changes back and forth, even to the effect still fading out, never cut either.
  ChangeType(*rack, 1, EffectType::Distortion, kLoudTape);
  run(60);
  ChangeType(*rack, 1, EffectType::EQ3Band, kDeepCut);
  run(30);
  ChangeType(*rack, 1, EffectType::Distortion, kLoudTape);
  run(100);
  ChangeType(*rack, 1, EffectType::Off, kLoudTape);
  run(600);
  // A cut would step by about 2; the fade adds at most 2.1 / 240 per sample to the tone's slope.
  EXPECT_LT(largest, 1.1 * (steadyStep + 2.1 / 240.0));

  // Once settled the slot sounds exactly like the new effect alone (Off here: the dry signal).
  for (int k = 0; k < 100; ++k, ++n) {
    double l = tone(n), r = l;
    rack->Process(l, r);
    ASSERT_EQ(l, tone(n));
  }
}

// The new effect starts from its reset state when it takes over: a delay put back into the slot
// does not replay the echo it held before.
TEST(EffectRack, TypeChangeStartsTheNewEffectFromReset) {
  auto rack = MakeRack();
  ChangeType(*rack, 0, EffectType::Delay, kQuarterDelay);
  rack->ResetAll();
  double l = 1.0, r = 1.0;
  rack->Process(l, r);
  ChangeType(*rack, 0, EffectType::EQ3Band, kDeepCut);
  ChangeType(*rack, 0, EffectType::Delay, kQuarterDelay);
  EXPECT_EQ(FirstSound(*rack, 30000, false), -1);
}

// ResetAll reaches the effect that is fading out as well as the active one; ResetActiveEffects
// the active ones.
TEST(EffectRack, ResetsReachTheirInstances) {
  auto rack = MakeRack();
  ChangeType(*rack, 3, EffectType::Delay, kQuarterDelay);
  rack->ResetAll();
  double l = 1.0, r = 1.0;
  rack->Process(l, r);
  ChangeType(*rack, 3, EffectType::EQ3Band, kDeepCut);  // the delay starts to fade out
  rack->ResetAll();
  rack->SetSlotType(3, EffectType::Delay, kQuarterDelay);  // no ResetSlotEffect: a new delay
  EXPECT_EQ(FirstSound(*rack, 30000, false), -1);

  l = r = 1.0;
  rack->Process(l, r);
  rack->ResetActiveEffects();
  EXPECT_EQ(FirstSound(*rack, 30000, false), -1);
  // The same steps without a reset do leave an echo: the checks above can fail.
  l = r = 1.0;
  rack->Process(l, r);
  EXPECT_EQ(FirstSound(*rack, 30000, false), 23999);
}

// A slot holds only the instance it plays: a type change replaces it, and choosing the type it
// plays again keeps it.
TEST(EffectRack, SlotHoldsOnlyTheEffectItPlays) {
  auto rack = MakeRack();
  EXPECT_EQ(rack->Slot(2)->Active(), nullptr);
  ChangeType(*rack, 2, EffectType::Delay, kQuarterDelay);
  dsp::EffectBase* delay = rack->Slot(2)->Active();
  ASSERT_NE(dynamic_cast<dsp::Delay*>(delay), nullptr);
  ChangeType(*rack, 2, EffectType::Delay, kQuarterDelay);
  EXPECT_EQ(rack->Slot(2)->Active(), delay);
  ChangeType(*rack, 2, EffectType::Distortion, kLoudTape);
  EXPECT_NE(dynamic_cast<dsp::Distortion*>(rack->Slot(2)->Active()), nullptr);
  ChangeType(*rack, 2, EffectType::Off, kLoudTape);
  EXPECT_EQ(rack->Slot(2)->Active(), nullptr);
}

}  // namespace
}  // namespace mv7::test

namespace mv7::test {
namespace {

// The plug-in plays through the first unbypassed arpeggiator slot; a type change to it resets it
// at once, even while the previous effect of the slot is still fading out.
TEST(EffectRack, FindsTheFirstUnbypassedArpeggiator) {
  auto rack = MakeRack();
  EXPECT_EQ(rack->FindActiveArpeggiator(), nullptr);
  ChangeType(*rack, 3, EffectType::Arpeggiator, {});
  ChangeType(*rack, 1, EffectType::Arpeggiator, {});
  dsp::Arpeggiator* first = rack->FindActiveArpeggiator();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first, rack->Slot(1)->ActiveArpeggiator());
  rack->SetSlotBypass(1, true);
  EXPECT_EQ(rack->FindActiveArpeggiator(), rack->Slot(3)->ActiveArpeggiator());
  rack->SetSlotBypass(3, true);
  EXPECT_EQ(rack->FindActiveArpeggiator(), nullptr);
  rack->SetSlotBypass(1, false);
  EXPECT_EQ(rack->FindActiveArpeggiator(), first);
  ChangeType(*rack, 1, EffectType::Delay, kQuarterDelay);
  EXPECT_EQ(rack->FindActiveArpeggiator(), nullptr);
}

TEST(EffectRack, TypeChangeToArpeggiatorResetsItAtOnce) {
  auto rack = MakeRack();
  ChangeType(*rack, 0, EffectType::Distortion, kLoudTape);
  for (int n = 0; n < 2000; ++n) {
    double l = Tone(n), r = l;
    rack->Process(l, r);
  }
  rack->SetSlotType(0, EffectType::Arpeggiator);
  dsp::Arpeggiator* arp = rack->Slot(0)->ActiveArpeggiator();
  ASSERT_NE(arp, nullptr);
  const auto before = arp->ResetCounter();
  rack->ResetSlotEffect(0);
  EXPECT_TRUE(rack->Slot(0)->TypeFadeRunning());  // the distortion still fades out
  EXPECT_EQ(arp->ResetCounter(), before + 1);     // but the arpeggiator is already reset
}

}  // namespace
}  // namespace mv7::test
