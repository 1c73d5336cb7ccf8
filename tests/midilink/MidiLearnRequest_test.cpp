// Reading the page's learn requests: each operation with its keys, mistyped and out-of-range
// keys, and a seeded run of mutated requests that must never throw or pass on an index or a
// controller outside their ranges.
#include <gtest/gtest.h>

#include <chrono>
#include <iostream>
#include <random>
#include <string>
#include <vector>

#include "midilink/JsonMutator.h"
#include "midilink/MidiLearnRequest.h"

namespace mv7::midilink {
namespace {

// The payload and the fields expected from it; -1 marks an index or a controller that is absent or
// refused.
struct Case {
  const char* payload;
  MidiLearnOp op;
  bool active;
  int paramIdx;
  int cc;
};

TEST(MidiLearnRequest, ReadsEachOperationAndRefusesWhatIsOutOfRange) {
  using Op = MidiLearnOp;
  // The cases show that only a JSON true sets active, and 1 does not. An index must be an integer
  // without a fraction, so 5.0 and "5" are refused, while 188 is kept and 200 is not. Each key is
  // judged on its own, so cc 128 is dropped while paramIdx 17 is kept. An unknown or non-string
  // op, a missing op, an array, cut text or empty text all give kNone with defaults.
  const std::vector<Case> cases = {
      {R"({"op":"setActive","active":true})", Op::kSetActive, true, -1, -1},
      {R"({"op":"setActive","active":1})", Op::kSetActive, false, -1, -1},
      {R"({"op":"setActive"})", Op::kSetActive, false, -1, -1},
      {R"({"op":"selectTarget","paramIdx":5})", Op::kSelectTarget, false, 5, -1},
      {R"({"op":"selectTarget","paramIdx":null})", Op::kSelectTarget, false, -1, -1},
      {R"({"op":"selectTarget","paramIdx":3.5})", Op::kSelectTarget, false, -1, -1},
      {R"({"op":"selectTarget","paramIdx":5.0})", Op::kSelectTarget, false, -1, -1},
      {R"({"op":"selectTarget","paramIdx":200})", Op::kSelectTarget, false, -1, -1},
      {R"({"op":"selectTarget","paramIdx":"5"})", Op::kSelectTarget, false, -1, -1},
      {R"({"op":"assign","paramIdx":188,"cc":127})", Op::kAssign, false, 188, 127},
      {R"({"op":"assign","paramIdx":17,"cc":128})", Op::kAssign, false, 17, -1},
      {R"({"op":"assign","paramIdx":-1,"cc":-5})", Op::kAssign, false, -1, -1},
      {R"({"op":"assign","paramIdx":18446744073709551615,"cc":4294967297})", Op::kAssign, false, -1, -1},
      {R"({"op":"clearTarget","paramIdx":66})", Op::kClearTarget, false, 66, -1},
      {R"({"op":"clearAll"})", Op::kClearAll, false, -1, -1},
      {R"({"op":"save"})", Op::kSave, false, -1, -1},
      {R"({"op":"load"})", Op::kLoad, false, -1, -1},
      {R"({"op":"setDefault"})", Op::kSetDefault, false, -1, -1},
      {R"({"op":"rename"})", Op::kNone, false, -1, -1},
      {R"({"op":7})", Op::kNone, false, -1, -1},
      {R"({"paramIdx":5})", Op::kNone, false, -1, -1},
      {R"(["op","assign"])", Op::kNone, false, -1, -1},
      {R"({"op":"assign","paramIdx":5)", Op::kNone, false, -1, -1},
      {"", Op::kNone, false, -1, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.payload);
    const MidiLearnRequest r = ParseMidiLearnRequest(c.payload);
    EXPECT_EQ(r.op, c.op);
    EXPECT_EQ(r.active, c.active);
    EXPECT_EQ(r.paramIdx, c.paramIdx);
    EXPECT_EQ(r.cc, c.cc);
  }
}

TEST(MidiLearnRequest, MutatedRequestsNeverThrowOrPassOnValuesOutOfRange) {
  const std::string seeds[] = {
      R"({"op":"assign","paramIdx":5,"cc":20})", R"({"op":"selectTarget","paramIdx":17})",
      R"({"op":"setActive","active":true})", R"({"op":"clearTarget","paramIdx":188})"};
  // The seed is fixed and printed, so a failing sequence can be replayed exactly.
  const unsigned seed = 0x218u;
  std::cout << "fuzz seed " << seed << "\n";
  std::mt19937 rng(seed);
  // The loop stops at 20000 runs or after 3 seconds, whichever comes first. The final check then
  // asks for more than 500 runs.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  int runs = 0;
  for (; runs < 20000 && std::chrono::steady_clock::now() < deadline; ++runs) {
    // The seeds take turns, and the generator carries on across runs, so each mutation differs
    // even on the same seed.
    const std::string text = test::MutateJsonText(seeds[runs % 4], rng);
    MidiLearnRequest r;
    // A throw or an out-of-range value stops the test at the first offending text and prints it.
    ASSERT_NO_THROW(r = ParseMidiLearnRequest(text)) << text;
    ASSERT_TRUE(r.paramIdx == -1 || (r.paramIdx >= 0 && r.paramIdx <= 188)) << text;
    ASSERT_TRUE(r.cc == -1 || (r.cc >= 0 && r.cc <= 127)) << text;
  }
  // Guards against a loop so slow that the time limit leaves it testing almost nothing.
  EXPECT_GT(runs, 500);
}

}  // namespace
}  // namespace mv7::midilink
