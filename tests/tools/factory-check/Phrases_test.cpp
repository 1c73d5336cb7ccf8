// The phrases by name and their placement for each key mode.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "tools/factory-check/Phrases.h"

namespace mv7::factorycheck {
namespace {

TEST(Phrases, EveryNamedPhraseIsWellFormed) {
  ASSERT_EQ(PhraseNames(), (std::vector<std::string>{"heldChord", "bassLine", "leadLine", "oneNote",
                                                     "repeatedNotes", "arpChord"}));
  for (const std::string& name : PhraseNames()) {
    const Phrase* p = FindPhrase(name);
    ASSERT_NE(p, nullptr) << name;
    EXPECT_TRUE(
        std::is_sorted(p->events.begin(), p->events.end(),
                       [](const PhraseEvent& a, const PhraseEvent& b) { return a.seconds < b.seconds; }));
    EXPECT_LT(p->heldFrom, p->heldTo) << name;
    EXPECT_LE(p->heldTo, p->LastNoteOff()) << name;
    // Every note-on has its note-off, and the key note is played.
    int balance = 0;
    bool key = false;
    for (const PhraseEvent& e : p->events) {
      if (e.status == 0x90) ++balance, key |= e.data1 == p->keyNote;
      if (e.status == 0x80) --balance;
    }
    EXPECT_EQ(balance, 0) << name;
    EXPECT_TRUE(key) << name;
  }
  EXPECT_EQ(FindPhrase("HeldChord"), nullptr);
  const Phrase* bass = FindPhrase("bassLine");
  for (const PhraseEvent& e : bass->events) {
    if (e.status == 0x90) {
      EXPECT_TRUE(e.data1 >= 36 && e.data1 <= 48) << e.data1;
    }
  }
}

std::multiset<std::pair<int, int>> NoteOns(const std::vector<TimedMidi>& events) {
  std::multiset<std::pair<int, int>> ons;  // (channel, note)
  for (const TimedMidi& e : events)
    if ((e.status & 0xF0) == 0x90) ons.insert({e.status & 0x0F, e.data1});
  return ons;
}

TEST(Phrases, PlacementForEachKeyMode) {
  const Phrase& chord = *FindPhrase("heldChord");  // 48 60 64 67
  using Ons = std::multiset<std::pair<int, int>>;
  EXPECT_EQ(NoteOns(PlaceForKeyMode(chord, kWhole, 60, 48000.0)), (Ons{{0, 48}, {0, 60}, {0, 64}, {0, 67}}));
  EXPECT_EQ(NoteOns(PlaceForKeyMode(chord, kDual, 60, 48000.0)), (Ons{{0, 48}, {0, 60}, {0, 64}, {0, 67}}));
  EXPECT_EQ(NoteOns(PlaceForKeyMode(chord, kSplit2, 60, 48000.0)),
            (Ons{{0, 48}, {0, 60}, {0, 64}, {0, 67}, {1, 48}, {1, 60}, {1, 64}, {1, 67}}));
  // Split at 60: below it 48 (60 lands on 48 too and sounds once) 52 55; from it 60 64 67, and 48
  // moves up to 60, which sounds once.
  const std::vector<TimedMidi> split = PlaceForKeyMode(chord, kSplit1, 60, 48000.0);
  EXPECT_EQ(NoteOns(split), (Ons{{0, 48}, {0, 52}, {0, 55}, {0, 60}, {0, 64}, {0, 67}}));
  int offs = 0;
  for (const TimedMidi& e : split) offs += (e.status & 0xF0) == 0x80;
  EXPECT_EQ(offs, 6) << "each sounding note ends once";
  EXPECT_EQ(split.back().frame, 96000) << "at 2 s";

  // Bend and pressure go to every channel the notes go to, unmoved.
  const Phrase& lead = *FindPhrase("leadLine");
  int bends = 0;
  for (const TimedMidi& e : PlaceForKeyMode(lead, kSplit2, 60, 48000.0)) bends += (e.status & 0xF0) == 0xE0;
  EXPECT_EQ(bends, 2 * 22);
  EXPECT_EQ(NoteOnSide(36, 60, true), 60);
  EXPECT_EQ(NoteOnSide(72, 60, false), 48);
  EXPECT_EQ(NoteOnSide(59, 60, false), 59);
  EXPECT_EQ(NoteOnSide(120, 126, true), 120) << "nothing above 127 to move to";
}

}  // namespace
}  // namespace mv7::factorycheck
