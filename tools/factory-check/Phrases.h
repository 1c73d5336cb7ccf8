// The phrases a patch is played with, by name, at 120 BPM (a beat is 0.5 s):
//   "heldChord"      four notes (48 60 64 67) held for 2 s              pads, keys, brass
//   "bassLine"       36 held 1 s, then 43 and 48 legato, 41 36 43 detached   basses
//   "leadLine"       72 held 1 s, 74 and 76 legato, a bend up and back on 76, then pressure
//   "oneNote"        60 held 1 s                                        effects, drums
//   "repeatedNotes"  72 eight times in eighths, velocities 112 and 48 by turns   mallets
//   "arpChord"       60 64 67 held for two bars (4 s)                   arpeggiator patches
// Every patch is also played the way a player first tries it, on channel 1 at the keys themselves
// whatever its key mode: "levelNote" (60 at velocity 100) and "fullChord" (48 52 55 60 at velocity
// 127), each held 10 s as a pad player holds one (a slow pad, a filter sweep or a reverb may go on
// swelling well past 3 s) and measured over the whole hold. Their loudness is the level the set is
// evened by; the chord's peak is the headroom a played chord has.
// Each names its held window (every note sounding, attacks past), its key note (the note the
// pitch, velocity, part and load checks play alone) and, where the key note starts the phrase
// alone and steady, the stretch where its pitch is read. Events are placed for the key mode:
// Split-1 plays the phrase on both sides of the split at once (notes moved by octaves), Split-2
// on MIDI channels 1 and 2, Whole and Dual on channel 1. Any thread; no state.
// Tests: tests/tools/factory-check/Phrases_test.cpp.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace mv7::factorycheck {

struct PhraseEvent {
  double seconds = 0.0;
  int status = 0;  // channel 1 (0x90, 0x80, 0xE0, 0xD0); placement sets the channel
  int data1 = 0, data2 = 0;
};

struct Phrase {
  std::string name;
  std::vector<PhraseEvent> events;  // sorted by time
  double heldFrom = 0.0, heldTo = 0.0;
  int keyNote = 60;
  double pitchFrom = 0.0, pitchTo = 0.0;  // both 0: the pitch is read from a key-note probe
  double LastNoteOff() const;
};

// The phrase of that name, or null.
const Phrase* FindPhrase(std::string_view name);
const std::vector<std::string>& PhraseNames();

// One note held for `seconds` at `velocity`.
Phrase NoteProbe(int note, int velocity, double seconds);

// The two phrases every patch is levelled by (see above).
inline constexpr double kLevelHoldSeconds = 10.0;
const Phrase& LevelNote();
const Phrase& FullChord();

// Key modes as the parameter's choices: 0 Whole, 1 Split-2, 2 Split-1, 3 Dual.
inline constexpr int kWhole = 0, kSplit2 = 1, kSplit1 = 2, kDual = 3;

struct TimedMidi {
  std::int64_t frame = 0;
  int status = 0, data1 = 0, data2 = 0;
};
// The phrase's events at `rate` for the key mode (and split point, for Split-1), sorted by frame.
// A note that two phrase notes land on after moving sounds once, until the last of them ends.
std::vector<TimedMidi> PlaceForKeyMode(const Phrase& phrase, int keyMode, int splitPoint, double rate);

// `note` moved by octaves to the lower side of the split (below it) or the upper (at or above).
int NoteOnSide(int note, int splitPoint, bool upper);

}  // namespace mv7::factorycheck
