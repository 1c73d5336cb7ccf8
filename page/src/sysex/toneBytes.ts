// The 39 bytes of a tone in the MKS-80's memory, and this system's tone parameters (upper-part
// indices). Levels are bytes 0 … 32; bytes 33 … 38 pack the switches two bits at a time.
import { P, ToneParamSet } from '../params/paramIds';
import {
  Codes, decodeCode, decodePercent, decodeVco1Range, decodeVco2Range, encodeCode, encodePercent, encodeVco1Range,
  encodeVco2Range, type CodeTable,
} from './fieldCodes';

export const kToneBytes = 39;

/** The level at each of the bytes 0 … 8 and 11 … 32 (bytes 9 and 10 are the VCO ranges). */
export const toneLevelBytes: ReadonlyArray<readonly [byte: number, param: number]> = [
  [0, P.LFO1Rate], [1, P.LFO1Delay], [2, P.VCOModLFOAmount], [3, P.VCOModEnv1Amount], [4, P.PulseWidth],
  [5, P.PWMAmount], [6, P.VCOKeyFollow], [7, P.XModManual], [8, P.XModEnv1Amount],
  [11, P.VCO2FineTune], [12, P.VCOMix], [13, P.HPFCutoff], [14, P.VCFCutoff], [15, P.VCFResonance],
  [16, P.VCFEnvAmount], [17, P.VCFLFOAmount], [18, P.VCFKeyFollow], [19, P.VCALevel], [20, P.VCALFOAmount],
  [21, P.DynamicsTime], [22, P.DynamicsLevel], [23, P.Env1Attack], [24, P.Env1Decay], [25, P.Env1Sustain],
  [26, P.Env1Release], [27, P.Env1KeyFollow], [28, P.Env2Attack], [29, P.Env2Decay], [30, P.Env2Sustain],
  [31, P.Env2Release], [32, P.Env2KeyFollow],
];

interface SwitchField {
  byte: number;
  shift: number;
  bits: number;
  param: number;
  codes: CodeTable;
}
const field = (byte: number, shift: number, bits: number, param: number, codes: CodeTable): SwitchField => ({ byte, shift, bits, param, codes });

const toneSwitches: readonly SwitchField[] = [
  field(33, 0, 2, P.LFO1Wave, Codes.lfoWave),
  field(33, 2, 2, P.PWMSource, Codes.threeReversed),
  field(34, 0, 1, P.PWMPolarity, Codes.twoReversed),
  field(34, 1, 1, P.XModPolarity, Codes.twoReversed),
  field(34, 2, 2, P.VCOKeyFollowSel, Codes.threeReversed),
  field(35, 0, 2, P.VCO1ModMode, Codes.threeReversed),
  field(35, 2, 2, P.VCO2ModMode, Codes.threeReversed),
  field(36, 0, 1, P.VCFEnvSelect, Codes.twoReversed),
  field(36, 1, 1, P.VCFEnvPolarity, Codes.twoReversed),
  field(36, 2, 1, P.Env1DynamicsOn, Codes.twoReversed),
  field(36, 3, 1, P.Env2DynamicsOn, Codes.twoReversed),
  field(37, 0, 2, P.VCO1Wave, Codes.fourReversed),
  field(37, 2, 2, P.VCO2Wave, Codes.fourReversed),
  field(38, 0, 2, P.VCOSync, Codes.sync),
  field(38, 2, 1, P.EGReset, Codes.twoReversed),
];

/** LFO-1 sync division 1/4, the eighth of 22. */
export const kDefaultSyncDiv = 8 / 21;

/** A tone's parameters by upper-part index. Throws when the tables leave one out. */
export function decodeTone(bytes: ArrayLike<number>): Record<number, number> {
  const out: Record<number, number> = { [P.RevSelect]: 0, [P.LFO1SyncOn]: 0, [P.LFO1SyncDiv]: kDefaultSyncDiv };
  for (const [byte, param] of toneLevelBytes) out[param] = decodePercent(bytes[byte]);
  out[P.VCO1Range] = decodeVco1Range(bytes[9]);
  out[P.VCO2Range] = decodeVco2Range(bytes[10]);
  for (const f of toneSwitches) out[f.param] = decodeCode(f.codes, (bytes[f.byte] >> f.shift) & ((1 << f.bits) - 1));
  for (const id of ToneParamSet) if (out[id] === undefined) throw new Error(`Tone param missing for id ${id}`);
  return out;
}

/** The 39 bytes of the tone whose parameter (upper-part index) `get` gives. */
export function encodeTone(get: (upperIndex: number) => number | undefined): Uint8Array {
  const out = new Uint8Array(kToneBytes);
  for (const [byte, param] of toneLevelBytes) out[byte] = encodePercent(get(param));
  out[9] = encodeVco1Range(get(P.VCO1Range));
  out[10] = encodeVco2Range(get(P.VCO2Range));
  for (const f of toneSwitches) out[f.byte] |= encodeCode(f.codes, get(f.param)) << f.shift;
  return out;
}
