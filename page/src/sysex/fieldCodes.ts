// The MKS-80's raw codes for this system's options and levels: a field's code table maps a raw
// code to an option index and back. Codes a table does not list read as the first option.
import { enumIndexToValue, valueToEnumIndex } from '../params/paramIds';

/** Parameter values by index, normalised 0 … 1; absent ones are missing. */
export type ParamValues = Readonly<Record<number, number>>;

export interface CodeTable {
  /** Number of options of the parameter. */
  readonly options: number;
  /** Option index for each raw code; codes past the end are not listed. */
  readonly decode: readonly number[];
  /** Raw code written for each option index. */
  readonly encode: readonly number[];
}

const table = (options: number, decode: number[], encode: number[]): CodeTable => ({ options, decode, encode });

// Options as the parameters order them (displayMeta's labels), raw codes as the unit writes them.
export const Codes = {
  // Triangle, Saw Up, Saw Down, Square, Random; Saw Down has no code of its own.
  lfoWave: table(5, [4, 3, 1, 0], [3, 2, 2, 1, 0]),
  // Three options listed in the reverse order of their codes (ENV-1/LFO-1/KBD, VCO-1/OFF/VCO-2, NRM/OFF/INV).
  threeReversed: table(3, [2, 1, 0], [2, 1, 0]),
  // Two options whose first is code 1 (NRM/INV, ENV-1/ENV-2, On/Off, VCO/VCF).
  twoReversed: table(2, [1, 0], [1, 0]),
  // Four options listed in the reverse order of their codes (waves, key modes).
  fourReversed: table(4, [3, 2, 1, 0], [3, 2, 1, 0]),
  // Off, 1→2, 2→1.
  sync: table(3, [2, 0, 1], [1, 2, 0]),
  // MIDI, On, Off (hold) and Wide, Norm, Off (bend): codes 2 and 3 are both the first option.
  threeWithDouble: table(3, [2, 1, 0, 0], [2, 1, 0]),
} as const;

export function decodeCode(t: CodeTable, raw: number): number {
  const index = t.decode[raw];
  return enumIndexToValue(index === undefined ? 0 : index, t.options);
}

/** A missing or non-finite value counts as 0 and still goes through the table. */
export function encodeCode(t: CodeTable, v: number | undefined): number {
  return t.encode[valueToEnumIndex(finiteOrZero(v), t.options)];
}

export function finiteOrZero(v: number | undefined): number {
  return typeof v === 'number' && Number.isFinite(v) ? v : 0;
}

const clamp = (x: number, lo: number, hi: number) => (x < lo ? lo : x > hi ? hi : x);

/** Levels 0 … 100. */
export const decodePercent = (b: number) => clamp(b / 100, 0, 1);
export const encodePercent = (v: number | undefined) => Math.round(clamp(finiteOrZero(v), 0, 1) * 100);

/** Five steps (AssignMode, OctaveShift): codes 5 … 7 are the last step. */
export const decodeFiveStep = (raw: number) => enumIndexToValue(Math.min(raw, 4), 5);
export const encodeFiveStep = (v: number | undefined) => valueToEnumIndex(finiteOrZero(v), 5);

/** VCO-1 range: 0, 12, 24, 36, 48 for its five ranges. */
export const decodeVco1Range = (b: number) => enumIndexToValue(clamp(Math.round(b / 12), 0, 4), 5);
export const encodeVco1Range = (v: number | undefined) => valueToEnumIndex(finiteOrZero(v), 5) * 12;

/** VCO-2 range: 0 LOW, 1, 13, 25, 37, 49 for 32' … 2', 50 HI. */
export function decodeVco2Range(b: number): number {
  const index = b <= 0 ? 0 : b >= 50 ? 6 : clamp(Math.round((b - 1) / 12) + 1, 1, 5);
  return enumIndexToValue(index, 7);
}
export function encodeVco2Range(v: number | undefined): number {
  const index = valueToEnumIndex(finiteOrZero(v), 7);
  return index === 0 ? 0 : index === 6 ? 50 : (index - 1) * 12 + 1;
}

/** Split point: note numbers 21 … 108. */
export const decodeSplitPoint = (b: number) => clamp((b - 21) / 87, 0, 1);
export const encodeSplitPoint = (v: number | undefined) => clamp(Math.round(clamp(finiteOrZero(v), 0, 1) * 87) + 21, 21, 108);
