// Reading one message posted by the editor page: {"msg": NAME, ...fields}. Six names are known:
//   SPVFUI {paramIdx, value}        set a parameter from the page (normalised value)
//   BPCFUI {paramIdx}, EPCFUI {paramIdx}   begin and end a gesture
//   SAMFUI {msgTag, ctrlTag, data}  an application message, data in standard base64 (optional)
//   SMMFUI {statusByte, dataByte1, dataByte2}  MIDI from the page (low 8 bits of each)
//   SKPFUI {keyCode, utf8, S, C, A, isUp}      a key outside the page's text fields
// Integer fields take any JSON number: a fraction is cut toward zero, and a result outside
// 32 bits is refused (so 4294967308 never wraps to 12). A paramIdx outside the parameter list,
// a non-finite value, data that is not strict standard base64, text nested deeper than the
// JSON reader's limit: each refuses the whole message with a reason for the log.
// Any thread (pure). Tests: tests/editor/PageMessageFuzz_test.cpp.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mv7::editor {

enum class PageMessageKind { kSetParam, kBeginEdit, kEndEdit, kArbitrary, kMidi, kKey };

struct PageMessage {
  PageMessageKind kind = PageMessageKind::kSetParam;
  std::int32_t paramIdx = 0;  // kSetParam, kBeginEdit, kEndEdit
  double value = 0.0;         // kSetParam
  std::int32_t msgTag = 0;    // kArbitrary
  std::int32_t ctrlTag = 0;
  std::vector<std::uint8_t> data;
  std::uint8_t status = 0, data1 = 0, data2 = 0;  // kMidi
  std::int32_t keyCode = 0;                       // kKey
  std::string utf8;
  bool shift = false, control = false, alt = false, isUp = false;
};

// The message in `text`, or nothing with `reason` set. `numParams` bounds paramIdx.
std::optional<PageMessage> ParsePageMessage(std::string_view text, int numParams, std::string& reason);

}  // namespace mv7::editor
