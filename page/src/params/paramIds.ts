// The page addresses parameters by the same indices as the plug-in. This module holds the
// index space, its blocks and the mappings between the two parts; it is pure data and arithmetic.

export const kNumParams = 378;
export const kNumSynthParams = 189;
export const kToneParamCount = 49;
export const kLowerToneOffset = 49;
export const kLowerPatchOffset = 164;

export const P = {
  MasterVolume: 0,
  MasterTune: 1,
  MasterDynamicsSens: 2,
  KeyMode: 3,
  SplitPoint: 4,
  Balance: 5,
  OctaveShift: 6,
  AssignMode: 7,
  UnisonDetune: 8,
  HoldMode: 9,
  PortamentoTime: 10,
  BendRange: 11,
  VCO1BendMode: 12,
  VCO2BendMode: 13,
  AftertouchSensitivity: 14,
  LFO2Rate: 15,
  LFO2Mode: 16,
  RevSelect: 17,
  VCOKeyFollow: 18,
  VCOKeyFollowSel: 19,
  VCO1ModMode: 20,
  VCO1Range: 21,
  VCO1Wave: 22,
  VCO2ModMode: 23,
  VCO2Range: 24,
  VCO2Wave: 25,
  VCO2FineTune: 26,
  VCOMix: 27,
  HPFCutoff: 28,
  VCFCutoff: 29,
  VCFResonance: 30,
  VCFEnvSelect: 31,
  VCFEnvPolarity: 32,
  VCFEnvAmount: 33,
  VCFLFOAmount: 34,
  VCFKeyFollow: 35,
  VCALevel: 36,
  VCALFOAmount: 37,
  Env1Attack: 38,
  Env1Decay: 39,
  Env1Sustain: 40,
  Env1Release: 41,
  Env1KeyFollow: 42,
  Env1DynamicsOn: 43,
  Env2Attack: 44,
  Env2Decay: 45,
  Env2Sustain: 46,
  Env2Release: 47,
  Env2KeyFollow: 48,
  Env2DynamicsOn: 49,
  LFO1Rate: 50,
  LFO1Wave: 51,
  LFO1Delay: 52,
  VCOModLFOAmount: 53,
  VCOModEnv1Amount: 54,
  PulseWidth: 55,
  PWMAmount: 56,
  PWMSource: 57,
  PWMPolarity: 58,
  XModManual: 59,
  XModEnv1Amount: 60,
  XModPolarity: 61,
  VCOSync: 62,
  DynamicsTime: 63,
  DynamicsLevel: 64,
  EGReset: 65,
  GlobalOversampling: 115,
  GlobalPolyphony: 116,
  Slot1Type: 117,
  EffectChainLock: 162,
  Slot1Bypass: 163,
  PatchVolume: 168,
  StereoMode: 169,
  LowerOctaveShift: 170,
  LowerAssignMode: 171,
  LowerUnisonDetune: 172,
  LowerHoldMode: 173,
  LowerPortamentoTime: 174,
  LowerBendRange: 175,
  LowerVCO1BendMode: 176,
  LowerVCO2BendMode: 177,
  LowerAftertouchSensitivity: 178,
  LowerLFO2Rate: 179,
  LowerLFO2Mode: 180,
  LFO1SyncOn: 181,
  LFO1SyncDiv: 182,
  LowerLFO1SyncOn: 183,
  LowerLFO1SyncDiv: 184,
  LFO2SyncOn: 185,
  LFO2SyncDiv: 186,
  LowerLFO2SyncOn: 187,
  LowerLFO2SyncDiv: 188,
} as const;

export type Part = 'upper' | 'lower';

export const kPatchBlockFirst = P.OctaveShift;
export const kPatchBlockLast = P.LFO2Mode;
export const kUpperToneFirst = P.RevSelect;
export const kUpperToneLast = P.EGReset;
export const kLowerToneFirst = kUpperToneFirst + kLowerToneOffset;
export const kLowerToneLast = kUpperToneLast + kLowerToneOffset;
export const kLowerPatchFirst = kPatchBlockFirst + kLowerPatchOffset;
export const kLowerPatchLast = kPatchBlockLast + kLowerPatchOffset;
export const kSyncFirst = P.LFO1SyncOn;
export const kSyncLast = P.LowerLFO2SyncDiv;

export const kNumSlots = 5;
export const kSlotValues = 8;
export const kNumEffectTypes = 16;

const inRange = (i: number, lo: number, hi: number) => i >= lo && i <= hi;
export const isPatchBlock = (i: number) => inRange(i, kPatchBlockFirst, kPatchBlockLast);
export const isLowerPatch = (i: number) => inRange(i, kLowerPatchFirst, kLowerPatchLast);
export const isUpperTone = (i: number) => inRange(i, kUpperToneFirst, kUpperToneLast);
export const isLowerTone = (i: number) => inRange(i, kLowerToneFirst, kLowerToneLast);
export const isTone = (i: number) => inRange(i, kUpperToneFirst, kLowerToneLast);
export const isSync = (i: number) => inRange(i, kSyncFirst, kSyncLast);

export function slotTypeIndex(slot: number): number {
  return 117 + 9 * slot;
}
export function slotValueIndex(slot: number, p: number): number {
  return 118 + 9 * slot + p;
}
export function slotBypassIndex(slot: number): number {
  return 163 + slot;
}

/** The upper-part parameter whose display data this one shares. */
export function canonicalIndex(i: number): number {
  if (isLowerTone(i)) return i - kLowerToneOffset;
  if (isLowerPatch(i)) return i - kLowerPatchOffset;
  if (i === 183 || i === 184 || i === 187 || i === 188) return i - 2;
  return i;
}

/** Index of an upper-part tone parameter (or the LFO-1 sync pair) in the given part. */
export function toneIndexInPart(upper: number, part: Part): number {
  if (part === 'upper') return upper;
  if (upper === P.LFO1SyncOn || upper === P.LFO1SyncDiv) return upper + 2;
  return upper + kLowerToneOffset;
}

/** Index of a patch-block, tone or sync parameter (given by its upper index) in the part in focus. */
export function indexInPart(upper: number, part: Part): number {
  if (part === 'upper') return upper;
  if (isUpperTone(upper)) return upper + kLowerToneOffset;
  if (isPatchBlock(upper)) return upper + kLowerPatchOffset;
  if (upper === 181 || upper === 182 || upper === 185 || upper === 186) return upper + 2;
  return upper;
}

/** The same parameter in the other part, or null for parameters that exist once. */
export function partnerIndex(i: number): number | null {
  if (isPatchBlock(i)) return i + kLowerPatchOffset;
  if (isLowerPatch(i)) return i - kLowerPatchOffset;
  if (isUpperTone(i)) return i + kLowerToneOffset;
  if (isLowerTone(i)) return i - kLowerToneOffset;
  switch (i) {
    case 181: return 183;
    case 183: return 181;
    case 182: return 184;
    case 184: return 182;
    case 185: return 187;
    case 187: return 185;
    case 186: return 188;
    case 188: return 186;
    default: return null;
  }
}

/** Which part a parameter belongs to, or null for shared ones. */
export function partOf(i: number): Part | null {
  if (isLowerTone(i) || isLowerPatch(i) || i === 183 || i === 184 || i === 187 || i === 188) return 'lower';
  if (isUpperTone(i) || isPatchBlock(i) || i === 181 || i === 182 || i === 185 || i === 186) return 'upper';
  return null;
}

const clamp01 = (v: number) => (v < 0 ? 0 : v > 1 ? 1 : v);

export function effectTypeToValue(type: number): number {
  return type / 15;
}
export function valueToEffectType(v: number): number {
  const t = Math.round(clamp01(Number.isFinite(v) ? v : 0) * 15);
  return Math.min(15, Math.max(0, t));
}

export function enumIndexToValue(index: number, n: number): number {
  return n > 1 ? index / (n - 1) : 0;
}
export function valueToEnumIndex(v: number, n: number): number {
  if (n <= 1) return 0;
  const x = Number.isFinite(v) ? v : 0;
  return Math.min(n - 1, Math.max(0, Math.round(x * (n - 1))));
}

const range = (lo: number, hi: number) => Array.from({ length: hi - lo + 1 }, (_, k) => lo + k);

/** Parameters that belong to a patch rather than to a tone (the patch snapshot). */
export const PatchParamSet: readonly number[] = Object.freeze([
  P.KeyMode, P.SplitPoint, P.Balance,
  ...range(kPatchBlockFirst, kPatchBlockLast),
  P.MasterTune, P.MasterDynamicsSens, P.PatchVolume, P.StereoMode,
  ...range(kLowerPatchFirst, kLowerPatchLast),
  P.LFO2SyncOn, P.LFO2SyncDiv, P.LowerLFO2SyncOn, P.LowerLFO2SyncDiv,
  ...range(117, 161),
]);

/** The parameters of one tone, as upper indices. */
export const ToneParamSet: readonly number[] = Object.freeze([
  ...range(kUpperToneFirst, kUpperToneLast),
  P.LFO1SyncOn,
  P.LFO1SyncDiv,
]);

/** Enumerator names by index (the effect-slot and lower names spelled out). */
export const paramNames: readonly string[] = (() => {
  const names: string[] = new Array(kNumSynthParams).fill('');
  for (const [name, idx] of Object.entries(P)) names[idx] = name;
  for (let s = 0; s < kNumSlots; s++) {
    names[slotTypeIndex(s)] = `Slot${s + 1}Type`;
    names[slotBypassIndex(s)] = `Slot${s + 1}Bypass`;
    for (let p = 0; p < kSlotValues; p++) names[slotValueIndex(s, p)] = `Slot${s + 1}Param${p}`;
  }
  for (let i = kLowerToneFirst; i <= kLowerToneLast; i++) names[i] = 'Lower' + names[i - kLowerToneOffset];
  return Object.freeze(names);
})();
