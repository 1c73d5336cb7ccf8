// The layout of the saved plug-in state, appended to the host's chunk:
//
//   values       362 little-endian f64: the real values of parameters 0..180, then 189..369
//                (the controller assignments of 0..180)
//   bank state   int32 length + bytes: the page's preset-view JSON, verbatim (may be empty)
//   link input   int32 length + bytes: the link's input port name while it was open, else ""
//   link output  int32 length + bytes: the same for its output port
//   JSON tail    int32 length + bytes: {"ccMap":{...},"params":{...},"v":2}, compact, keyed
//                by the state sync keys: the eight LFO sync settings (181..188, normalised)
//                and the controllers assigned to them ("ccMap" only when one is)
//
// A chunk may end after any field (older writers stopped earlier); what follows then takes
// its default. Lengths come from outside: a negative one, or one that runs past the chunk's end,
// makes its field count as missing, so nothing after it is read from a wrong position.
// Tests: tests/plugin/state/State_test.cpp.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "params/ParamId.h"
#include "plugin/framework/ByteChunk.h"

namespace mv7::plugin {

inline constexpr int kStateValueCount = 362;
inline constexpr int kStateValueBytes = kStateValueCount * 8;  // 2896
inline constexpr int kStateJsonTailVersion = 2;

// The parameter whose value sits at position `slot` (0..361) of the value block.
constexpr int StateValueParam(int slot) noexcept {
  return slot <= params::LowerLFO2Mode ? slot : slot + (params::kCcAssignBase - params::LowerLFO2Mode - 1);
}
static_assert(StateValueParam(kStateValueCount - 1) == params::CcAssignIndex(params::LowerLFO2Mode));

// Reads the string field at `position` (64-bit: positions never wrap). False when the field is
// missing: fewer than 4 bytes remain there, or its length is negative or runs past the chunk's
// end. Otherwise `text` holds its bytes and `end` the position after it.
bool ReadStateString(const ByteChunk& chunk, std::int64_t position, std::string& text, std::int64_t& end);

// The "expandedTones" member of a bank-state text: false for an empty text, one that does not
// parse, a value that is not an object, or an object without a boolean of that name.
bool ReadExpandedTonesFlag(std::string_view bankState);

}  // namespace mv7::plugin
