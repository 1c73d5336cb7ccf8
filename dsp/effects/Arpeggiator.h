// The arpeggiator (slot type 12): it works on notes, not on audio. While a slot makes it the
// active arpeggiator, the instrument hands it the played keys (NoteOn, NoteOff) instead of the
// tone parts, and once per block GenerateEvents turns the held keys into timed ArpEvents that the
// instrument plays on the parts. Its Process is the rack's empty one, so audio passes unchanged.
//
// Held keys live in a fixed table of 16 sorted by pitch (plus their press order for "Played");
// every note it starts is tracked (32 at most) with the samples left of its gate, so it can end
// each one itself. A block is walked from one due moment to the next (a gate ending, a step
// starting); nothing is done per sample. Steps follow the tempo, or the host's beat grid while
// the transport runs, with swing delaying every second step of a pair.
//
// Threads: everything runs on the audio thread; SetParameter and Reset arrive there through the
// rack from the parameter dispatch. The reset counter is atomic so that the block rendering sees
// resets made by any of those paths. Nothing here allocates or locks.
// Tests: tests/dsp/effects/Arpeggiator_test.cpp; cost: bench/arp.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>

#include "dsp/effects/EffectBase.h"
#include "dsp/effects/EffectParamMap.h"

namespace mv7::dsp {

enum class ArpMode : std::int32_t { Up = 0, Down = 1, UpDown = 2, Random = 3, Played = 4, Chord = 5 };

// One timed note event for the instrument to play.
struct ArpEvent {
  std::int32_t offset = 0;   // sample within the block
  std::uint8_t noteOn = 0;   // 1 note-on, 0 note-off
  std::uint8_t note = 0;     // 0..127
  std::uint8_t channel = 0;  // 0..15; 0 in note-offs
  std::uint8_t pad = 0;
  double velocity = 0.0;  // 0..1; 0 in note-offs
};
static_assert(sizeof(ArpEvent) == 16, "ArpEvent is a 16-byte record");

class Arpeggiator final : public EffectBase {
 public:
  // Each slot value's name, unit and curve; SetParameter maps through it.
  static const EffectParamMap kParamMap;
  static constexpr int kMaxHeld = 16;
  static constexpr int kMaxSounding = 32;
  static constexpr int kRateCount = 12;
  // Step length of each rate in quarter notes: 1/64, 1/32, 1/16T, 1/16, 1/8T, 1/16., 1/8, 1/4T,
  // 1/8., 1/4, 1/4., 1/2.
  static constexpr std::array<double, kRateCount> kRateBeats{
      0.0625, 0.125, 1.0 / 6.0, 0.25, 1.0 / 3.0, 0.375, 0.5, 2.0 / 3.0, 0.75, 1.0, 1.5, 2.0};

  Arpeggiator() = default;
  Arpeggiator(const Arpeggiator&) = delete;
  Arpeggiator& operator=(const Arpeggiator&) = delete;

  // --- Effect interface (audio thread, or the owner while no block runs) ---
  // Stores the rate (<= 0 means 48000), then as Reset.
  void Prepare(double sampleRate) override;
  // Forgets held keys and sounding notes and stops; keeps the settings and the random state.
  // Whatever it had started is released by the instrument, which watches ResetCounter.
  void Reset() override;
  // 0 Mode, 1 Range (1..4 octaves), 2 Rate, 3 Gate (5..100 %), 4 Swing (50..75 %), 5 Hold;
  // 6 and 7 unused. Switching hold off drops the keys that are already up.
  void SetParameter(int index, double value) override;
  // Kept unless not a positive finite number.
  void SetTempo(double bpm) override;

  // --- Notes (audio thread) ---
  // A played key; notes outside 0..127 are ignored, channel and velocity (0..1) are clamped.
  void NoteOn(int note, double velocity, int channel) noexcept;
  void NoteOff(int note) noexcept;
  // Writes the events of the next `frames` samples into events[0 .. capacity-1], sorted by
  // offset, and returns how many. ppqPosition is the host's position in quarter notes at the
  // block start; while transportRunning the steps lock to its beat grid. When the buffer cannot
  // take a whole step, the rest of the block's events are held back to the start of the next
  // block instead of being lost, so every note it starts is also ended.
  int GenerateEvents(int frames, ArpEvent* events, int capacity, double ppqPosition,
                     bool transportRunning) noexcept;

  // Raised by every Prepare and Reset; the block rendering compares it to notice resets.
  std::int32_t ResetCounter() const noexcept { return mResetCounter.load(std::memory_order_acquire); }
  // Steps in one cycle of the pattern (0 with nothing held).
  int PatternLength() const noexcept;

  ArpMode Mode() const noexcept { return mMode; }
  int Range() const noexcept { return mRange; }
  int RateIndex() const noexcept { return mRateIndex; }
  double Gate() const noexcept { return mGate; }
  double Swing() const noexcept { return mSwing; }
  bool Hold() const noexcept { return mHold; }
  double Tempo() const noexcept { return mTempo; }
  int HeldCount() const noexcept { return mHeldCount; }
  int SoundingCount() const noexcept { return mSoundingCount; }
  bool Running() const noexcept { return mRunning; }

 private:
  struct HeldNote {
    std::uint8_t note = 0;
    std::uint8_t channel = 0;
    float velocity = 0.0f;
    std::uint32_t stamp = 0;  // press order, for "Played"
    bool keyDown = false;
  };
  struct SoundingNote {
    std::uint8_t note = 0;
    bool tied = false;       // gate 100 %: ends when the next step starts
    double remaining = 0.0;  // samples of gate left (untied only)
  };
  // Bounded writer over the caller's buffer: a full buffer takes nothing more.
  struct EventSink {
    ArpEvent* events;
    int capacity;
    int count;
    int Room() const noexcept { return capacity - count; }
    void Write(int offset, bool on, int note, int channel, double velocity) noexcept;
  };

  void PlayStep(int offset, double position, bool transportRunning, EventSink& sink) noexcept;
  int PickStepNotes(int step, std::uint8_t* notes, std::uint8_t* channels, float* velocities,
                    int capacity) noexcept;
  double StepLengthSamples(double position, bool transportRunning) const noexcept;
  void RebuildPlayedOrder() noexcept;
  void RemoveHeldNote(int i) noexcept;
  void RemoveSounding(int i) noexcept;
  void AdvanceClocks(double samples) noexcept;
  int FindHeld(int note) const noexcept;
  bool KeyIsDown(int note) const noexcept;
  double EffectiveTempo() const noexcept { return mTempo > 0.0 ? mTempo : 120.0; }

  // Settings.
  ArpMode mMode = ArpMode::Up;
  int mRange = 1;       // octaves, 1..4
  int mRateIndex = 3;   // "1/16"
  double mGate = 0.5;   // fraction of the step
  double mSwing = 0.5;  // 0.5 straight .. 0.75
  bool mHold = false;
  double mSampleRate = 48000.0;
  double mTempo = 120.0;

  // Held keys, sorted by ascending note; mPlayedOrder indexes them by press stamp.
  std::array<HeldNote, kMaxHeld> mHeld{};
  int mHeldCount = 0;
  std::array<std::uint8_t, kMaxHeld> mPlayedOrder{};
  std::uint32_t mPressCounter = 0;
  std::array<std::uint64_t, 2> mKeysDown{};  // which of the 128 keys are physically down
  int mPressedKeyCount = 0;

  bool mRunning = false;
  bool mRestart = false;  // a first key: the next block starts the pattern at its first sample
  int mStepIndex = 0;
  int mStepCounter = 0;     // steps played since the start, for the swing's long/short pairs
  double mCountdown = 0.0;  // samples to the next step

  std::array<SoundingNote, kMaxSounding> mSounding{};
  int mSoundingCount = 0;

  std::uint32_t mRandomState = 0x243F6A88u;  // xorshift32
  std::atomic<std::int32_t> mResetCounter{0};
  static_assert(std::atomic<std::int32_t>::is_always_lock_free, "the reset counter must not lock");
};

}  // namespace mv7::dsp
