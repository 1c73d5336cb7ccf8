/*
 * Converts between the plug-in's normalized parameter values and the MKS-80's 7-bit SysEx bytes.
 * Three tables map each message row number to a parameter index and a conversion. FindMksAddress
 * searches them for a single outgoing change, and the APR builders walk them in row order.
 * EncodeMksValue and DecodeMksValue apply a conversion in each direction. The parsers check a
 * message's header, terminator and length, then turn each value byte into an MksParamChangeList
 * entry through DecodeMksParam, or build an MksHandshakeFrame for the handshake opcodes. Every
 * builder writes into a caller's buffer and returns its byte count, 0 when the buffer is null or
 * too small.
 */
#include "mkslink/MksCodec.h"

#include <algorithm>
#include <cmath>

namespace mv7::mkslink {

namespace {

using C = MksConversion;
using namespace params;

constexpr std::uint8_t kFileName[6] = {0x4D, 0x4B, 0x53, 0x2D, 0x38, 0x30};  // "MKS-80"

// trunc(x) as an int; the callers keep x in range.
int Trunc(double x) noexcept { return static_cast<int>(x); }

// n = clamp(trunc(steps * v + 0.5), 0, steps), with the end values first.
int Step(double v, int steps) noexcept {
  // Step(0.5, 4) is trunc(2.5) = 2, and Step(0.333, 3) is trunc(1.499) = 1. The two ends are
  // returned exactly, so 0 and 1 never depend on rounding.
  if (!(v > 0.0)) return 0;  // NaN too
  if (v >= 1.0) return steps;
  return std::clamp(Trunc(steps * v + 0.5), 0, steps);
}

void Header(std::uint8_t* out, std::uint8_t op, int unit) noexcept {
  out[0] = kSysExStart;
  out[1] = kRolandId;
  out[2] = op;
  // Only the low nibble is sent: unit 17 goes out as 1.
  out[3] = static_cast<std::uint8_t>(unit & 0x0F);
  out[4] = kFormatMks;
}

// Writes five header bytes, the six name bytes at 5..10, a zero at 11 and the terminator at 12,
// the layout ParseHandshakeMessage checks for WSF and RQF.
int FileMessage(std::uint8_t op, int unit, std::uint8_t* out, int size) noexcept {
  if (!out || size < kFileMessageBytes) return 0;
  Header(out, op, unit);
  std::copy(std::begin(kFileName), std::end(kFileName), out + 5);
  out[11] = 0x00;
  out[12] = kSysExEnd;
  return kFileMessageBytes;
}

// A full list keeps its first kMaxChanges entries and drops the rest. The return is true either
// way, so a parser never fails because of overflow.
bool Push(MksParamChangeList& list, int paramIdx, double value) noexcept {
  if (list.count < MksParamChangeList::kMaxChanges)
    list.entries[static_cast<std::size_t>(list.count++)] = {paramIdx, value};
  return true;
}

// Clears any entries already pushed, so a failed parse carries only the error.
MksParamChangeList Fail(MksParamChangeList list, const char* error) noexcept {
  list.Clear();
  list.ok = false;
  list.error = error;
  return list;
}

}  // namespace

// Row n is tone number n on the wire. Only the upper group's indices are listed; the lower group's
// indices are found by adding kToneParamCount.
const std::array<MksParamRow, kMksToneRows> kMksToneTable = {{
    {LFO1Rate, C::kPercent},
    {LFO1Delay, C::kPercent},
    {LFO1Wave, C::kLfoWave},
    {VCOModLFOAmount, C::kPercent},
    {VCOModEnv1Amount, C::kPercent},
    {PulseWidth, C::kPercent},
    {PWMAmount, C::kPercent},
    {PWMSource, C::kThreeWayReversed},
    {PWMPolarity, C::kTwoWayReversed},
    {VCOKeyFollow, C::kPercent},
    {VCOKeyFollowSel, C::kThreeWayReversed},
    {XModManual, C::kPercent},
    {XModEnv1Amount, C::kPercent},
    {XModPolarity, C::kTwoWayReversed},
    {VCO1ModMode, C::kThreeWayReversed},
    {VCO1Range, C::kVco1Range},
    {VCO1Wave, C::kFourWayReversed},
    {VCOSync, C::kSync},
    {VCO2ModMode, C::kThreeWayReversed},
    {VCO2Range, C::kVco2Range},
    {VCO2FineTune, C::kPercent},
    {VCO2Wave, C::kFourWayReversed},
    {VCOMix, C::kPercent},
    {HPFCutoff, C::kPercent},
    {VCFCutoff, C::kPercent},
    {VCFResonance, C::kPercent},
    {VCFEnvSelect, C::kTwoWayReversed},
    {VCFEnvPolarity, C::kTwoWayReversed},
    {VCFEnvAmount, C::kPercent},
    {VCFLFOAmount, C::kPercent},
    {VCFKeyFollow, C::kPercent},
    {VCALevel, C::kPercent},
    {VCALFOAmount, C::kPercent},
    {DynamicsTime, C::kPercent},
    {DynamicsLevel, C::kPercent},
    {EGReset, C::kTwoWayReversed},
    {Env1DynamicsOn, C::kTwoWayReversed},
    {Env1Attack, C::kPercent},
    {Env1Decay, C::kPercent},
    {Env1Sustain, C::kPercent},
    {Env1Release, C::kPercent},
    {Env1KeyFollow, C::kPercent},
    {Env2DynamicsOn, C::kTwoWayReversed},
    {Env2Attack, C::kPercent},
    {Env2Decay, C::kPercent},
    {Env2Sustain, C::kPercent},
    {Env2Release, C::kPercent},
    {Env2KeyFollow, C::kPercent},
}};

// Row 3 has no parameter: the builders send 0 for it and the parsers skip it.
const std::array<MksParamRow, kMksPatchRows> kMksPatchTable = {{
    {KeyMode, C::kFourWayReversed},
    {SplitPoint, C::kSplitPoint},
    {Balance, C::kPercent},
    {-1, C::kNone},
    {OctaveShift, C::kFiveStep},
    {AssignMode, C::kFiveStep},
    {UnisonDetune, C::kPercent},
    {HoldMode, C::kThreeWayReversed},
    {PortamentoTime, C::kPercent},
    {BendRange, C::kPercent},
    {VCO1BendMode, C::kThreeWayReversed},
    {VCO2BendMode, C::kThreeWayReversed},
    {AftertouchSensitivity, C::kPercent},
    {LFO2Mode, C::kTwoWayReversed},
    {LFO2Rate, C::kPercent},
}};

// Reached only through IPR with level kLevelGlobal; APR rejects that level.
const std::array<MksParamRow, kMksGlobalRows> kMksGlobalTable = {{
    {MasterTune, C::kPercent},
    {MasterDynamicsSens, C::kPercent},
    {MasterVolume, C::kPercent},
    {PatchVolume, C::kPercent},
    {StereoMode, C::kPercent},
}};

// The opcodes ParseHandshakeMessage accepts; any other third byte leaves the frame without hasOp.
bool IsHandshakeOpcode(std::uint8_t b) noexcept {
  return b == 0x40 || b == 0x41 || b == 0x42 || b == 0x43 || b == 0x45 || b == 0x4E || b == 0x4F;
}

double DecodeMksValue(MksConversion conversion, int b) noexcept {
  switch (conversion) {
    case C::kPercent:
      // Bytes above 100 are clamped: 127 decodes to 1.0 and 50 to 0.5.
      return std::min(b / 100.0, 1.0);
    case C::kFiveStep:
      // Byte 2 gives 0.5; any byte above 4 reads as 1.0.
      return std::min(b, 4) * 0.25;
    case C::kFourWayReversed: {
      // Only the low two bits select: byte 0 is the top value 1.0 and byte 3 the bottom 0.0,
      // matching EncodeMksValue's 3 - Step(v, 3).
      static constexpr double k[4] = {1.0, 2.0 / 3.0, 1.0 / 3.0, 0.0};
      return k[b & 3];
    }
    case C::kThreeWayReversed: {
      // Byte 3, beyond the three positions, decodes as 0.0, like byte 2.
      static constexpr double k[4] = {1.0, 0.5, 0.0, 0.0};
      return k[b & 3];
    }
    case C::kTwoWayReversed:
      return (b & 1) == 0 ? 1.0 : 0.0;
    case C::kLfoWave: {
      // Encoding maps Step(v, 4) through {3, 2, 2, 1, 0}. So v = 0.75 sends 1 and reads back 0.75,
      // v = 0.25 sends 2 and reads back 0.25, and v = 0.5 also sends 2.
      static constexpr double k[4] = {1.0, 0.75, 0.25, 0.0};
      return k[b & 3];
    }
    case C::kSync: {
      // Byte 1 is the bottom, byte 2 the middle and byte 0 the top; byte 3 reads as 0.0.
      static constexpr double k[4] = {1.0, 0.0, 0.5, 0.0};
      return k[b & 3];
    }
    case C::kVco1Range: {
      // Bytes below 36 count as 36. Byte 60 gives (60 - 30) / 12 = 2, so 0.5, and encoding 0.5
      // gives (2 + 3) * 12 = 60 again.
      const int k = std::clamp((b < 36 ? 6 : b - 30) / 12, 0, 4);
      return k * 0.25;
    }
    case C::kVco2Range: {
      // Six steps with fixed ends: byte 0 is 0.0, and 100 or above is 1.0. Byte 60 gives k = 2, so
      // 3/6 = 0.5, which encodes as (Step(0.5, 6) + 2) * 12 = 60. A byte below 36 reads as 1/6,
      // and any k above 4 is held at 5/6.
      if (b == 0) return 0.0;
      if (b >= 100) return 1.0;
      const int k = (b < 36 ? 6 : b - 30) / 12;
      return k > 4 ? 5.0 / 6.0 : (k + 1) / 6.0;
    }
    case C::kSplitPoint:
      // Bytes 21..108 span 0..1 in 87 steps; 20 and below read 0.0, and above 108 reads 1.0. Byte
      // 65 gives 44/87.
      return b <= 20 ? 0.0 : (std::min(b, 108) - 21) / 87.0;
    case C::kNone:
      break;
  }
  return 0.0;
}

int EncodeMksValue(MksConversion conversion, double v) noexcept {
  switch (conversion) {
    case C::kPercent:
      return Step(v, 100);
    case C::kFiveStep:
      return Step(v, 4);
    case C::kFourWayReversed:
      // v = 1 sends 0 and v = 0 sends 3.
      return 3 - Step(v, 3);
    case C::kThreeWayReversed:
      return 2 - Step(v, 2);
    case C::kTwoWayReversed:
      // Step(v, 1) is 0 below 0.5, so v = 0.4 sends 1 and v = 0.5 sends 0.
      return Step(v, 1) == 0 ? 1 : 0;
    case C::kLfoWave: {
      static constexpr int k[5] = {3, 2, 2, 1, 0};
      return k[Step(v, 4)];
    }
    case C::kSync: {
      static constexpr int k[3] = {1, 2, 0};
      return k[Step(v, 2)];
    }
    case C::kVco1Range:
      // Sends 36, 48, 60, 72 or 84 for the five steps.
      return (Step(v, 4) + 3) * 12;
    case C::kVco2Range: {
      const int n = Step(v, 6);
      // Steps 1..5 send 36..84; step 0 sends 0 and step 6 sends 100.
      return n == 0 ? 0 : n == 6 ? 100 : (n + 2) * 12;
    }
    case C::kSplitPoint:
      if (!(v > 0.0)) return 21;
      if (v >= 1.0) return 108;
      // v = 0.5 gives trunc(43.5 + 21.5) = 65.
      return Trunc(v * 87.0 + 21.0 + 0.5);
    case C::kNone:
      break;
  }
  return 0;
}

void MksParamChangeList::Clear() noexcept {
  count = 0;
  // The entries are reset as well, so a cleared list holds no old values beyond count.
  for (auto& e : entries) e = MksParamChange{};
}

bool FindMksAddress(int paramIdx, MksAddress& a) noexcept {
  if (paramIdx < 0) return false;
  // Tone parameters of both groups share one table. A lower index is shifted down by
  // kToneParamCount to its upper twin before the search, and the group byte records which group it
  // was.
  if (paramIdx >= kUpperToneBase && paramIdx < kLowerToneBase + kToneParamCount) {
    const bool lower = paramIdx >= kLowerToneBase;
    const int upper = lower ? paramIdx - kToneParamCount : paramIdx;
    for (int n = 0; n < kMksToneRows; ++n) {
      if (kMksToneTable[static_cast<std::size_t>(n)].paramIdx != upper) continue;
      a = {kLevelTone, lower ? kGroupLower : kGroupUpper, static_cast<std::uint8_t>(n),
           kMksToneTable[static_cast<std::size_t>(n)].conversion};
      return true;
    }
    return false;  // the reverb selector
  }
  // Lower patch parameters are shifted by kLowerPatchOffset onto the upper rows. Any other index
  // is looked up as it is in the patch table, then in the global table, which always reports the
  // upper group.
  const bool lowerPatch = paramIdx >= LowerOctaveShift && paramIdx <= LowerLFO2Mode;
  const int patchIdx = lowerPatch ? paramIdx - kLowerPatchOffset : paramIdx;
  for (int n = 0; n < kMksPatchRows; ++n) {
    if (kMksPatchTable[static_cast<std::size_t>(n)].paramIdx != patchIdx) continue;
    a = {kLevelPatch, lowerPatch ? kGroupLower : kGroupUpper, static_cast<std::uint8_t>(n),
         kMksPatchTable[static_cast<std::size_t>(n)].conversion};
    return true;
  }
  for (int n = 0; n < kMksGlobalRows; ++n) {
    if (kMksGlobalTable[static_cast<std::size_t>(n)].paramIdx != paramIdx) continue;
    a = {kLevelGlobal, kGroupUpper, static_cast<std::uint8_t>(n),
         kMksGlobalTable[static_cast<std::size_t>(n)].conversion};
    return true;
  }
  return false;
}

int BuildIpr(int paramIdx, int unit, const MksParamGetter& get, std::uint8_t* out, int size) {
  if (!out || size < kIprBytes || !get) return 0;
  MksAddress a;
  if (!FindMksAddress(paramIdx, a)) return 0;
  Header(out, kOpIpr, unit);
  out[5] = a.level;
  out[6] = a.group;
  out[7] = a.number;
  // The encoded value is masked to 7 bits, so it can never be read as a status byte.
  out[8] = static_cast<std::uint8_t>(EncodeMksValue(a.conversion, get(paramIdx)) & 0x7F);
  out[9] = kSysExEnd;
  return kIprBytes;
}

int BuildAprPatch(int group, int unit, const MksParamGetter& get, std::uint8_t* out, int size) {
  if (!out || size < kAprPatchBytes || !get || (group != 1 && group != 2)) return 0;
  Header(out, kOpApr, unit);
  out[5] = kLevelPatch;
  out[6] = static_cast<std::uint8_t>(group);
  for (int n = 0; n < kMksPatchRows; ++n) {
    const MksParamRow& row = kMksPatchTable[static_cast<std::size_t>(n)];
    int idx = row.paramIdx;
    // Rows before OctaveShift are read at the same index for both groups; later rows read the
    // lower copy at kLowerPatchOffset for group 2.
    if (idx >= OctaveShift && group == 2) idx += kLowerPatchOffset;
    out[7 + n] =
        row.paramIdx < 0 ? 0 : static_cast<std::uint8_t>(EncodeMksValue(row.conversion, get(idx)) & 0x7F);
  }
  out[kAprPatchBytes - 1] = kSysExEnd;
  return kAprPatchBytes;
}

int BuildAprTone(int group, int unit, const MksParamGetter& get, std::uint8_t* out, int size) {
  if (!out || size < kAprToneBytes || !get || (group != 1 && group != 2)) return 0;
  Header(out, kOpApr, unit);
  out[5] = kLevelTone;
  out[6] = static_cast<std::uint8_t>(group);
  for (int n = 0; n < kMksToneRows; ++n) {
    const MksParamRow& row = kMksToneTable[static_cast<std::size_t>(n)];
    // Group 2 reads each tone parameter kToneParamCount above its upper index.
    const int idx = row.paramIdx + (group == 2 ? kToneParamCount : 0);
    out[7 + n] = static_cast<std::uint8_t>(EncodeMksValue(row.conversion, get(idx)) & 0x7F);
  }
  out[kAprToneBytes - 1] = kSysExEnd;
  return kAprToneBytes;
}

int BuildProgramMessage(int unit, int program, std::uint8_t* out, int size) noexcept {
  if (!out || size < kPgrBytes) return 0;
  Header(out, kOpPgr, unit);
  out[5] = 0x30;
  out[6] = 0x00;
  // The program is masked to 7 bits: 130 is sent as 2.
  out[7] = static_cast<std::uint8_t>(program & 0x7F);
  out[8] = 0x00;
  out[9] = kSysExEnd;
  return kPgrBytes;
}

int BuildWsf(int unit, std::uint8_t* out, int size) noexcept {
  return FileMessage(static_cast<std::uint8_t>(MksHandshakeOp::kWsf), unit, out, size);
}
int BuildRqf(int unit, std::uint8_t* out, int size) noexcept {
  return FileMessage(static_cast<std::uint8_t>(MksHandshakeOp::kRqf), unit, out, size);
}
int BuildEof(int unit, std::uint8_t* out, int size) noexcept {
  return BuildShortReply(static_cast<std::uint8_t>(MksHandshakeOp::kEof), unit, out, size);
}
int BuildShortReply(std::uint8_t op, int unit, std::uint8_t* out, int size) noexcept {
  if (!out || size < kShortMessageBytes) return 0;
  Header(out, op, unit);
  out[5] = kSysExEnd;
  return kShortMessageBytes;
}

std::uint8_t DatChecksum(const std::uint8_t* data) noexcept {
  unsigned sum = 0;
  for (int i = 0; i < kDatDataBytes; ++i) sum += data[i];
  // The two's complement of the sum in 7 bits, so data plus checksum is 0 modulo 128. A sum of
  // 0x85 gives 0x7B, and 0x85 + 0x7B = 0x100.
  return static_cast<std::uint8_t>((0u - sum) & 0x7Fu);
}

bool DecodeMksParam(MksParamChangeList& list, int level, int group, int number, int byte,
                    bool allowLevel40) noexcept {
  // Returns false only for a bad group or level, or for a global level when it is not allowed. An
  // out-of-range row or the empty patch row returns true and pushes nothing, so the parser skips
  // it.
  if (group != 1 && group != 2) return false;
  const MksParamRow* row = nullptr;
  int idx = 0;
  if (level == kLevelTone) {
    if (number < 0 || number >= kMksToneRows) return true;
    row = &kMksToneTable[static_cast<std::size_t>(number)];
    idx = row->paramIdx + (group == 2 ? kToneParamCount : 0);
  } else if (level == kLevelPatch) {
    if (number < 0 || number >= kMksPatchRows) return true;
    row = &kMksPatchTable[static_cast<std::size_t>(number)];
    if (row->paramIdx < 0) return true;
    idx = row->paramIdx;
    // Only the patch rows from OctaveShift to LFO2Mode have lower copies.
    if (group == 2 && idx >= OctaveShift && idx <= LFO2Mode) idx += kLowerPatchOffset;
  } else if (level == kLevelGlobal) {
    if (!allowLevel40) return false;
    if (number < 0 || number >= kMksGlobalRows) return true;
    row = &kMksGlobalTable[static_cast<std::size_t>(number)];
    idx = row->paramIdx;
  } else {
    return false;
  }
  return Push(list, idx, DecodeMksValue(row->conversion, byte));
}

MksParamChangeList ParseIpr(const std::uint8_t* b, int length) noexcept {
  MksParamChangeList list;
  // A message without the IPR header, or too short to hold one pair, returns the default list
  // without calling Fail, so a message of another kind is not reported as a bad IPR.
  if (!b || length <= 8 || b[0] != kSysExStart || b[1] != kRolandId || b[2] != kOpIpr) return list;
  if (b[3] >= 0x10) return Fail(list, "IPR: unit byte has high nibble set");
  if (b[4] != kFormatMks) return Fail(list, "IPR: format type byte is not 0x20");
  if (b[length - 1] != kSysExEnd) return Fail(list, "IPR: missing F7 terminator");
  // Seven header bytes, then pairs, then F7 always give an even length: a 10-byte message holds
  // one pair at bytes 7 and 8.
  if (length % 2 != 0) return Fail(list, "IPR: odd (param,value) payload length");
  if (b[6] != kGroupUpper && b[6] != kGroupLower)
    return Fail(list, "IPR: unknown group byte (want 0x01/0x02)");
  // Reads pairs up to the terminator and stops early once the list is full; the level b[5] and
  // group b[6] apply to every pair.
  for (int i = 7; i + 1 < length - 1 && list.count < MksParamChangeList::kMaxChanges; i += 2) {
    if (b[i] >= 0x80 || b[i + 1] >= 0x80) return Fail(list, "IPR: data byte >= 0x80");
    if (!DecodeMksParam(list, b[5], b[6], b[i], b[i + 1], true)) {
      return Fail(list, "IPR: unknown level byte (want 0x20/0x30/0x40)");
    }
  }
  list.ok = true;
  return list;
}

MksParamChangeList ParseApr(const std::uint8_t* b, int length) noexcept {
  MksParamChangeList list;
  if (!b || length <= 7 || b[0] != kSysExStart || b[1] != kRolandId || b[2] != kOpApr) return list;
  if (b[3] >= 0x10) return Fail(list, "APR: unit byte has high nibble set");
  if (b[4] != kFormatMks) return Fail(list, "APR: format type byte is not 0x20");
  if (b[length - 1] != kSysExEnd) return Fail(list, "APR: missing F7 terminator");
  if (b[6] != kGroupUpper && b[6] != kGroupLower)
    return Fail(list, "APR: unknown group byte (want 0x01/0x02)");
  int values = 0;
  if (b[5] == kLevelTone) {
    values = kMksToneRows;
  } else if (b[5] == kLevelPatch) {
    values = kMksPatchRows;
  } else {
    return Fail(list, "APR: unknown level byte (want 0x20/0x30)");
  }
  // Seven header bytes, one byte per row and F7: 56 bytes for tone, 23 for patch.
  if (length != values + 8) return Fail(list, "APR: value count mismatch (want 48 tone / 15 patch)");
  for (int i = 0; i < values; ++i) {
    if (b[7 + i] >= 0x80) return Fail(list, "APR: data byte >= 0x80");
    // The result can be ignored: level and group were checked above, and APR passes no global
    // level.
    DecodeMksParam(list, b[5], b[6], i, b[7 + i], false);
  }
  list.ok = true;
  return list;
}

MksHandshakeFrame ParseHandshakeMessage(const std::uint8_t* b, int length) noexcept {
  MksHandshakeFrame f;
  // Without the SysEx envelope or a known opcode, the frame is returned with hasOp unset and no
  // error, so the message is not treated as a handshake at all.
  if (!b || length <= 5 || b[0] != kSysExStart || b[1] != kRolandId || b[length - 1] != kSysExEnd) return f;
  if (!IsHandshakeOpcode(b[2])) return f;
  f.hasOp = true;
  f.op = b[2];
  // Returns a copy that carries the error, with the data zeroed and ok still false; hasOp and op
  // stay set, so the caller knows which handshake failed.
  const auto fail = [&f](const char* error) {
    f.error = error;
    f.data.fill(0);
    return f;
  };
  if (b[3] >= 0x10) return fail("unit byte has high nibble set");
  f.unit = b[3];
  f.formatType = b[4];
  const auto op = static_cast<MksHandshakeOp>(f.op);
  if (op == MksHandshakeOp::kDat) {
    if (length != kDatBytes) return fail("DAT length != 255");
    // Only DAT also accepts kFormatDatAlt; every other handshake needs kFormatMks.
    if (f.formatType != kFormatMks && f.formatType != kFormatDatAlt)
      return fail("DAT format type unsupported (want 0x20)");
    for (int i = 0; i < kDatDataBytes; ++i) {
      if (b[5 + i] >= 0x80) return fail("DAT data byte >= 0x80");
    }
    // The checksum sits right after the data and must equal DatChecksum computed over that data.
    const std::uint8_t checksum = b[5 + kDatDataBytes];
    if (checksum >= 0x80) return fail("DAT checksum byte >= 0x80");
    if (checksum != DatChecksum(b + 5)) return fail("DAT checksum mismatch");
    std::copy(b + 5, b + 5 + kDatDataBytes, f.data.begin());
    f.checksum = checksum;
    f.ok = true;
    return f;
  }
  if (f.formatType != kFormatMks) return fail("format type byte is not 0x20");
  if (op == MksHandshakeOp::kWsf || op == MksHandshakeOp::kRqf) {
    if (length != kFileMessageBytes) return fail("WSF/RQF length != 13");
    if (!std::equal(std::begin(kFileName), std::end(kFileName), b + 5))
      return fail("WSF/RQF file name != 'MKS-80'");
    if (b[11] != 0) return fail("WSF/RQF checksum byte != 0x00");
    f.checksum = 0;
  } else if (length != kShortMessageBytes) {
    return fail("ACK/EOF/ERR/RJC length != 6");
  }
  f.ok = true;
  return f;
}

}  // namespace mv7::mkslink
