// The take-over rule as sequences of knob messages against a simulated continuous parameter:
// each step is a controller value (or a change made elsewhere, or a rebuild of the entry) and
// what the parameter holds afterwards.
#include <gtest/gtest.h>

#include <vector>

#include "midilink/CcTakeover.h"

namespace mv7::midilink {
namespace {

// One event of a sequence: only kCc goes through the rule, and the other kinds change the
// parameter or the state around it.
struct Step {
  enum Kind { kCc, kPageEdit, kRebuild } kind = kCc;
  int cc = 0;            // kCc: the knob's value
  double value = 0.0;    // kPageEdit: the value set elsewhere; kCc: the value expected after
  bool applies = false;  // kCc: whether the rule moves the parameter
};

// The second argument is the parameter value expected after the message, whether or not the rule
// moves it.
Step Cc(int cc, double after, bool applies) { return {Step::kCc, cc, after, applies}; }
Step PageEdit(double value) { return {Step::kPageEdit, 0, value, false}; }
// Every field but the kind keeps its default.
Step Rebuild() { return {Step::kRebuild}; }

// The mode is passed raw, so out-of-range modes such as 7 and -1 reach ApplyCcTakeover as they
// are.
struct Sequence {
  const char* what;
  int mode;
  double start;
  std::vector<Step> steps;
};

TEST(CcTakeover, SequencesPerMode) {
  // Worked case, "scaling maps the remaining travel": the first CC 27 only records. CC 77 covers
  // 50 of the 100 steps left above 27, so it moves 0.5 halfway to 1, giving 0.75. A repeated 77
  // does not apply. CC 52 then covers 25 of the 77 steps below, taking 25/77 of 0.75 off.
  const std::vector<Sequence> sequences = {
      {"jump follows every message",
       kKnobJump,
       0.5,
       {Cc(10, 10 / 127.0, true), Cc(127, 1.0, true), Cc(0, 0.0, true)}},
      {"pick-up sweeps past the value",
       kKnobPickUp,
       0.5,
       {Cc(10, 0.5, false), Cc(20, 0.5, false), Cc(30, 0.5, false), Cc(70, 70 / 127.0, true),
        Cc(60, 60 / 127.0, true), Cc(5, 5 / 127.0, true)}},
      {"pick-up lands on the value", kKnobPickUp, 64 / 127.0, {Cc(64, 64 / 127.0, true), Cc(0, 0.0, true)}},
      {"pick-up lets go after a page edit",
       kKnobPickUp,
       0.0,
       {Cc(0, 0.0, true), PageEdit(0.9), Cc(10, 0.9, false), Cc(100, 0.9, false), Cc(110, 0.9, false),
        Cc(115, 115 / 127.0, true)}},
      {"pick-up needs catching again after a rebuild",
       kKnobPickUp,
       0.0,
       {Cc(0, 0.0, true), Cc(50, 50 / 127.0, true), Rebuild(), Cc(60, 50 / 127.0, false)}},
      {"scaling records, then reaches both ends",
       kKnobScaling,
       0.8,
       {Cc(64, 0.8, false), Cc(127, 1.0, true), Cc(0, 0.0, true)}},
      {"scaling maps the remaining travel",
       kKnobScaling,
       0.5,
       {Cc(27, 0.5, false), Cc(77, 0.75, true), Cc(77, 0.75, false),
        Cc(52, 0.75 - 25.0 / 77.0 * 0.75, true)}},
      {"scaling re-anchors after a page edit",
       kKnobScaling,
       0.5,
       {Cc(0, 0.5, false), Cc(127, 1.0, true), PageEdit(0.2), Cc(63, 0.2 - 64.0 / 127.0 * 0.2, true)}},
      {"scaling only records after a rebuild",
       kKnobScaling,
       0.5,
       {Cc(10, 0.5, false), Cc(20, 0.5 + 10.0 / 117.0 * 0.5, true), Rebuild(),
        Cc(100, 0.5 + 10.0 / 117.0 * 0.5, false)}},
      {"a mode out of range scales", 7, 0.8, {Cc(64, 0.8, false), Cc(127, 1.0, true)}},
      {"a negative mode scales", -1, 0.8, {Cc(64, 0.8, false), Cc(127, 1.0, true)}},
  };

  for (const Sequence& seq : sequences) {
    SCOPED_TRACE(seq.what);
    CcTakeoverState state;
    double param = seq.start;
    for (std::size_t i = 0; i < seq.steps.size(); ++i) {
      SCOPED_TRACE(testing::Message() << "step " << i);
      const Step& s = seq.steps[i];
      // A page edit changes only the parameter, so afterwards it differs from state.lastSetValue.
      if (s.kind == Step::kPageEdit) {
        param = s.value;
        continue;
      }
      if (s.kind == Step::kRebuild) {
        // A rebuild drops everything the rule recorded, as a newly made entry would.
        state = CcTakeoverState{};
        continue;
      }
      const CcTakeoverResult r = ApplyCcTakeover(state, seq.mode, s.cc, param);
      EXPECT_EQ(r.apply, s.applies);
      if (r.apply) {
        param = r.value;
        // Written only when the rule applies, so lastSetValue lags behind any page edit that
        // follows.
        state.lastSetValue = param;  // as the caller does after reading the parameter back
      }
      EXPECT_NEAR(param, s.value, 1e-12);
      // lastCc follows every CC message, whether or not it moved the parameter.
      EXPECT_EQ(state.lastCc, s.cc);
    }
  }
}

// Only 0, 1 and 2 name their own modes; 3 and negative values fall back to scaling.
TEST(CcTakeover, KnobModesOutsideTheRangeCountAsScaling) {
  EXPECT_EQ(EffectiveKnobMode(0), kKnobJump);
  EXPECT_EQ(EffectiveKnobMode(1), kKnobPickUp);
  EXPECT_EQ(EffectiveKnobMode(2), kKnobScaling);
  EXPECT_EQ(EffectiveKnobMode(3), kKnobScaling);
  EXPECT_EQ(EffectiveKnobMode(-5), kKnobScaling);
}

}  // namespace
}  // namespace mv7::midilink
