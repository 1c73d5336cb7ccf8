#include "dsp/effects/Arpeggiator.h"

#include <algorithm>
#include <cmath>

#include "dsp/voice/Clamp.h"

namespace mv7::dsp {

namespace {
constexpr const char* kModeTexts[] = {"Up", "Down", "Up-Down", "Random", "Played", "Chord"};
constexpr const char* kRangeTexts[] = {"1 Oct", "2 Oct", "3 Oct", "4 Oct"};
constexpr const char* kHoldTexts[] = {"Off", "On"};
}  // namespace

using C = EffectParamInfo::Curve;
const EffectParamMap Arpeggiator::kParamMap = {{
    {"Mode", "", C::Choice, 0.0, 0.0, kModeTexts},
    {"Range", "", C::Choice, 0.0, 0.0, kRangeTexts},
    {"Rate", "", C::Choice, 0.0, 0.0, kNoteDivisionTexts},
    {"Gate", "", C::Linear, 0.05, 0.95},
    {"Swing", "", C::Linear, 0.5, 0.25},
    {"Hold", "", C::Choice, 0.0, 0.0, kHoldTexts},
    {},
    {},
}};

namespace {

constexpr double kNever = 1e300;       // "no such moment in this block"
constexpr double kDueEpsilon = 1e-9;   // a clock this close to zero has run out
constexpr double kGridEpsilon = 1e-6;  // quarter notes: a position this close below a grid line is on it
// Samples: a moment this close below a sample boundary is on it. Positions and tempos are not exact
// binary fractions, so a step meant for sample 9600 is often computed at 9599.999999999998.
constexpr double kSampleEpsilon = 1e-6;
constexpr double kTiedGate = 0.995;  // from here the gate reaches the next step
// Rounds a block may take beyond one per sample: the note-offs and step of one moment share a
// round, so this only bounds pathological settings.
constexpr int kExtraRounds = 136;

// Half away from zero, as every choice parameter of the slot is read.
int RoundChoice(double v, int count) {
  return Clamp(static_cast<int>(std::round(v * (count - 1))), 0, count - 1);
}

}  // namespace

void Arpeggiator::EventSink::Write(int offset, bool on, int note, int channel, double velocity) noexcept {
  if (count >= capacity) return;
  ArpEvent& e = events[count++];
  e.offset = offset;
  e.noteOn = on ? 1 : 0;
  e.note = static_cast<std::uint8_t>(Clamp(note, 0, 127));
  e.channel = on ? static_cast<std::uint8_t>(Clamp(channel, 0, 15)) : 0;
  e.pad = 0;
  e.velocity = on ? velocity : 0.0;
}

void Arpeggiator::Prepare(double sampleRate) {
  mSampleRate = SanitizeSampleRate(sampleRate);
  Reset();
}

void Arpeggiator::Reset() {
  mHeldCount = 0;
  mPressCounter = 0;
  mKeysDown = {};
  mPressedKeyCount = 0;
  mRunning = false;
  mRestart = false;
  mStepIndex = 0;
  mStepCounter = 0;
  mCountdown = 0.0;
  mSoundingCount = 0;
  mResetCounter.fetch_add(1, std::memory_order_acq_rel);
}

void Arpeggiator::SetParameter(int index, double value) {
  const double v = Clamp(value, 0.0, 1.0);
  switch (index) {
    case 0:
      mMode = static_cast<ArpMode>(RoundChoice(v, 6));
      break;
    case 1:
      mRange = RoundChoice(v, 4) + 1;
      break;
    case 2:
      mRateIndex = RoundChoice(v, kRateCount);
      break;
    case 3:
      mGate = kParamMap[3].ToReal(v);
      break;
    case 4:
      mSwing = kParamMap[4].ToReal(v);
      break;
    case 5:
      if (mHold && v < 0.5) {
        // Leaving the latch: only the keys still down stay in the pattern.
        for (int i = mHeldCount - 1; i >= 0; --i) {
          if (!mHeld[static_cast<std::size_t>(i)].keyDown) RemoveHeldNote(i);
        }
      }
      mHold = v >= 0.5;
      break;
    default:
      break;
  }
}

void Arpeggiator::SetTempo(double bpm) {
  if (bpm > 0.0 && std::isfinite(bpm)) mTempo = bpm;
}

bool Arpeggiator::KeyIsDown(int note) const noexcept {
  return (mKeysDown[static_cast<std::size_t>(note >> 6)] >> (note & 63)) & 1u;
}

int Arpeggiator::FindHeld(int note) const noexcept {
  for (int i = 0; i < mHeldCount; ++i) {
    if (mHeld[static_cast<std::size_t>(i)].note == note) return i;
  }
  return -1;
}

void Arpeggiator::NoteOn(int note, double velocity, int channel) noexcept {
  if (note < 0 || note > 127) return;
  // A "first" key starts the pattern over; with hold on it also replaces the latched chord.
  const bool first = (mHold ? mPressedKeyCount : mHeldCount) == 0;
  const bool heldBefore = mHeldCount > 0;
  if (!KeyIsDown(note)) {
    mKeysDown[static_cast<std::size_t>(note >> 6)] |= std::uint64_t{1} << (note & 63);
    ++mPressedKeyCount;
  }
  if (mHold && first) mHeldCount = 0;

  const auto ch = static_cast<std::uint8_t>(Clamp(channel, 0, 15));
  const auto vel = static_cast<float>(Clamp(velocity, 0.0, 1.0));
  bool changed = false;
  if (const int i = FindHeld(note); i >= 0) {
    HeldNote& h = mHeld[static_cast<std::size_t>(i)];
    h.velocity = vel;
    h.channel = ch;
    h.stamp = mPressCounter++;
    h.keyDown = true;
    changed = true;
  } else if (mHeldCount < kMaxHeld) {
    int at = 0;
    while (at < mHeldCount && mHeld[static_cast<std::size_t>(at)].note < note) ++at;
    for (int j = mHeldCount; j > at; --j)
      mHeld[static_cast<std::size_t>(j)] = mHeld[static_cast<std::size_t>(j - 1)];
    mHeld[static_cast<std::size_t>(at)] =
        HeldNote{static_cast<std::uint8_t>(note), ch, vel, mPressCounter++, true};
    ++mHeldCount;
    changed = true;
  }
  if (changed) RebuildPlayedOrder();
  if (first || !heldBefore) mRestart = true;
}

void Arpeggiator::NoteOff(int note) noexcept {
  if (note < 0 || note > 127) return;
  if (KeyIsDown(note)) {
    mKeysDown[static_cast<std::size_t>(note >> 6)] &= ~(std::uint64_t{1} << (note & 63));
    mPressedKeyCount = std::max(0, mPressedKeyCount - 1);
  }
  const int i = FindHeld(note);
  if (i < 0) return;
  if (mHold) {
    mHeld[static_cast<std::size_t>(i)].keyDown = false;  // latched: stays in the pattern
  } else {
    RemoveHeldNote(i);
  }
}

void Arpeggiator::RemoveHeldNote(int i) noexcept {
  if (i < 0 || i >= mHeldCount) return;
  for (int j = i; j + 1 < mHeldCount; ++j)
    mHeld[static_cast<std::size_t>(j)] = mHeld[static_cast<std::size_t>(j + 1)];
  --mHeldCount;
  RebuildPlayedOrder();
}

void Arpeggiator::RebuildPlayedOrder() noexcept {
  // Stable insertion sort of 0..n-1 by press stamp.
  for (int i = 0; i < mHeldCount; ++i) {
    const auto idx = static_cast<std::uint8_t>(i);
    const std::uint32_t stamp = mHeld[idx].stamp;
    int j = i;
    while (j > 0 && mHeld[mPlayedOrder[static_cast<std::size_t>(j - 1)]].stamp > stamp) {
      mPlayedOrder[static_cast<std::size_t>(j)] = mPlayedOrder[static_cast<std::size_t>(j - 1)];
      --j;
    }
    mPlayedOrder[static_cast<std::size_t>(j)] = idx;
  }
}

int Arpeggiator::PatternLength() const noexcept {
  const int n = mHeldCount;
  if (n == 0) return 0;
  if (mMode == ArpMode::Chord) return mRange;
  const int e = n * mRange;
  if (mMode == ArpMode::UpDown) return e >= 2 ? 2 * e - 2 : 1;
  return e;
}

int Arpeggiator::PickStepNotes(int step, std::uint8_t* notes, std::uint8_t* channels, float* velocities,
                               int capacity) noexcept {
  const int n = mHeldCount;
  if (n == 0 || capacity <= 0) return 0;
  const int r = mRange;
  const int e = n * r;
  const int k = std::max(0, step);

  if (mMode == ArpMode::Chord) {
    const int octave = k % std::max(1, r);
    int count = 0;
    for (int i = 0; i < n && count < capacity; ++i) {
      const HeldNote& h = mHeld[static_cast<std::size_t>(i)];
      const int note = h.note + 12 * octave;
      if (note >= 128) continue;
      notes[count] = static_cast<std::uint8_t>(note);
      channels[count] = h.channel;
      velocities[count] = h.velocity;
      ++count;
    }
    return count;
  }

  int octave = 0;
  int index = 0;
  switch (mMode) {
    case ArpMode::Down: {
      const int p = k % e;
      octave = r - 1 - p / n;
      index = n - 1 - p % n;
      break;
    }
    case ArpMode::UpDown: {
      const int p = k % std::max(1, PatternLength());
      // Down the way it came, without repeating the top and bottom notes at the turns.
      const int q = p < e ? p : 2 * e - 2 - p;
      octave = q / n;
      index = q % n;
      break;
    }
    case ArpMode::Random: {
      std::uint32_t x = mRandomState;
      x ^= x << 13;
      x ^= x >> 17;
      x ^= x << 5;
      mRandomState = x;
      const int s = static_cast<int>(x % static_cast<std::uint32_t>(e));
      octave = s / n;
      index = s % n;
      break;
    }
    case ArpMode::Played: {
      const int p = k % e;
      octave = p / n;
      index = mPlayedOrder[static_cast<std::size_t>(p % n)];
      break;
    }
    case ArpMode::Up:
    default: {
      const int p = k % e;
      octave = p / n;
      index = p % n;
      break;
    }
  }
  index = Clamp(index, 0, n - 1);
  const HeldNote& h = mHeld[static_cast<std::size_t>(index)];
  const int note = h.note + 12 * octave;
  if (note >= 128) return 0;  // above the keyboard: this step is passed over
  notes[0] = static_cast<std::uint8_t>(note);
  channels[0] = h.channel;
  velocities[0] = h.velocity;
  return 1;
}

double Arpeggiator::StepLengthSamples(double position, bool transportRunning) const noexcept {
  const double beats = kRateBeats[static_cast<std::size_t>(Clamp(mRateIndex, 0, kRateCount - 1))];
  const double samplesPerQuarter = mSampleRate * 60.0 / EffectiveTempo();
  double d;
  if (transportRunning) {
    // Steps come in pairs on the host's grid; swing delays the second of each pair. A position
    // a hair below a grid line (rounding in the host's or our own position) counts as on it,
    // or the step on that line would be followed by another one a sample later.
    const double pair = 2.0 * beats;
    const double pairStart = std::floor((position + kGridEpsilon) / pair) * pair;
    const double second = pairStart + pair * mSwing;
    const double next = second > position + kGridEpsilon ? second : pairStart + pair;
    d = (next - position) * samplesPerQuarter;
    // A position that is not a number (a host's garbage) must not make a step every sample.
    if (!(d > 0.0) || !std::isfinite(d)) d = beats * samplesPerQuarter;
  } else {
    // Long and short steps alternate.
    const double share = (mStepCounter % 2 == 0) ? mSwing : 1.0 - mSwing;
    d = 2.0 * share * beats * samplesPerQuarter;
  }
  return d;
}

void Arpeggiator::RemoveSounding(int i) noexcept {
  mSounding[static_cast<std::size_t>(i)] = mSounding[static_cast<std::size_t>(mSoundingCount - 1)];
  --mSoundingCount;
}

void Arpeggiator::PlayStep(int offset, double position, bool transportRunning, EventSink& sink) noexcept {
  const int length = PatternLength();

  // Notes tied from the previous step end with this one (after the new notes, for a legato glide).
  std::array<std::uint8_t, kMaxSounding> tied{};
  std::array<bool, kMaxSounding> tiedDone{};
  int tiedCount = 0;
  for (int i = mSoundingCount - 1; i >= 0; --i) {
    if (mSounding[static_cast<std::size_t>(i)].tied) {
      tied[static_cast<std::size_t>(tiedCount++)] = mSounding[static_cast<std::size_t>(i)].note;
      RemoveSounding(i);
    }
  }

  if (length == 0) {
    for (int i = 0; i < tiedCount; ++i) sink.Write(offset, false, tied[static_cast<std::size_t>(i)], 0, 0.0);
    mRunning = false;
    return;
  }

  // The next step that has a note on the keyboard.
  std::array<std::uint8_t, kMaxHeld> notes{};
  std::array<std::uint8_t, kMaxHeld> channels{};
  std::array<float, kMaxHeld> velocities{};
  int noteCount = 0;
  for (int tries = 0; tries < length && noteCount == 0; ++tries) {
    noteCount = PickStepNotes(mStepIndex, notes.data(), channels.data(), velocities.data(), kMaxHeld);
    mStepIndex = (mStepIndex + 1) % length;
  }

  const double d = StepLengthSamples(position, transportRunning);
  ++mStepCounter;
  mCountdown = std::max(1.0, d);
  const bool tie = mGate >= kTiedGate;
  const double gateSamples = std::max(1.0, mGate * mCountdown);

  // A tied note that plays again is ended first, so it strikes anew.
  for (int t = 0; t < tiedCount; ++t) {
    for (int s = 0; s < noteCount; ++s) {
      if (notes[static_cast<std::size_t>(s)] == tied[static_cast<std::size_t>(t)]) {
        sink.Write(offset, false, tied[static_cast<std::size_t>(t)], 0, 0.0);
        tiedDone[static_cast<std::size_t>(t)] = true;
        break;
      }
    }
  }
  for (int s = 0; s < noteCount; ++s) {
    const std::uint8_t note = notes[static_cast<std::size_t>(s)];
    for (int i = mSoundingCount - 1; i >= 0; --i) {
      if (mSounding[static_cast<std::size_t>(i)].note == note) {
        sink.Write(offset, false, note, 0, 0.0);
        RemoveSounding(i);
      }
    }
    sink.Write(offset, true, note, channels[static_cast<std::size_t>(s)],
               velocities[static_cast<std::size_t>(s)]);
    // Beyond 32 the note still sounds, untracked; the instrument's own list releases it.
    if (mSoundingCount < kMaxSounding) {
      mSounding[static_cast<std::size_t>(mSoundingCount++)] =
          SoundingNote{note, tie, tie ? 0.0 : gateSamples};
    }
  }
  for (int t = 0; t < tiedCount; ++t) {
    if (!tiedDone[static_cast<std::size_t>(t)])
      sink.Write(offset, false, tied[static_cast<std::size_t>(t)], 0, 0.0);
  }
}

void Arpeggiator::AdvanceClocks(double samples) noexcept {
  if (mRunning) mCountdown -= samples;
  for (int i = 0; i < mSoundingCount; ++i) {
    SoundingNote& s = mSounding[static_cast<std::size_t>(i)];
    if (!s.tied) s.remaining -= samples;
  }
}

int Arpeggiator::GenerateEvents(int frames, ArpEvent* events, int capacity, double ppqPosition,
                                bool transportRunning) noexcept {
  if (events == nullptr || capacity <= 0 || frames <= 0) return 0;
  if (mRestart) {
    mRunning = true;
    mRestart = false;
    mStepIndex = 0;
    mStepCounter = 0;
    mCountdown = 0.0;  // the first step plays at this block's first sample
  }

  const double quartersPerSample = EffectiveTempo() / 60.0 / mSampleRate;
  const double blockEnd = frames;
  EventSink sink{events, capacity, 0};
  double g = 0.0;  // time reached in this block, samples

  for (int round = 0; round < frames + kExtraRounds; ++round) {
    double gateDue = kNever;
    for (int i = 0; i < mSoundingCount; ++i) {
      const SoundingNote& s = mSounding[static_cast<std::size_t>(i)];
      if (!s.tied) gateDue = std::min(gateDue, s.remaining);
    }
    const double stepDue = mRunning ? mCountdown : kNever;
    // Work held back from the previous block is overdue; it happens now, time never runs back.
    const double d = std::max(0.0, std::min(stepDue, gateDue));
    const double t = g + d;
    if (t >= blockEnd - kSampleEpsilon) break;

    // A step writes at most one note-off per sounding note and 16 note-ons. When that might not
    // fit, the rest of the block waits for the next one (an empty buffer always takes what fits,
    // so a tiny buffer still moves on).
    const bool stepComes = mRunning && mCountdown - d <= kDueEpsilon;
    const int worstCase = mSoundingCount + (stepComes ? kMaxHeld : 0);
    if (sink.count > 0 && sink.Room() < worstCase) break;

    AdvanceClocks(d);
    g = t;
    const int offset = Clamp(static_cast<int>(t + kSampleEpsilon), 0, frames - 1);

    bool ended = false;
    for (int i = mSoundingCount - 1; i >= 0; --i) {
      const SoundingNote& s = mSounding[static_cast<std::size_t>(i)];
      if (!s.tied && s.remaining <= kDueEpsilon) {
        sink.Write(offset, false, s.note, 0, 0.0);
        RemoveSounding(i);
        ended = true;
      }
    }
    if (mRunning && mCountdown <= kDueEpsilon) {
      PlayStep(offset, ppqPosition + t * quartersPerSample, transportRunning, sink);
    } else if (!ended) {
      break;  // nothing was due after all; no more work in this block
    }
  }
  // Whatever stopped the walk early, the clocks still move to the end of the block, so what was
  // due plays at the start of the next one instead of the pattern falling behind.
  AdvanceClocks(blockEnd - g);
  return sink.count;
}

}  // namespace mv7::dsp
