/*
 * Routes note events to voices according to the assign mode and keeps the per-voice bookkeeping.
 * NoteOn sends Solo and Unison1 through a held-note stack and a single retuned voice group. It
 * sends Unison2 and Poly2 through a spread that sets how many voices each note gets from the count
 * of distinct held notes, and every other mode to plain voice allocation. Claim records each
 * voice's note, assigned flag, mMayHoldNote bit, pedal flag and an age stamp from a rising
 * counter, which stealing and trimming compare. NoteOff respects the hold mode and the damper, and
 * in the mono modes it returns to the lowest key still held.
 */
#include "dsp/voice/ToneEngine.h"

#include "dsp/voice/Clamp.h"

namespace mv7::dsp {

bool ToneEngine::AnyVoiceActive() const noexcept {
  for (const Voice& v : mVoices)
    if (v.IsActive()) return true;
  return false;
}

int ToneEngine::ActiveVoiceCount() const noexcept {
  int n = 0;
  for (const Voice& v : mVoices) n += v.IsActive() ? 1 : 0;
  return n;
}

// A voice counts only if no lower-index assigned voice plays the same note, so voices 0 and 1 on
// note 60 with voice 2 on note 64 give 2.
int ToneEngine::CountHeldNotes() const noexcept {
  int n = 0;
  for (int i = 0; i < kNumVoices; ++i) {
    if (!mAssigned[size_t(i)]) continue;
    bool seen = false;
    for (int j = 0; j < i && !seen; ++j)
      seen = mAssigned[size_t(j)] && mVoiceNote[size_t(j)] == mVoiceNote[size_t(i)];
    if (!seen) ++n;
  }
  return n;
}

// Only the first mPolyphony voices are candidates, and strict comparisons keep the lowest index on
// a tie.
int ToneEngine::AllocateVoice() const noexcept {
  const int p = mPolyphony;
  for (int i = 0; i < p; ++i)
    if (!mVoices[size_t(i)].IsActive()) return i;
  // A released voice that has sounded longest, else the oldest held note.
  int best = -1;
  for (int i = 0; i < p; ++i)
    if (!mAssigned[size_t(i)] && (best < 0 || mAge[size_t(i)] < mAge[size_t(best)])) best = i;
  if (best >= 0) return best;
  best = 0;
  for (int i = 1; i < p; ++i)
    if (mAge[size_t(i)] < mAge[size_t(best)]) best = i;
  return best;
}

void ToneEngine::Claim(int v, int note, double velocity, bool legato, double detuneCents,
                       double driftCents) noexcept {
  // Only a voice that is not sounding goes through TakeLaneInFullestBank; a sounding voice that is
  // taken again keeps its lane.
  if (!mVoices[size_t(v)].IsActive()) TakeLaneInFullestBank(v);
  Voice& voice = mVoices[size_t(v)];
  voice.SetUnisonDetune(detuneCents);
  voice.SetDriftDepth(driftCents);
  voice.NoteOn(note, velocity, legato);
  mVoiceNote[size_t(v)] = note;
  mAssigned[size_t(v)] = true;
  // Render calls AfterVoice only for silent voices whose bit is set here, then clears those bits.
  mMayHoldNote |= uint32_t{1} << v;
  mPedalHeld[size_t(v)] = false;
  // The stamps only grow, so a smaller age means claimed earlier; AllocateVoice and
  // TrimVoicesPerNote take the smallest.
  mAge[size_t(v)] = ++mAgeCounter;
}

// Each copy takes its own voice from AllocateVoice and gets the detune UnisonSpread(i, n) *
// mUnisonDetune * scale.
void ToneEngine::AllocateUnison(int note, double velocity, int n, double scale) noexcept {
  if (n < 2) n = 1;
  // Scale 53 comes from Unison1 and Unison2, and scale 12 from Poly2, so Poly2 never drifts.
  const double drift = scale >= 52.5 ? 3.0 : 0.0;  // only the wide unison drifts
  for (int i = 0; i < n; ++i) {
    const int v = AllocateVoice();
    Claim(v, note, velocity, false, UnisonSpread(i, n) * mUnisonDetune * scale, drift);
  }
}

// Pressing a key already on the stack only refreshes its velocity, so the stack never holds a note
// twice.
void ToneEngine::PushHeld(int note, double velocity) noexcept {
  for (int i = 0; i < mStackCount; ++i) {
    if (mStackNotes[size_t(i)] == note) {
      mStackVelocities[size_t(i)] = velocity;
      return;
    }
  }
  if (mStackCount >= kStackSize) return;  // still plays, just not remembered
  mStackNotes[size_t(mStackCount)] = note;
  mStackVelocities[size_t(mStackCount)] = velocity;
  ++mStackCount;
}

// The last entry fills the gap, so the stack order is not kept; NoteOff looks for the lowest note,
// not the most recent one.
bool ToneEngine::RemoveHeld(int note) noexcept {
  for (int i = 0; i < mStackCount; ++i) {
    if (mStackNotes[size_t(i)] == note) {
      --mStackCount;
      mStackNotes[size_t(i)] = mStackNotes[size_t(mStackCount)];
      mStackVelocities[size_t(i)] = mStackVelocities[size_t(mStackCount)];
      return true;
    }
  }
  return false;
}

// Voices above 0 are gated off, and voice 0 plays every solo note; legato is true exactly when
// voice 0 still held a note.
void ToneEngine::NoteOnSolo(int note, double velocity) noexcept {
  for (int i = 1; i < kNumVoices; ++i) {
    if (mAssigned[size_t(i)]) {
      mVoices[size_t(i)].NoteOff();
      mAssigned[size_t(i)] = false;
    }
  }
  Claim(0, note, velocity, mAssigned[0], 0.0, 0.0);
}

// While any voice is assigned, the whole group retunes with legato and keeps its detunes;
// otherwise min(mPolyphony, kMaxUnisonVoices) new voices start.
void ToneEngine::NoteOnUnison(int note, double velocity) noexcept {
  bool any = false;
  for (int i = 0; i < kNumVoices; ++i) {
    if (!mAssigned[size_t(i)]) continue;
    any = true;
    // The stack glides the whole unison over to the new note without reallocating.
    Voice& v = mVoices[size_t(i)];
    v.NoteOn(note, velocity, true);
    mVoiceNote[size_t(i)] = note;
    mMayHoldNote |= uint32_t{1} << i;
    mPedalHeld[size_t(i)] = false;
    mAge[size_t(i)] = ++mAgeCounter;
  }
  if (!any)
    AllocateUnison(note, velocity, mPolyphony < kMaxUnisonVoices ? mPolyphony : kMaxUnisonVoices, 53.0);
}

void ToneEngine::NoteOnSpread(int note, double velocity) noexcept {
  bool held = false;
  // When the note already sounds, it is not counted again, and its voices are released below so
  // that it starts afresh.
  for (int i = 0; i < kNumVoices && !held; ++i) held = mAssigned[size_t(i)] && mVoiceNote[size_t(i)] == note;
  const int d = CountHeldNotes() + (held ? 0 : 1);
  const int p = mPolyphony;
  int count;
  if (mAssignMode == AssignMode::Unison2) {
    // With polyphony 16 and three distinct notes, Unison2 gives 16 / 4 = 4 voices; Poly2 gives 4
    // because 16 >= 12, but with five notes it gives 1.
    count = d <= 1 ? p : d == 2 ? p / 2 : d <= 4 ? p / 4 : d <= 8 ? p / 8 : 1;
  } else {
    count = p >= 4 * d ? 4 : 1;
  }
  const int cap = p < kMaxUnisonVoices ? p : kMaxUnisonVoices;
  if (count > cap) count = cap;
  if (count < 1) count = 1;
  if (held) {
    for (int i = 0; i < kNumVoices; ++i) {
      if (mAssigned[size_t(i)] && mVoiceNote[size_t(i)] == note) {
        mVoices[size_t(i)].NoteOff();
        mAssigned[size_t(i)] = false;
      }
    }
  }
  // Releasing surplus voices of the other notes gives AllocateVoice released voices to take.
  TrimVoicesPerNote(count);
  AllocateUnison(note, velocity, count, mAssignMode == AssignMode::Unison2 ? 53.0 : 12.0);
}

// The count is taken again after each release, so each note keeps its k newest voices. The
// released voices are gated off and no longer assigned.
void ToneEngine::TrimVoicesPerNote(int k) noexcept {
  if (k < 1) k = 1;
  for (int i = 0; i < kNumVoices; ++i) {
    if (!mAssigned[size_t(i)]) continue;
    const int note = mVoiceNote[size_t(i)];
    for (;;) {
      int playing = 0, oldest = -1;
      for (int j = 0; j < kNumVoices; ++j) {
        if (!mAssigned[size_t(j)] || mVoiceNote[size_t(j)] != note) continue;
        ++playing;
        if (oldest < 0 || mAge[size_t(j)] < mAge[size_t(oldest)]) oldest = j;
      }
      if (playing <= k) break;
      mVoices[size_t(oldest)].NoteOff();
      mAssigned[size_t(oldest)] = false;
    }
  }
}

void ToneEngine::NoteOn(int note, double velocity) noexcept {
  // Notes outside the MIDI range 0..127 are ignored.
  if (note < 0 || note > 127) return;
  if ((mLfo1Sync || mLfo2Sync) && !AnyVoiceActive()) {
    // A synced LFO starts its cycle with the first note of a phrase.
    if (mLfo1Sync) mLfo1.Restart();
    if (mLfo2Sync) mLfo2.Restart();
  }
  switch (mAssignMode) {
    case AssignMode::Solo:
    case AssignMode::Unison1:
      PushHeld(note, velocity);
      mMonoNote = note;
      if (mAssignMode == AssignMode::Solo)
        NoteOnSolo(note, velocity);
      else
        NoteOnUnison(note, velocity);
      break;
    case AssignMode::Unison2:
    case AssignMode::Poly2:
      NoteOnSpread(note, velocity);
      break;
    default: {
      int v = -1;
      // A voice already sounding this note, even in its release, is reused, so the same key never
      // stacks voices.
      for (int i = 0; i < kNumVoices && v < 0; ++i)
        if (mVoices[size_t(i)].IsActive() && mVoiceNote[size_t(i)] == note) v = i;
      if (v < 0) v = AllocateVoice();
      Claim(v, note, velocity, false, 0.0, 0.0);
      break;
    }
  }
}

void ToneEngine::ReleaseNote(int note) noexcept {
  // With the damper down in Midi hold mode, voices keep their gate and stay pedal-held until
  // ReleasePedalHeld.
  const bool pedal = mHoldMode == HoldMode::Midi && mDamper;
  for (int i = 0; i < kNumVoices; ++i) {
    if (!mAssigned[size_t(i)] || mVoiceNote[size_t(i)] != note) continue;
    mAssigned[size_t(i)] = false;
    if (pedal)
      mPedalHeld[size_t(i)] = true;
    else
      mVoices[size_t(i)].NoteOff();
  }
}

void ToneEngine::NoteOff(int note) noexcept {
  // In On hold mode key releases do nothing; AllNotesOff still ends the notes.
  if (mHoldMode == HoldMode::On) return;
  if (mAssignMode == AssignMode::Solo || mAssignMode == AssignMode::Unison1) {
    RemoveHeld(note);
    // Releasing a stacked key that is not the one sounding only removes it from the stack.
    if (note != mMonoNote) return;
    if (mStackCount > 0) {
      // Back to the lowest key still held, at the velocity it was played with.
      int best = 0;
      // With 64 and 60 still held after releasing 67, the voices move to 60.
      for (int i = 1; i < mStackCount; ++i)
        if (mStackNotes[size_t(i)] < mStackNotes[size_t(best)]) best = i;
      const int next = mStackNotes[size_t(best)];
      const double velocity = mStackVelocities[size_t(best)];
      mMonoNote = next;
      if (mAssignMode == AssignMode::Solo)
        NoteOnSolo(next, velocity);
      else
        NoteOnUnison(next, velocity);
      return;
    }
    // With no key left, ReleaseNote lets go of every voice on the note, the whole unison group
    // included.
    mMonoNote = -1;
  }
  ReleaseNote(note);
}

void ToneEngine::AllNotesOff() noexcept {
  for (int i = 0; i < kNumVoices; ++i)
    if (mAssigned[size_t(i)] || mPedalHeld[size_t(i)]) mVoices[size_t(i)].NoteOff();
  mAssigned.fill(false);
  mPedalHeld.fill(false);
  mDamper = false;
  mStackCount = 0;
  mMonoNote = -1;
}

void ToneEngine::ReleasePedalHeld() noexcept {
  for (int i = 0; i < kNumVoices; ++i) {
    if (!mPedalHeld[size_t(i)]) continue;
    mVoices[size_t(i)].NoteOff();
    mPedalHeld[size_t(i)] = false;
  }
}

}  // namespace mv7::dsp
