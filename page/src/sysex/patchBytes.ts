// The 23 bytes of a patch in the MKS-80's memory: key mode, split, balance, then per part its tone
// number and a nine-byte block of performance settings. The lower block holds the lower copies.
import { P, kLowerPatchOffset } from '../params/paramIds';
import {
  Codes, decodeCode, decodeFiveStep, decodePercent, decodeSplitPoint, encodeCode, encodeFiveStep, encodePercent,
  encodeSplitPoint,
} from './fieldCodes';

export const kPatchBytes = 23;
export const kUpperBlock = 4;
export const kLowerBlock = 14;
export const kUpperToneNumber = 3;
export const kLowerToneNumber = 13;

export interface DecodedPatch {
  /** The 25 performance parameters by index. */
  values: Record<number, number>;
  upperTone: number;
  lowerTone: number;
}

const blockLevels: ReadonlyArray<readonly [offset: number, param: number]> = [
  [4, P.UnisonDetune], [5, P.PortamentoTime], [6, P.BendRange], [7, P.AftertouchSensitivity], [8, P.LFO2Rate],
];

function decodeBlock(bytes: ArrayLike<number>, at: number, shift: number, out: Record<number, number>): void {
  out[P.AssignMode + shift] = decodeFiveStep(bytes[at] & 7);
  out[P.HoldMode + shift] = decodeCode(Codes.threeWithDouble, bytes[at + 1]);
  out[P.VCO1BendMode + shift] = decodeCode(Codes.threeWithDouble, bytes[at + 2] & 3);
  out[P.VCO2BendMode + shift] = decodeCode(Codes.threeWithDouble, (bytes[at + 2] >> 2) & 3);
  out[P.OctaveShift + shift] = decodeFiveStep((bytes[at + 3] >> 1) & 7);
  out[P.LFO2Mode + shift] = decodeCode(Codes.twoReversed, bytes[at + 3] & 1);
  for (const [offset, param] of blockLevels) out[param + shift] = decodePercent(bytes[at + offset]);
}

export function decodePatch(bytes: ArrayLike<number>): DecodedPatch {
  const values: Record<number, number> = {
    [P.KeyMode]: decodeCode(Codes.fourReversed, bytes[0]),
    [P.SplitPoint]: decodeSplitPoint(bytes[1]),
    [P.Balance]: decodePercent(bytes[2]),
  };
  decodeBlock(bytes, kUpperBlock, 0, values);
  decodeBlock(bytes, kLowerBlock, kLowerPatchOffset, values);
  return { values, upperTone: bytes[kUpperToneNumber], lowerTone: bytes[kLowerToneNumber] };
}

function encodeBlock(get: (index: number) => number | undefined, shift: number, out: Uint8Array, at: number): void {
  out[at] = encodeFiveStep(get(P.AssignMode + shift));
  out[at + 1] = encodeCode(Codes.threeWithDouble, get(P.HoldMode + shift));
  out[at + 2] =
    encodeCode(Codes.threeWithDouble, get(P.VCO1BendMode + shift)) | (encodeCode(Codes.threeWithDouble, get(P.VCO2BendMode + shift)) << 2);
  out[at + 3] = (encodeFiveStep(get(P.OctaveShift + shift)) << 1) | encodeCode(Codes.twoReversed, get(P.LFO2Mode + shift));
  for (const [offset, param] of blockLevels) out[at + offset] = encodePercent(get(param + shift));
}

/** The patch bytes of the performance that `get` gives (by parameter index), with its tone numbers. */
export function encodePatch(get: (index: number) => number | undefined, upperTone: number, lowerTone: number): Uint8Array {
  const out = new Uint8Array(kPatchBytes);
  out[0] = encodeCode(Codes.fourReversed, get(P.KeyMode));
  out[1] = encodeSplitPoint(get(P.SplitPoint));
  out[2] = encodePercent(get(P.Balance));
  out[kUpperToneNumber] = upperTone & 63;
  encodeBlock(get, 0, out, kUpperBlock);
  out[kLowerToneNumber] = lowerTone & 63;
  encodeBlock(get, kLowerPatchOffset, out, kLowerBlock);
  return out;
}
