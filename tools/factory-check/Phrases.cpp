/*
 * Builds the fixed set of phrases once, on first use, and serves them by name, alongside note
 * probes and the two level phrases. Each phrase is a time-sorted list of channel-1 events in
 * seconds. PlaceForKeyMode turns a phrase into frame-stamped MIDI for a key mode: it sets
 * channels, moves notes across a split by octaves and counts overlapping notes so that a note
 * doubled by moving sounds once.
 */
#include "tools/factory-check/Phrases.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace mv7::factorycheck {

namespace {

constexpr int kOn = 0x90, kOff = 0x80, kBend = 0xE0, kPressure = 0xD0;

void Note(std::vector<PhraseEvent>& e, int note, double on, double off, int velocity = 100) {
  e.push_back({on, kOn, note, velocity});
  e.push_back({off, kOff, note, 0});
}

// A bend (-1..1 of the range) as a 14-bit pitch-bend message.
PhraseEvent Bend(double seconds, double amount) {
  // Centre 8192 plus amount times 8191, sent low 7 bits then high 7. Amount 0 gives 8192 (data 0,
  // 64), 1 gives 16383 (127, 127) and -1 gives 1 (1, 0). Amounts past ±1 are clamped to 0..16383.
  const int value = std::clamp(static_cast<int>(std::lround(8192.0 + amount * 8191.0)), 0, 16383);
  return {seconds, kBend, value & 0x7F, value >> 7};
}

std::vector<Phrase> MakePhrases() {
  std::vector<Phrase> all;
  {
    Phrase p{"heldChord", {}, 0.6, 2.0, 60, 0.0, 0.0};
    for (int n : {48, 60, 64, 67}) Note(p.events, n, 0.0, 2.0);
    all.push_back(p);
  }
  {
    Phrase p{"bassLine", {}, 0.3, 1.0, 36, 0.3, 1.0};
    Note(p.events, 36, 0.0, 1.02);  // legato: the next note starts before this one ends
    Note(p.events, 43, 1.0, 1.52);
    Note(p.events, 48, 1.5, 2.0);
    Note(p.events, 41, 2.25, 2.45);  // detached
    Note(p.events, 36, 2.75, 2.95);
    Note(p.events, 43, 3.25, 3.45);
    all.push_back(p);
  }
  {
    Phrase p{"leadLine", {}, 0.3, 1.0, 72, 0.3, 1.0};
    Note(p.events, 72, 0.0, 1.02);
    Note(p.events, 74, 1.0, 1.52);
    Note(p.events, 76, 1.5, 3.0);
    // Eleven bend messages 25 ms apart run from centre to full range, reaching it at 2.0 s. The
    // return starts at 2.1 s, so the bend rests at full range for 100 ms in between.
    for (int i = 0; i <= 10; ++i) p.events.push_back(Bend(1.75 + 0.025 * i, 0.1 * i));       // up ...
    for (int i = 0; i <= 10; ++i) p.events.push_back(Bend(2.1 + 0.025 * i, 1.0 - 0.1 * i));  // ... and back
    // Channel pressure rises from 20 to 120 in steps of 10 every 50 ms, then drops to 0 as the
    // last note ends.
    for (int i = 0; i <= 10; ++i) p.events.push_back({2.4 + 0.05 * i, kPressure, 10 * i + 20, 0});
    p.events.push_back({3.0, kPressure, 0, 0});
    all.push_back(p);
  }
  {
    Phrase p{"oneNote", {}, 0.2, 1.0, 60, 0.2, 1.0};
    Note(p.events, 60, 0.0, 1.0);
    all.push_back(p);
  }
  {
    Phrase p{"repeatedNotes", {}, 0.0, 1.95, 72, 0.02, 0.2};
    // Notes are 0.25 s apart and 0.2 s long, leaving a 50 ms gap before each repeat. Even-numbered
    // notes are loud (112) and odd ones soft (48).
    for (int i = 0; i < 8; ++i) Note(p.events, 72, 0.25 * i, 0.25 * i + 0.2, i % 2 == 0 ? 112 : 48);
    all.push_back(p);
  }
  {
    Phrase p{"arpChord", {}, 0.5, 4.0, 60, 0.0, 0.0};
    for (int n : {60, 64, 67}) Note(p.events, n, 0.0, 4.0);
    all.push_back(p);
  }
  // Events are pushed note by note, so a stable sort by time gives the sorted order. At equal
  // times the push order stays, for example the note-off before the pressure reset at 3.0 s.
  for (Phrase& p : all)
    std::stable_sort(p.events.begin(), p.events.end(),
                     [](const PhraseEvent& a, const PhraseEvent& b) { return a.seconds < b.seconds; });
  return all;
}

const std::vector<Phrase>& Phrases() {
  // Built on the first call and kept for the program's life, so FindPhrase can hand out pointers
  // into it.
  static const std::vector<Phrase> all = MakePhrases();
  return all;
}

}  // namespace

// An exact status comparison is enough because phrase events carry channel 1. The result is 0 when
// the phrase has no note-off.
double Phrase::LastNoteOff() const {
  double last = 0.0;
  for (const PhraseEvent& e : events)
    if (e.status == kOff) last = std::max(last, e.seconds);
  return last;
}

const Phrase* FindPhrase(std::string_view name) {
  for (const Phrase& p : Phrases())
    if (p.name == name) return &p;
  return nullptr;
}

const std::vector<std::string>& PhraseNames() {
  static const std::vector<std::string> names = [] {
    std::vector<std::string> n;
    for (const Phrase& p : Phrases()) n.push_back(p.name);
    return n;
  }();
  return names;
}

Phrase NoteProbe(int note, int velocity, double seconds) {
  // The held window and pitch stretch both run from min(0.3, seconds/2) to the end: a 10 s probe
  // reads 0.3..10 and a 0.4 s probe 0.2..0.4.
  Phrase p{"probe", {}, std::min(0.3, seconds / 2), seconds, note, std::min(0.3, seconds / 2), seconds};
  Note(p.events, note, 0.0, seconds, velocity);
  return p;
}

const Phrase& LevelNote() {
  static const Phrase p = [] {
    Phrase n = NoteProbe(60, 100, kLevelHoldSeconds);
    n.name = "levelNote";
    return n;
  }();
  return p;
}

const Phrase& FullChord() {
  static const Phrase p = [] {
    Phrase c{"fullChord", {}, 0.6, kLevelHoldSeconds, 60, 0.0, 0.0};
    for (int n : {48, 52, 55, 60}) Note(c.events, n, 0.0, kLevelHoldSeconds, 127);
    std::stable_sort(c.events.begin(), c.events.end(),
                     [](const PhraseEvent& a, const PhraseEvent& b) { return a.seconds < b.seconds; });
    return c;
  }();
  return p;
}

// Octaves are added or taken only while the note stays within 0..127, so a note can stay on the
// wrong side: 120 with a split at 127 stays 120. With a split at 60, 67 goes lower to 55 and 48
// goes upper to 60.
int NoteOnSide(int note, int splitPoint, bool upper) {
  if (upper) {
    while (note < splitPoint && note + 12 <= 127) note += 12;
  } else {
    while (note >= splitPoint && note - 12 >= 0) note -= 12;
  }
  return note;
}

std::vector<TimedMidi> PlaceForKeyMode(const Phrase& phrase, int keyMode, int splitPoint, double rate) {
  std::vector<TimedMidi> out;
  std::map<std::pair<int, int>, int> sounding;  // (channel, note) -> phrase notes on it
  auto emit = [&](const PhraseEvent& e, int channel, int note) {
    // Seconds become frames by rounding: 1.02 s at 48 kHz is frame 48960.
    const auto frame = static_cast<std::int64_t>(std::llround(e.seconds * rate));
    const int kind = e.status & 0xF0;
    if (kind == kOn || kind == kOff) {
      int& count = sounding[{channel, note}];
      // A note-on for a (channel, note) already sounding is dropped. A note-off is sent only when
      // the last phrase note on it ends, and one with nothing sounding is dropped.
      if (kind == kOn && count++ > 0) return;
      if (kind == kOff && (count == 0 || --count > 0)) return;
    }
    // Note events carry the moved note; other events keep their own first data byte.
    out.push_back({frame, kind | channel, kind == kOn || kind == kOff ? note : e.data1, e.data2});
  };
  for (const PhraseEvent& e : phrase.events) {
    const int kind = e.status & 0xF0;
    const bool isNote = kind == kOn || kind == kOff;
    // Split-2 sends every event, bends and pressure included, on both channels 1 and 2.
    if (keyMode == kSplit2) {
      emit(e, 0, e.data1);
      emit(e, 1, e.data1);
    } else if (keyMode == kSplit1 && isNote) {
      emit(e, 0, NoteOnSide(e.data1, splitPoint, false));
      emit(e, 0, NoteOnSide(e.data1, splitPoint, true));
    } else {
      emit(e, 0, e.data1);
    }
  }
  // Stable, so events at one frame keep the order the phrase gave them.
  std::stable_sort(out.begin(), out.end(),
                   [](const TimedMidi& a, const TimedMidi& b) { return a.frame < b.frame; });
  return out;
}

}  // namespace mv7::factorycheck
