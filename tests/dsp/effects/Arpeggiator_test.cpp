// The arpeggiator: note orders of the six modes, step timing from the tempo, the swing and the
// host's grid, gate and tie, hold (latch), the fixed tables at their limits, resets, and that the
// audio-thread calls never allocate (this binary counts allocations).
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "dsp/effects/Arpeggiator.h"
#include "tests/common/AllocationCounter.h"

namespace mv7::test {
namespace {

using dsp::Arpeggiator;
using dsp::ArpEvent;
using dsp::ArpMode;

enum Param { kMode = 0, kRange = 1, kRate = 2, kGate = 3, kSwing = 4, kHold = 5 };

constexpr double kRate48k = 48000.0;
constexpr int kRate16th = 3;
constexpr int kRate8th = 6;

double ModeValue(ArpMode m) { return static_cast<int>(m) / 5.0; }
double RangeValue(int octaves) { return (octaves - 1) / 3.0; }
double RateValue(int index) { return index / 11.0; }
double GateValue(double fraction) { return (fraction - 0.05) / 0.95; }
double SwingValue(double swing) { return (swing - 0.5) / 0.25; }

// An event placed on the absolute sample clock of a run of blocks.
struct Timed {
  long long time;
  ArpEvent e;
};

// Drives an arpeggiator block by block like the instrument does, keeping every event with its
// absolute time. The buffer carries guard entries behind `capacity` to catch writes past it.
struct Driver {
  Arpeggiator arp;
  long long clock = 0;  // samples rendered so far
  double ppq = 0.0;
  bool transport = false;
  std::vector<Timed> events;

  Driver() { arp.Prepare(kRate48k); }

  int Block(int frames, int capacity = 256) {
    constexpr int kGuard = 8;
    std::vector<ArpEvent> buffer(static_cast<std::size_t>(capacity + kGuard));
    for (ArpEvent& e : buffer) e.offset = -12345;
    const int n = arp.GenerateEvents(frames, buffer.data(), capacity, ppq, transport);
    EXPECT_GE(n, 0);
    EXPECT_LE(n, capacity);
    for (int i = capacity; i < capacity + kGuard; ++i)
      EXPECT_EQ(buffer[static_cast<std::size_t>(i)].offset, -12345);
    int last = 0;
    for (int i = 0; i < n; ++i) {
      const ArpEvent& e = buffer[static_cast<std::size_t>(i)];
      EXPECT_GE(e.offset, last) << "events are written in time order";
      EXPECT_LT(e.offset, frames);
      last = e.offset;
      events.push_back({clock + e.offset, e});
    }
    clock += frames;
    if (transport) ppq += frames * arp.Tempo() / 60.0 / kRate48k;
    return n;
  }

  void Run(long long samples, int frames = 512, int capacity = 256) {
    const long long end = clock + samples;
    while (clock < end) Block(static_cast<int>(std::min<long long>(frames, end - clock)), capacity);
  }

  void Press(std::initializer_list<int> notes, double velocity = 0.8, int channel = 0) {
    for (int n : notes) arp.NoteOn(n, velocity, channel);
  }
  void Release(std::initializer_list<int> notes) {
    for (int n : notes) arp.NoteOff(n);
  }

  std::vector<int> NoteOns() const {
    std::vector<int> out;
    for (const Timed& t : events) {
      if (t.e.noteOn) out.push_back(t.e.note);
    }
    return out;
  }
  // Start times of the steps (distinct note-on times).
  std::vector<long long> StepTimes() const {
    std::vector<long long> out;
    for (const Timed& t : events) {
      if (t.e.noteOn && (out.empty() || out.back() != t.time)) out.push_back(t.time);
    }
    return out;
  }
  // Notes the instrument would still be sounding after the events so far.
  std::multiset<int> Sounding() const {
    std::multiset<int> on;
    for (const Timed& t : events) {
      if (t.e.noteOn) {
        on.insert(t.e.note);
      } else if (auto it = on.find(t.e.note); it != on.end()) {
        on.erase(it);
      }
    }
    return on;
  }
};

std::vector<int> Head(const std::vector<int>& v, std::size_t n) {
  return std::vector<int>(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(std::min(n, v.size())));
}

// --- Note orders -----------------------------------------------------------------------------

struct OrderCase {
  const char* name;
  ArpMode mode;
  int range;
  std::vector<int> pressed;   // in press order
  std::vector<int> expected;  // first note-ons, one per step
};

void PrintTo(const OrderCase& c, std::ostream* os) { *os << c.name; }

class ArpOrder : public ::testing::TestWithParam<OrderCase> {};

TEST_P(ArpOrder, PlaysTheNotesInOrder) {
  const OrderCase& c = GetParam();
  Driver d;
  d.arp.SetParameter(kMode, ModeValue(c.mode));
  d.arp.SetParameter(kRange, RangeValue(c.range));
  for (int n : c.pressed) d.arp.NoteOn(n, 0.8, 0);
  // 1/16 at 120 bpm: a step every 6000 samples; 512-sample blocks cross many step boundaries.
  d.Run(6000LL * static_cast<long long>(c.expected.size()) - 1);
  EXPECT_EQ(d.NoteOns(), c.expected);
}

const OrderCase kOrderCases[] = {
    {"UpRange2", ArpMode::Up, 2, {60, 64, 67}, {60, 64, 67, 72, 76, 79, 60, 64}},
    {"DownRange2", ArpMode::Down, 2, {60, 64, 67}, {79, 76, 72, 67, 64, 60, 79, 76}},
    // Period 10: the top and bottom are not repeated at the turns.
    {"UpDownRange2", ArpMode::UpDown, 2, {60, 64, 67}, {60, 64, 67, 72, 76, 79, 76, 72, 67, 64, 60, 64, 67}},
    {"UpDownOneNote", ArpMode::UpDown, 1, {60}, {60, 60, 60, 60}},
    // Press order, not pitch order, repeated an octave up.
    {"PlayedRange2", ArpMode::Played, 2, {67, 60, 64}, {67, 60, 64, 79, 72, 76, 67}},
    // 132 is above the keyboard: the octave-up step is passed over.
    {"UpNote120Range2", ArpMode::Up, 2, {120}, {120, 120, 120, 120}},
    {"DownNote120Range2", ArpMode::Down, 2, {120}, {120, 120, 120}},
    {"UpDownNote120Range2", ArpMode::UpDown, 2, {120}, {120, 120, 120}},
};

INSTANTIATE_TEST_SUITE_P(Modes, ArpOrder, ::testing::ValuesIn(kOrderCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Arpeggiator, ChordPlaysAllHeldNotesOctaveByOctave) {
  Driver d;
  d.arp.SetParameter(kMode, ModeValue(ArpMode::Chord));
  d.arp.SetParameter(kRange, RangeValue(3));
  d.Press({67, 60, 64});
  d.Run(4 * 6000 - 1);
  std::map<long long, std::vector<int>> steps;
  for (const Timed& t : d.events) {
    if (t.e.noteOn) steps[t.time].push_back(t.e.note);
  }
  const std::vector<std::vector<int>> expected{{60, 64, 67}, {72, 76, 79}, {84, 88, 91}, {60, 64, 67}};
  ASSERT_EQ(steps.size(), expected.size());
  std::size_t i = 0;
  for (const auto& [time, notes] : steps) {
    EXPECT_EQ(time, static_cast<long long>(i) * 6000);
    EXPECT_EQ(notes, expected[i]);
    ++i;
  }
}

TEST(Arpeggiator, ChordLeavesOutNotesAboveTheKeyboard) {
  Driver d;
  d.arp.SetParameter(kMode, ModeValue(ArpMode::Chord));
  d.arp.SetParameter(kRange, RangeValue(2));
  d.Press({110, 120});
  d.Run(3 * 6000 - 1);
  EXPECT_EQ(d.NoteOns(), (std::vector<int>{110, 120, 122, 110, 120}));
}

TEST(Arpeggiator, RandomPicksEveryHeldNoteAndOctaveAndNothingElse) {
  Driver d;
  d.arp.SetParameter(kMode, ModeValue(ArpMode::Random));
  d.arp.SetParameter(kRange, RangeValue(2));
  d.arp.SetParameter(kRate, RateValue(0));  // 1/64: 1500 samples
  d.Press({60, 64, 67});
  d.Run(1500LL * 300);
  const std::set<int> allowed{60, 64, 67, 72, 76, 79};
  std::map<int, int> seen;
  for (int n : d.NoteOns()) {
    EXPECT_TRUE(allowed.count(n)) << n;
    ++seen[n];
  }
  EXPECT_EQ(seen.size(), allowed.size());
  for (const auto& [note, count] : seen) EXPECT_GT(count, 20) << note;  // 50 expected of each
}

TEST(Arpeggiator, EventsCarryTheHeldVelocityAndChannel) {
  Driver d;
  d.arp.NoteOn(60, 0.25, 3);
  d.arp.NoteOn(64, 2.0, 20);  // clamped to 1 and 15
  d.arp.NoteOn(-1, 0.5, 0);   // outside the keyboard: ignored
  d.arp.NoteOn(128, 0.5, 0);
  d.Run(2 * 6000 - 1);
  ASSERT_EQ(d.arp.HeldCount(), 2);
  std::vector<ArpEvent> ons, offs;
  for (const Timed& t : d.events) (t.e.noteOn ? ons : offs).push_back(t.e);
  ASSERT_EQ(ons.size(), 2u);
  EXPECT_EQ(ons[0].note, 60);
  EXPECT_EQ(ons[0].channel, 3);
  EXPECT_DOUBLE_EQ(ons[0].velocity, static_cast<double>(0.25f));
  EXPECT_EQ(ons[1].note, 64);
  EXPECT_EQ(ons[1].channel, 15);
  EXPECT_DOUBLE_EQ(ons[1].velocity, 1.0);
  ASSERT_FALSE(offs.empty());
  for (const ArpEvent& e : offs) {
    EXPECT_EQ(e.channel, 0);
    EXPECT_EQ(e.velocity, 0.0);
  }
}

// --- Timing ----------------------------------------------------------------------------------

std::vector<long long> Gaps(const std::vector<long long>& times) {
  std::vector<long long> out;
  for (std::size_t i = 1; i < times.size(); ++i) out.push_back(times[i] - times[i - 1]);
  return out;
}

TEST(Arpeggiator, SixteenthsAt120BpmAre6000Samples) {
  Driver d;
  d.Press({60, 64});
  d.Run(6000LL * 5 - 1, 333);
  EXPECT_EQ(d.StepTimes(), (std::vector<long long>{0, 6000, 12000, 18000, 24000}));
}

TEST(Arpeggiator, StepLengthFollowsTempoAndRate) {
  // 1/8 triplet at 90 bpm: 1/3 quarter of 32000 samples.
  Driver d;
  d.arp.SetTempo(90.0);
  d.arp.SetParameter(kRate, RateValue(4));
  d.Press({60});
  d.Run(32000LL, 1000);
  const auto gaps = Gaps(d.StepTimes());
  ASSERT_GE(gaps.size(), 2u);
  for (long long g : gaps) EXPECT_NEAR(static_cast<double>(g), 32000.0 / 3.0, 1.0);
}

TEST(Arpeggiator, SwingAlternatesLongAndShortStepsWhileStopped) {
  Driver d;
  d.arp.SetParameter(kSwing, SwingValue(0.75));
  d.Press({60, 64, 67});
  d.Run(48000);
  const auto gaps = Gaps(d.StepTimes());
  ASSERT_GE(gaps.size(), 6u);
  for (std::size_t i = 0; i < gaps.size(); ++i) EXPECT_EQ(gaps[i], i % 2 == 0 ? 9000 : 3000) << i;
}

TEST(Arpeggiator, RunningTransportLocksStepsToTheBeatGrid) {
  // At 1.1 quarter notes with 1/8: the pattern starts at once, then waits for 1.5 (9600 samples
  // at 24000 samples per quarter), then every 12000.
  Driver d;
  d.transport = true;
  d.ppq = 1.1;
  d.arp.SetParameter(kRate, RateValue(kRate8th));
  d.Press({60, 64});
  d.Run(9600 + 3 * 12000, 480);
  EXPECT_EQ(d.StepTimes(), (std::vector<long long>{0, 9600, 21600, 33600}));
}

TEST(Arpeggiator, RunningTransportSwingDelaysTheSecondStepOfEachPair) {
  // 1/16 pairs span half a quarter (12000 samples); swing 0.75 puts the second step at 3/4 of it.
  Driver d;
  d.transport = true;
  d.ppq = 4.0;
  d.arp.SetParameter(kSwing, SwingValue(0.75));
  d.Press({60, 64});
  d.Run(36000, 256);
  EXPECT_EQ(d.StepTimes(), (std::vector<long long>{0, 9000, 12000, 21000, 24000, 33000}));
}

TEST(Arpeggiator, PositionJustBelowAGridLineCountsAsOnIt) {
  // A host position a rounding error short of 2.0 must not give a second step one sample later.
  Driver d;
  d.transport = true;
  d.ppq = 2.0 - 1e-12;
  d.Press({60, 64});
  d.Run(13000, 500);
  EXPECT_EQ(d.StepTimes(), (std::vector<long long>{0, 6000, 12000}));
}

TEST(Arpeggiator, PositionThatIsNotANumberFallsBackToPlainSteps) {
  Driver d;
  d.transport = true;
  d.ppq = std::numeric_limits<double>::quiet_NaN();
  d.Press({60, 64});
  d.Run(13000, 500);
  EXPECT_EQ(d.StepTimes(), (std::vector<long long>{0, 6000, 12000}));
}

TEST(Arpeggiator, TempoIgnoresNonsense) {
  Arpeggiator arp;
  arp.SetTempo(140.0);
  for (double bad :
       {0.0, -10.0, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}) {
    arp.SetTempo(bad);
    EXPECT_EQ(arp.Tempo(), 140.0) << bad;
  }
}

// --- Gate, tie -------------------------------------------------------------------------------

TEST(Arpeggiator, HalfGateEndsTheNoteHalfwayThroughTheStep) {
  Driver d;
  d.Press({60, 64});
  d.Run(12000 - 1);
  ASSERT_EQ(d.events.size(), 4u);
  const long long expected[] = {0, 3000, 6000, 9000};
  const bool on[] = {true, false, true, false};
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(d.events[i].time, expected[i]) << i;
    EXPECT_EQ(d.events[i].e.noteOn != 0, on[i]) << i;
  }
}

TEST(Arpeggiator, ShortGateAndLongGate) {
  for (const double gate : {0.05, 0.9}) {
    Driver d;
    d.arp.SetParameter(kGate, GateValue(gate));
    d.Press({60});
    d.Run(5999);
    ASSERT_EQ(d.events.size(), 2u) << gate;
    EXPECT_EQ(d.events[1].time, static_cast<long long>(std::llround(gate * 6000.0))) << gate;
  }
}

TEST(Arpeggiator, FullGateTiesEachStepIntoTheNext) {
  Driver d;
  d.arp.SetParameter(kGate, 1.0);
  d.Press({60, 64});
  d.Run(12001);
  // Step 2: the new note starts before the old one ends, at the same sample (a glide on a solo part).
  ASSERT_EQ(d.events.size(), 5u);
  EXPECT_EQ(d.events[0].time, 0);
  EXPECT_TRUE(d.events[0].e.noteOn);
  EXPECT_EQ(d.events[1].time, 6000);
  EXPECT_TRUE(d.events[1].e.noteOn);
  EXPECT_EQ(d.events[1].e.note, 64);
  EXPECT_EQ(d.events[2].time, 6000);
  EXPECT_FALSE(d.events[2].e.noteOn);
  EXPECT_EQ(d.events[2].e.note, 60);
  EXPECT_EQ(d.events[3].time, 12000);
  EXPECT_EQ(d.events[3].e.note, 60);
  EXPECT_EQ(d.events[4].e.note, 64);
  EXPECT_FALSE(d.events[4].e.noteOn);
}

TEST(Arpeggiator, FullGateOnARepeatedNoteStrikesItAgain) {
  Driver d;
  d.arp.SetParameter(kGate, 1.0);
  d.Press({60});
  d.Run(6001);
  ASSERT_EQ(d.events.size(), 3u);
  EXPECT_TRUE(d.events[0].e.noteOn);
  EXPECT_FALSE(d.events[1].e.noteOn);  // the old one ends first ...
  EXPECT_TRUE(d.events[2].e.noteOn);   // ... then it starts again
  EXPECT_EQ(d.events[1].time, 6000);
  EXPECT_EQ(d.events[2].time, 6000);
  EXPECT_EQ(d.Sounding().size(), 1u);
}

// --- Keys, hold, stopping --------------------------------------------------------------------

TEST(Arpeggiator, ReleasingAllKeysStopsThePatternAndEndsItsNotes) {
  Driver d;
  d.arp.SetParameter(kGate, 1.0);
  d.Press({60, 64});
  d.Run(7000);
  d.Release({60, 64});
  d.Run(12000);
  EXPECT_FALSE(d.arp.Running());
  EXPECT_TRUE(d.Sounding().empty());
  const std::size_t before = d.events.size();
  d.Run(24000);
  EXPECT_EQ(d.events.size(), before);
}

TEST(Arpeggiator, AFirstKeyAfterSilenceRestartsAtTheNextBlock) {
  Driver d;
  d.Press({60, 64, 67});
  d.Run(13000);
  d.Release({60, 64, 67});
  d.Run(10000);
  const long long pressedAt = d.clock;
  const std::size_t before = d.events.size();
  d.Press({62, 65});
  d.Run(6001);
  ASSERT_GT(d.events.size(), before);
  EXPECT_EQ(d.events[before].time, pressedAt);
  EXPECT_EQ(d.NoteOns().back(), 65);
  EXPECT_EQ(d.NoteOns()[d.NoteOns().size() - 2], 62);
}

TEST(Arpeggiator, HoldLatchesAndANewChordReplacesThePattern) {
  Driver d;
  d.arp.SetParameter(kHold, 1.0);
  d.Press({60, 64, 67});
  d.Run(6000LL * 3 - 1);
  d.Release({60, 64, 67});
  d.Run(6000LL * 3);
  EXPECT_EQ(d.arp.HeldCount(), 3);
  EXPECT_EQ(Head(d.NoteOns(), 6), (std::vector<int>{60, 64, 67, 60, 64, 67}));

  // A new chord after all keys were up: only its notes, from its first step.
  d.events.clear();
  const long long pressedAt = d.clock;
  d.Press({62, 65});
  d.Run(6000LL * 3 - 1);
  EXPECT_EQ(d.NoteOns(), (std::vector<int>{62, 65, 62}));
  EXPECT_EQ(d.StepTimes().front(), pressedAt);
  EXPECT_EQ(d.arp.HeldCount(), 2);

  // A key added while the chord is down joins it.
  d.Press({69});
  EXPECT_EQ(d.arp.HeldCount(), 3);
}

TEST(Arpeggiator, SwitchingHoldOffDropsTheReleasedKeys) {
  Driver d;
  d.arp.SetParameter(kHold, 1.0);
  d.Press({60, 64, 67});
  d.Release({60, 67});  // 64 stays down
  d.arp.SetParameter(kHold, 0.0);
  EXPECT_FALSE(d.arp.Hold());
  EXPECT_EQ(d.arp.HeldCount(), 1);
  d.Run(6000LL * 3 - 1);
  EXPECT_EQ(d.NoteOns(), (std::vector<int>{64, 64, 64}));

  d.arp.SetParameter(kHold, 1.0);
  d.Release({64});
  d.arp.SetParameter(kHold, 0.0);
  EXPECT_EQ(d.arp.HeldCount(), 0);
  d.Run(12000);
  EXPECT_FALSE(d.arp.Running());
  EXPECT_TRUE(d.Sounding().empty());
}

TEST(Arpeggiator, SeventeenthKeyIsNotAddedButTracked) {
  Driver d;
  for (int n = 40; n < 57; ++n) d.arp.NoteOn(n, 0.5, 0);
  EXPECT_EQ(d.arp.HeldCount(), Arpeggiator::kMaxHeld);
  d.Run(6000LL * 17 - 1);
  const auto ons = d.NoteOns();
  EXPECT_EQ(ons.size(), 17u);
  EXPECT_EQ(std::count(ons.begin(), ons.end(), 56), 0);
  EXPECT_EQ(ons.back(), 40);  // the 17th step wraps round
  // Releasing a held key frees a place; the key past the limit was only tracked, not stored.
  d.arp.NoteOff(40);
  d.arp.NoteOff(56);
  EXPECT_EQ(d.arp.HeldCount(), 15);
}

TEST(Arpeggiator, HeldKeysStaySortedAndPlayedOrderFollowsTheLatestPress) {
  Driver d;
  d.arp.SetParameter(kMode, ModeValue(ArpMode::Played));
  d.Press({64, 60, 67});
  d.Press({60});  // pressed again (another channel, same key): now the latest
  d.Run(6000LL * 3 - 1);
  EXPECT_EQ(d.NoteOns(), (std::vector<int>{64, 67, 60}));
}

// --- Limits of the tables and the buffer -------------------------------------------------------

TEST(Arpeggiator, MoreThan32SoundingNotesAreWrittenButNotTracked) {
  // Three 16-note chords started within one long gate: 48 notes sound at once.
  Driver d;
  d.arp.SetParameter(kMode, ModeValue(ArpMode::Chord));
  d.arp.SetParameter(kGate, GateValue(0.9));
  for (int chord = 0; chord < 3; ++chord) {
    for (int i = 0; i < 16; ++i) d.arp.NoteOn(20 + 16 * chord + i, 0.5, 0);
    d.Run(64);
    EXPECT_LE(d.arp.SoundingCount(), Arpeggiator::kMaxSounding);
    for (int i = 0; i < 16; ++i) d.arp.NoteOff(20 + 16 * chord + i);
  }
  EXPECT_EQ(d.NoteOns().size(), 48u);
  EXPECT_EQ(d.arp.SoundingCount(), Arpeggiator::kMaxSounding);
  d.Run(12000);
  EXPECT_EQ(d.arp.SoundingCount(), 0);
  EXPECT_EQ(d.Sounding().size(), 16u);  // the untracked ones are the instrument's to release
}

TEST(Arpeggiator, TinyBufferIsNeverOverrun) {
  Driver d;
  d.arp.SetParameter(kMode, ModeValue(ArpMode::Chord));
  for (int i = 0; i < 16; ++i) d.arp.NoteOn(40 + i, 0.5, 0);
  EXPECT_EQ(d.Block(512, 5), 5);  // truncated: the first five notes of the chord
  d.Run(30000, 512, 1);
  d.Run(30000, 512, 5);
}

TEST(Arpeggiator, AFullBufferDelaysEventsInsteadOfLosingThem) {
  // 1/64 at 960 bpm is 187.5 samples; a tied 16-note chord writes 32 events a step, far more than
  // 256 fit in a 4096-sample block. Every note started must still be ended.
  Driver d;
  d.arp.SetTempo(960.0);
  d.arp.SetParameter(kMode, ModeValue(ArpMode::Chord));
  d.arp.SetParameter(kRange, RangeValue(2));
  d.arp.SetParameter(kRate, RateValue(0));
  d.arp.SetParameter(kGate, 1.0);
  for (int i = 0; i < 16; ++i) d.arp.NoteOn(40 + i, 0.5, 0);
  int filled = 0;
  for (int b = 0; b < 20; ++b) filled = std::max(filled, d.Block(4096));
  EXPECT_GT(filled, 200);
  EXPECT_LE(d.Sounding().size(), 16u);  // never more than one chord at a time
  for (int i = 0; i < 16; ++i) d.arp.NoteOff(40 + i);
  for (int b = 0; b < 4; ++b) d.Block(4096);
  EXPECT_TRUE(d.Sounding().empty());
  EXPECT_EQ(d.arp.SoundingCount(), 0);
}

TEST(Arpeggiator, NoBufferOrNoFramesWritesNothing) {
  Arpeggiator arp;
  arp.NoteOn(60, 1.0, 0);
  ArpEvent e[4];
  EXPECT_EQ(arp.GenerateEvents(0, e, 4, 0.0, false), 0);
  EXPECT_EQ(arp.GenerateEvents(64, nullptr, 4, 0.0, false), 0);
  EXPECT_EQ(arp.GenerateEvents(64, e, 0, 0.0, false), 0);
  EXPECT_EQ(arp.GenerateEvents(64, e, 4, 0.0, false), 1);
}

// --- Parameters and reset --------------------------------------------------------------------

TEST(Arpeggiator, ParametersMapWithHalfAwayFromZeroRounding) {
  Arpeggiator arp;
  EXPECT_EQ(arp.Mode(), ArpMode::Up);
  EXPECT_EQ(arp.Range(), 1);
  EXPECT_EQ(arp.RateIndex(), kRate16th);
  EXPECT_DOUBLE_EQ(arp.Gate(), 0.5);
  EXPECT_DOUBLE_EQ(arp.Swing(), 0.5);

  arp.SetParameter(kMode, 0.1);  // 0.5 rounds up
  EXPECT_EQ(arp.Mode(), ArpMode::Down);
  arp.SetParameter(kMode, 7.0);  // clamped to 1
  EXPECT_EQ(arp.Mode(), ArpMode::Chord);
  arp.SetParameter(kRange, 0.5);  // 1.5 rounds up
  EXPECT_EQ(arp.Range(), 3);
  arp.SetParameter(kRange, std::numeric_limits<double>::quiet_NaN());
  EXPECT_EQ(arp.Range(), 1);
  arp.SetParameter(kRate, 1.0);
  EXPECT_EQ(arp.RateIndex(), 11);
  arp.SetParameter(kGate, 0.0);
  EXPECT_DOUBLE_EQ(arp.Gate(), 0.05);
  arp.SetParameter(kGate, 1.0);
  EXPECT_DOUBLE_EQ(arp.Gate(), 1.0);
  arp.SetParameter(kSwing, 1.0);
  EXPECT_DOUBLE_EQ(arp.Swing(), 0.75);
  arp.SetParameter(kHold, 0.5);
  EXPECT_TRUE(arp.Hold());
  arp.SetParameter(kHold, 0.49);
  EXPECT_FALSE(arp.Hold());
  arp.SetParameter(6, 1.0);  // unused
  arp.SetParameter(-1, 1.0);
  EXPECT_EQ(arp.RateIndex(), 11);
}

TEST(Arpeggiator, ResetForgetsKeysAndNotesAndKeepsSettings) {
  Driver d;
  d.arp.SetParameter(kMode, ModeValue(ArpMode::Down));
  d.arp.SetParameter(kHold, 1.0);
  const auto before = d.arp.ResetCounter();
  d.Press({60, 64});
  d.Run(3000);
  ASSERT_GT(d.arp.SoundingCount(), 0);
  d.arp.Reset();
  EXPECT_EQ(d.arp.ResetCounter(), before + 1);
  EXPECT_EQ(d.arp.HeldCount(), 0);
  EXPECT_EQ(d.arp.SoundingCount(), 0);
  EXPECT_FALSE(d.arp.Running());
  EXPECT_EQ(d.arp.Mode(), ArpMode::Down);
  EXPECT_TRUE(d.arp.Hold());
  const std::size_t events = d.events.size();
  d.Run(24000);
  EXPECT_EQ(d.events.size(), events);  // the instrument releases what was sounding

  // Keys that were down before the reset are forgotten: their release changes nothing, and the
  // next key is a first key again.
  d.Release({60, 64});
  d.Press({67});
  d.Run(100);
  EXPECT_EQ(d.NoteOns().back(), 67);

  d.arp.Prepare(0.0);  // a rate <= 0 means 48000, and Prepare resets too
  EXPECT_EQ(d.arp.ResetCounter(), before + 2);
  EXPECT_EQ(d.arp.HeldCount(), 0);
}

TEST(Arpeggiator, PrepareSetsTheRate) {
  Driver d;
  d.arp.Prepare(96000.0);
  d.Press({60, 64});
  d.Run(12000LL * 3 - 1);
  EXPECT_EQ(d.StepTimes(), (std::vector<long long>{0, 12000, 24000}));
}

TEST(Arpeggiator, PassesAudioUnchanged) {
  Arpeggiator arp;
  arp.NoteOn(60, 1.0, 0);
  double l = 0.25, r = -0.5;
  arp.Process(l, r);
  EXPECT_EQ(l, 0.25);
  EXPECT_EQ(r, -0.5);
}

// --- Real-time safety --------------------------------------------------------------------------

TEST(Arpeggiator, AllocationCounterSeesAllocations) {
  CountAllocations counting;
  auto probe = std::make_unique<std::array<double, 16>>();
  EXPECT_EQ(counting.Count(), 1);
}

TEST(Arpeggiator, AudioThreadCallsNeverAllocate) {
  auto arp = std::make_unique<Arpeggiator>();
  arp->Prepare(48000.0);
  std::vector<ArpEvent> buffer(256);

  long allocations = 0;
  double ppq = 0.0;
  {
    CountAllocations counting;
    for (int round = 0; round < 60; ++round) {
      arp->SetParameter(kMode, (round % 6) / 5.0);
      arp->SetParameter(kRange, (round % 4) / 3.0);
      arp->SetParameter(kRate, (round % 12) / 11.0);
      arp->SetParameter(kGate, (round % 5) / 4.0);
      arp->SetParameter(kSwing, (round % 3) / 2.0);
      arp->SetParameter(kHold, round % 7 < 3 ? 1.0 : 0.0);
      arp->SetTempo(80.0 + 7.0 * round);
      for (int i = 0; i < 20; ++i) arp->NoteOn(36 + (round * 5 + i * 3) % 90, 0.7, i % 3);
      for (int b = 0; b < 8; ++b) {
        arp->GenerateEvents(1024, buffer.data(), 256, ppq, round % 2 == 0);
        ppq += 1024 * 2.0 / 48000.0;
      }
      for (int i = 0; i < 20; i += 2) arp->NoteOff(36 + (round * 5 + i * 3) % 90);
      arp->GenerateEvents(1024, buffer.data(), 256, ppq, false);
      if (round % 9 == 0) arp->Reset();
    }
    allocations = counting.Count();
  }
  EXPECT_EQ(allocations, 0);
}

}  // namespace
}  // namespace mv7::test
