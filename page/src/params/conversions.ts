// Normalised ↔ real conversions, readouts and typed entry. Pure functions: components never
// compute a curve themselves. The real value shown normally comes from the native side; these give
// the provisional value before it answers, the inverse for typed entry and the bridge between two
// parameters with different curves (module paste).

import type { CurveName, ParamDisplayMeta, ParamSchemaEntry } from './displayMeta';
import { GeometricTables, TaperTables, isTaperName, type TaperName } from './taperTables';

/** The part of a schema entry the conversions read. */
export type RangeMeta = Pick<ParamSchemaEntry, 'min' | 'max'>;

const clamp01 = (v: number) => (v > 0 ? (v < 1 ? v : 1) : 0);
const clamp = (v: number, lo: number, hi: number) => (v < lo ? lo : v > hi ? hi : v);
const finiteOr0 = (v: number) => (Number.isFinite(v) ? v : 0);

const kTablePoints = 21;
const kTableStep = 5; // panel percent between points
const kLfo2RateExponent = 0.33;

function tableToReal(name: TaperName, v: number): number {
  const ys = TaperTables[name];
  const x = 100 * v;
  if (x <= 0) return ys[0];
  const k = Math.min(kTablePoints - 1, Math.ceil(x / kTableStep - 1e-12));
  const x0 = (k - 1) * kTableStep;
  const y0 = ys[k - 1];
  const y1 = ys[k];
  const u = (x - x0) / kTableStep;
  if (GeometricTables.has(name) && y1 > y0 && y0 > 0) return y0 * Math.pow(y1 / y0, u);
  return y0 + u * (y1 - y0);
}

function tableToValue(name: TaperName, x: number): number {
  const ys = TaperTables[name];
  const last = ys.length - 1;
  let nonDecreasing = true;
  for (let k = 0; k < last; k++) if (ys[k + 1] < ys[k]) nonDecreasing = false;
  if (nonDecreasing) {
    if (x <= ys[0]) return 0;
    if (x >= ys[last]) return 1;
  }
  const geometric = GeometricTables.has(name);
  for (let k = 0; k < last; k++) {
    const y0 = ys[k];
    const y1 = ys[k + 1];
    if (y0 === y1) continue;
    if (x < Math.min(y0, y1) || x > Math.max(y0, y1)) continue;
    const f = geometric && y1 > y0 && y0 > 0 && x > 0 ? Math.log(x / y0) / Math.log(y1 / y0) : (x - y0) / (y1 - y0);
    return clamp01((k * kTableStep + f * kTableStep) / 100);
  }
  let best = 0;
  for (let k = 1; k <= last; k++) if (Math.abs(ys[k] - x) < Math.abs(ys[best] - x)) best = k;
  return (best * kTableStep) / 100;
}

function curveToReal(curve: CurveName | undefined, min: number, max: number, v: number): number {
  if (curve !== undefined && isTaperName(curve)) return clamp(tableToReal(curve, v), min, max);
  const logOk = min > 0 && max > min;
  switch (curve) {
    case 'log':
      if (logOk) return min * Math.pow(max / min, v);
      break;
    case 'cube':
      return min + (max - min) * v * v * v;
    case 'square':
      return min + (max - min) * v * v;
    case 'lfo2Rate':
      if (logOk) return min * Math.pow(max / min, Math.pow(v, kLfo2RateExponent));
      break;
    default:
      break;
  }
  return min + v * (max - min);
}

function curveToValue(curve: CurveName | undefined, min: number, max: number, x: number): number {
  if (!(max - min > 0)) return 0;
  if (curve !== undefined && isTaperName(curve)) return tableToValue(curve, clamp(x, min, max));
  const linear = clamp01((x - min) / (max - min));
  const logOk = min > 0 && max > min && x > 0;
  switch (curve) {
    case 'log':
      return logOk ? clamp01(Math.log(x / min) / Math.log(max / min)) : linear;
    case 'cube':
      return Math.cbrt(linear);
    case 'square':
      return Math.sqrt(linear);
    case 'lfo2Rate':
      return logOk ? Math.pow(clamp01(Math.log(x / min) / Math.log(max / min)), 1 / kLfo2RateExponent) : linear;
    default:
      return linear;
  }
}

/** Normalised 0..1 → real value in the parameter's units. */
export function valueToReal(meta: RangeMeta, display: ParamDisplayMeta, v: number): number {
  return curveToReal(display.curve, meta.min, meta.max, clamp01(finiteOr0(v)));
}

/** Real value → normalised 0..1; a zero or negative range gives 0. */
export function realToValue(meta: RangeMeta, display: ParamDisplayMeta, x: number): number {
  return curveToValue(display.curve, meta.min, meta.max, finiteOr0(x));
}

/** The normalised position of the parameter's default. */
export function defaultValue(meta: RangeMeta & { default: number }, display: ParamDisplayMeta): number {
  return realToValue(meta, display, meta.default);
}

export interface Readout {
  text: string;
  unit: string;
}

function fixed(x: number, decimals: number): string {
  const s = x.toFixed(decimals);
  // A value that rounds to zero is shown without a sign.
  return Number(s) === 0 ? s.replace('-', '') : s;
}

function mirrored(real: number, min: number, max: number, inverted: boolean): number {
  return inverted ? min + max - real : real;
}

export interface FormatOptions {
  /** The real value from the native side, when known. */
  real?: number;
  /** The knob is drawn running the other way. */
  inverted?: boolean;
  /** Override of the decimals (the narrow layout shows some knobs without them). */
  decimals?: number;
}

/** The readout of a normalised value: its text and unit. */
export function formatValue(
  meta: RangeMeta,
  display: ParamDisplayMeta,
  v: number,
  options: FormatOptions = {},
): Readout {
  const decimals = options.decimals ?? display.decimals ?? 2;
  const unit = display.unit ?? '';
  const labels = display.enumLabels;
  if (labels && labels.length > 0) {
    const i = Math.round(clamp01(finiteOr0(v)) * (labels.length - 1));
    return { text: labels[i], unit: '' };
  }
  if (display.displayNormalized) return { text: fixed(clamp01(finiteOr0(v)), decimals), unit };
  let value: number;
  let min = meta.min;
  let max = meta.max;
  if (display.displayAs) {
    ({ min, max } = display.displayAs);
    value = curveToReal(display.displayAs.curve, min, max, clamp01(finiteOr0(v)));
  } else if (options.real !== undefined && Number.isFinite(options.real)) {
    value = options.real;
  } else {
    value = valueToReal(meta, display, v);
  }
  value = mirrored(value, min, max, options.inverted ?? false);
  if (unit === 'Hz' && value >= 1000) {
    return { text: fixed(value / 1000, decimals === 0 ? 1 : decimals) + 'k', unit };
  }
  return { text: fixed(value, Math.abs(value) >= 10000 ? 0 : decimals), unit };
}

export type EntryMode = 'panel' | 'raw';

const panelPattern = /^-?\d+$/;
const rawPattern = /^([+-]?(?:\d+\.?\d*|\.\d+)(?:[eE][+-]?\d+)?)\s*([kK]?)$/;

/** Typed entry → normalised value, or null when the text is not a valid entry. */
/** A typed number, optionally followed by "k" (thousands); null for any other text. */
export function parseRawNumber(text: string): number | null {
  const m = rawPattern.exec(text.trim());
  if (!m) return null;
  const x = Number(m[1]) * (m[2] ? 1000 : 1);
  return Number.isFinite(x) ? x : null;
}

export function parseEntry(
  mode: EntryMode,
  text: string,
  meta: RangeMeta,
  display: ParamDisplayMeta,
  inverted = false,
): number | null {
  const s = text.trim();
  if (s === '') return null;
  const effective: EntryMode = display.valueEntryRawOnly ? 'raw' : mode;
  if (effective === 'panel') {
    if (!panelPattern.test(s)) return null;
    const n = Number(s);
    if (!(n >= 0 && n <= 100)) return null;
    const v = n / 100;
    return inverted ? 1 - v : v;
  }
  const x = parseRawNumber(s);
  if (x === null) return null;
  if (display.displayNormalized) return clamp01(x);
  if (display.displayAs) {
    const { curve, min, max } = display.displayAs;
    return clamp01(curveToValue(curve, min, max, mirrored(x, min, max, inverted)));
  }
  return clamp01(realToValue(meta, display, mirrored(x, meta.min, meta.max, inverted)));
}

function hintNumber(x: number): string {
  return Number.isInteger(x) ? String(x) : String(Math.round(x * 100) / 100);
}

/** The short hint beside the entry field: "0-1", the unit, or the schema range. */
export function entryHint(meta: RangeMeta, display: ParamDisplayMeta): string {
  if (display.displayNormalized) return '0-1';
  if (display.unit) return display.unit;
  return `${hintNumber(meta.min)}-${hintNumber(meta.max)}`;
}

const kDefaultWheelStep = 0.02;
const kDefaultWheelFineStep = 0.004;

/** Change of the normalised value for one mouse-wheel notch. */
export function wheelStepNormalized(meta: RangeMeta, display: ParamDisplayMeta, fine: boolean): number {
  const step = fine ? display.wheelFineStep : display.wheelStep;
  const span = meta.max - meta.min;
  if (step === undefined || !(span > 0)) return fine ? kDefaultWheelFineStep : kDefaultWheelStep;
  return step / span;
}

/** The value after `notches` wheel notches (positive = upward = increase), clamped to 0..1. */
export function applyWheel(
  v: number,
  meta: RangeMeta,
  display: ParamDisplayMeta,
  notches: number,
  fine: boolean,
): number {
  return clamp01(v + notches * wheelStepNormalized(meta, display, fine));
}
