// The hardware unit's system-exclusive wire format: the builders of the messages the link
// sends (IPR, APR, PGR, WSF, RQF, EOF), the parsers of what it receives (IPR, APR and the
// bulk-dump handshake) with their fixed error texts, and the value tables that translate an
// MKS parameter number with its data byte into a plug-in parameter with a normalised value.
//
// No state: builders take a value getter and an output buffer and return the bytes written (0
// when the buffer is too small or there is nothing to send); parsers never throw and never read
// outside the bytes they are given. A message of another kind parses as "not ok, no error" so
// that the caller can try the next parser. Error texts are static strings.
// Tests: tests/mkslink (MksCodec_test.cpp byte vectors and conversions, MksCodecFuzz_test.cpp).
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string_view>

#include "params/ParamId.h"

namespace mv7::mkslink {

using params::kLowerPatchOffset;
using params::kToneParamCount;

inline constexpr std::uint8_t kSysExStart = 0xF0;
inline constexpr std::uint8_t kSysExEnd = 0xF7;
inline constexpr std::uint8_t kRolandId = 0x41;
inline constexpr std::uint8_t kFormatMks = 0x20;
inline constexpr std::uint8_t kFormatDatAlt = 0x01;  // a received DAT may carry it

inline constexpr std::uint8_t kOpPgr = 0x34;
inline constexpr std::uint8_t kOpApr = 0x35;
inline constexpr std::uint8_t kOpIpr = 0x36;

inline constexpr std::uint8_t kLevelTone = 0x20;
inline constexpr std::uint8_t kLevelPatch = 0x30;
inline constexpr std::uint8_t kLevelGlobal = 0x40;
inline constexpr std::uint8_t kGroupUpper = 0x01;
inline constexpr std::uint8_t kGroupLower = 0x02;

inline constexpr int kMksToneRows = 48;
inline constexpr int kMksPatchRows = 15;
inline constexpr int kMksGlobalRows = 5;
inline constexpr int kMksPatchEmptyRow = 3;

inline constexpr int kIprBytes = 10;
inline constexpr int kAprToneBytes = 56;
inline constexpr int kAprPatchBytes = 23;
inline constexpr int kPgrBytes = 10;
inline constexpr int kFileMessageBytes = 13;  // WSF, RQF
inline constexpr int kShortMessageBytes = 6;  // ACK, EOF, ERR, RJC
inline constexpr int kDatBytes = 255;
inline constexpr int kDatDataBytes = 248;

// The handshake's opcodes; records and replies carry the byte itself.
enum class MksHandshakeOp : std::uint8_t {
  kWsf = 0x40,
  kRqf = 0x41,
  kDat = 0x42,
  kAck = 0x43,
  kEof = 0x45,
  kErr = 0x4E,
  kRjc = 0x4F,
};
bool IsHandshakeOpcode(std::uint8_t byte) noexcept;

// How a data byte and a normalised value translate.
enum class MksConversion : std::uint8_t {
  kNone,
  kPercent,
  kFiveStep,
  kFourWayReversed,
  kThreeWayReversed,
  kTwoWayReversed,
  kLfoWave,
  kSync,
  kVco1Range,
  kVco2Range,
  kSplitPoint,
};
// Data byte (0..127) -> normalised value.
double DecodeMksValue(MksConversion conversion, int byte) noexcept;
// Normalised value -> data byte (a NaN counts as 0).
int EncodeMksValue(MksConversion conversion, double value) noexcept;

// One row of a value table: the row number is the MKS parameter number.
struct MksParamRow {
  std::int32_t paramIdx = -1;  // -1: an empty row
  MksConversion conversion = MksConversion::kNone;
};
// Tone rows name the upper part's parameter (group 2 adds kToneParamCount); patch rows name
// group 1's (group 2 moves 6..16 by kLowerPatchOffset); the global rows serve both groups.
extern const std::array<MksParamRow, kMksToneRows> kMksToneTable;
extern const std::array<MksParamRow, kMksPatchRows> kMksPatchTable;
extern const std::array<MksParamRow, kMksGlobalRows> kMksGlobalTable;

struct MksParamChange {
  std::int32_t paramIdx = -1;
  double value = 0.0;
};

struct MksParamChangeList {
  static constexpr int kMaxChanges = 64;
  bool ok = false;
  std::int32_t count = 0;
  const char* error = nullptr;  // a static text, or none
  std::array<MksParamChange, kMaxChanges> entries{};
  // Empties the list (entries back to -1); keeps ok and error.
  void Clear() noexcept;
};

struct MksHandshakeFrame {
  bool ok = false;
  bool hasOp = false;
  std::uint8_t op = 0;
  std::uint8_t unit = 0;
  std::uint8_t formatType = 0;
  std::uint8_t checksum = 0;
  const char* error = nullptr;
  std::array<std::uint8_t, kDatDataBytes> data{};
};

// The plug-in's normalised value of a parameter.
using MksParamGetter = std::function<double(int paramIdx)>;

// The row an index maps to for sending: level, group and parameter number; false for none
// (the reverb selectors 17 and 66, the effects and the settings have no counterpart).
struct MksAddress {
  std::uint8_t level = 0;
  std::uint8_t group = 0;
  std::uint8_t number = 0;
  MksConversion conversion = MksConversion::kNone;
};
bool FindMksAddress(int paramIdx, MksAddress& address) noexcept;

// Builders: unit n uses its low four bits; each returns the bytes written or 0.
int BuildIpr(int paramIdx, int unit, const MksParamGetter& get, std::uint8_t* out, int size);
int BuildAprPatch(int group, int unit, const MksParamGetter& get, std::uint8_t* out, int size);
// Reads the upper part's indices for group 1 and those + kToneParamCount for group 2.
int BuildAprTone(int group, int unit, const MksParamGetter& get, std::uint8_t* out, int size);
int BuildProgramMessage(int unit, int program, std::uint8_t* out, int size) noexcept;
int BuildWsf(int unit, std::uint8_t* out, int size) noexcept;
int BuildRqf(int unit, std::uint8_t* out, int size) noexcept;
int BuildEof(int unit, std::uint8_t* out, int size) noexcept;
// ACK, ERR and RJC: F0 41 op unit 20 F7.
int BuildShortReply(std::uint8_t op, int unit, std::uint8_t* out, int size) noexcept;
// The DAT checksum of 248 data bytes: (-sum) & 0x7F.
std::uint8_t DatChecksum(const std::uint8_t* data) noexcept;

// Parsers.
MksParamChangeList ParseIpr(const std::uint8_t* bytes, int length) noexcept;
MksParamChangeList ParseApr(const std::uint8_t* bytes, int length) noexcept;
MksHandshakeFrame ParseHandshakeMessage(const std::uint8_t* bytes, int length) noexcept;
// Appends the change number `number` of (level, group) with data byte `byte` makes; true also
// when the number is ignored or the list is full, false for an unknown group or level.
bool DecodeMksParam(MksParamChangeList& list, int level, int group, int number, int byte,
                    bool allowLevel40) noexcept;

}  // namespace mv7::mkslink
