// The one index space of the instrument's 378 parameters. Indices are stored in host
// projects, state chunks and controller maps, so they never move: new parameters would go
// at the end, never in between.
//
//   0..16    master, key mode and the upper part's patch block
//   17..65   upper tone (49), 66..114 lower tone (upper index + 49)
//   115,116  oversampling, polyphony
//   117..161 five effect slots of nine (type, P0..P7)
//   162      effect chain lock, 163..167 slot bypasses
//   168,169  patch volume, stereo mode
//   170..180 the lower part's patch block (index + 164)
//   181..188 LFO sync settings
//   189..377 the controller assignment of synth parameter i at 189 + i
//
// The enumerators live in mv7::params so that they never collide with the engine's own
// KeyMode or AssignMode types; they convert to int for indexing.
#pragma once

namespace mv7::params {

inline constexpr int kNumParams = 378;
inline constexpr int kNumSynthParams = 189;  // 0..188; 189 + i assigns a controller to i
inline constexpr int kToneParamCount = 49;
inline constexpr int kUpperToneBase = 17;
inline constexpr int kLowerToneBase = 66;      // kUpperToneBase + kToneParamCount
inline constexpr int kLowerPatchOffset = 164;  // 6..16 -> 170..180
inline constexpr int kCcAssignBase = kNumSynthParams;
inline constexpr int kNumEffectSlots = 5;
inline constexpr int kSlotStride = 9;  // type, then eight values
inline constexpr int kSlotValueCount = 8;

enum ParamId : int {
  // Master, key mode and the upper part's patch block.
  MasterVolume = 0,
  MasterTune,
  MasterDynamicsSens,
  KeyMode,
  SplitPoint,
  Balance,
  OctaveShift,
  AssignMode,
  UnisonDetune,
  HoldMode,
  PortamentoTime,
  BendRange,
  VCO1BendMode,
  VCO2BendMode,
  AftertouchSensitivity,
  LFO2Rate,
  LFO2Mode,

  // Upper tone part (offset 0..48); a lower tone parameter is its upper index + 49.
  RevSelect = 17,
  VCOKeyFollow,
  VCOKeyFollowSel,
  VCO1ModMode,
  VCO1Range,
  VCO1Wave,
  VCO2ModMode,
  VCO2Range,
  VCO2Wave,
  VCO2FineTune,
  VCOMix,
  HPFCutoff,
  VCFCutoff,
  VCFResonance,
  VCFEnvSelect,
  VCFEnvPolarity,
  VCFEnvAmount,
  VCFLFOAmount,
  VCFKeyFollow,
  VCALevel,
  VCALFOAmount,
  Env1Attack,
  Env1Decay,
  Env1Sustain,
  Env1Release,
  Env1KeyFollow,
  Env1DynamicsOn,
  Env2Attack,
  Env2Decay,
  Env2Sustain,
  Env2Release,
  Env2KeyFollow,
  Env2DynamicsOn,
  LFO1Rate,
  LFO1Wave,
  LFO1Delay,
  VCOModLFOAmount,
  VCOModEnv1Amount,
  PulseWidth,
  PWMAmount,
  PWMSource,
  PWMPolarity,
  XModManual,
  XModEnv1Amount,
  XModPolarity,
  VCOSync,
  DynamicsTime,
  DynamicsLevel,
  EGReset,  // 65

  // Settings and the effect rack.
  GlobalOversampling = 115,
  GlobalPolyphony,
  Slot1Type = 117,
  Slot1Param0,
  Slot1Param1,
  Slot1Param2,
  Slot1Param3,
  Slot1Param4,
  Slot1Param5,
  Slot1Param6,
  Slot1Param7,
  Slot2Type,
  Slot2Param0,
  Slot2Param1,
  Slot2Param2,
  Slot2Param3,
  Slot2Param4,
  Slot2Param5,
  Slot2Param6,
  Slot2Param7,
  Slot3Type,
  Slot3Param0,
  Slot3Param1,
  Slot3Param2,
  Slot3Param3,
  Slot3Param4,
  Slot3Param5,
  Slot3Param6,
  Slot3Param7,
  Slot4Type,
  Slot4Param0,
  Slot4Param1,
  Slot4Param2,
  Slot4Param3,
  Slot4Param4,
  Slot4Param5,
  Slot4Param6,
  Slot4Param7,
  Slot5Type,
  Slot5Param0,
  Slot5Param1,
  Slot5Param2,
  Slot5Param3,
  Slot5Param4,
  Slot5Param5,
  Slot5Param6,
  Slot5Param7,  // 161
  EffectChainLock = 162,
  Slot1Bypass,
  Slot2Bypass,
  Slot3Bypass,
  Slot4Bypass,
  Slot5Bypass,  // 167
  PatchVolume = 168,
  StereoMode,

  // The lower part's patch block: copies of 6..16.
  LowerOctaveShift = 170,
  LowerAssignMode,
  LowerUnisonDetune,
  LowerHoldMode,
  LowerPortamentoTime,
  LowerBendRange,
  LowerVCO1BendMode,
  LowerVCO2BendMode,
  LowerAftertouchSensitivity,
  LowerLFO2Rate,
  LowerLFO2Mode,  // 180

  // LFO sync.
  LFO1SyncOn = 181,
  LFO1SyncDiv,
  LowerLFO1SyncOn,
  LowerLFO1SyncDiv,
  LFO2SyncOn,
  LFO2SyncDiv,
  LowerLFO2SyncOn,
  LowerLFO2SyncDiv,  // 188
};

static_assert(EGReset == kUpperToneBase + kToneParamCount - 1);
static_assert(Slot5Param7 == 161);
static_assert(LowerLFO2Mode == LFO2Mode + kLowerPatchOffset);
static_assert(LowerLFO2SyncDiv == kNumSynthParams - 1);

// Slot s (0..4): its type, and its value p (0..7).
constexpr int SlotTypeIndex(int slot) noexcept { return Slot1Type + kSlotStride * slot; }
constexpr int SlotValueIndex(int slot, int p) noexcept { return Slot1Param0 + kSlotStride * slot + p; }
constexpr int SlotBypassIndex(int slot) noexcept { return Slot1Bypass + slot; }
// The controller-assignment parameter of synth parameter i (0..188).
constexpr int CcAssignIndex(int synthIndex) noexcept { return kCcAssignBase + synthIndex; }

}  // namespace mv7::params
