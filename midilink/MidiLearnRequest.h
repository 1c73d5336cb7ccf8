// The page's MIDI-learn requests (tag 218): a JSON object with "op" and the operation's keys,
// read without exceptions into a plain record. The payload is outside input: text that does not
// parse, a missing or unknown "op" and mistyped keys give a request that does nothing; an
// index outside 0..188 or a controller outside 0..127 is never passed on (-1 instead).
// Tests: tests/midilink/MidiLearnRequest_test.cpp (with a seeded fuzz run).
#pragma once

#include <cstdint>
#include <string_view>

namespace mv7::midilink {

enum class MidiLearnOp {
  kNone,
  kSetActive,
  kSelectTarget,
  kAssign,
  kClearTarget,
  kClearAll,
  kSave,
  kLoad,
  kSetDefault
};

struct MidiLearnRequest {
  MidiLearnOp op = MidiLearnOp::kNone;
  bool active = false;         // setActive; false when missing or not a boolean
  std::int32_t paramIdx = -1;  // an integer 0..188, else -1 (floating-point numbers included)
  std::int32_t cc = -1;        // an integer 0..127, else -1
};

// Any thread; never throws.
MidiLearnRequest ParseMidiLearnRequest(std::string_view payload) noexcept;

}  // namespace mv7::midilink
