// The effect types a slot can hold, with the knobs each one shows: which slot value a knob edits,
// its label, range or options, curve, decimals, default and when it is shown. The native effects
// read the same normalised values; this table only says how the page draws and reads them.

import type { CustomEntry } from '../controls/ValueEntryPopover';
import { parseRawNumber } from '../params/conversions';

export type KnobCurve = 'log' | 'cube' | 'square';

export interface EffectKnob {
  paramOffset: number;
  label: string;
  enumOptions?: readonly string[];
  min?: number;
  max?: number;
  unit?: string;
  curve?: KnobCurve;
  precision?: number;
  bipolarCenter?: number;
  defaultValue?: number;
  visibleWhen?: { paramOffset: number; enumIdx: number };
  hintKey: string;
}

export interface EffectType {
  id: number;
  name: string;
  knobs: readonly EffectKnob[];
}

const noteValues = ['1/64', '1/32', '1/16T', '1/16', '1/8T', '1/16.', '1/8', '1/4T', '1/8.', '1/4', '1/4.', '1/2'] as const;
const monoStereo = ['Mono', 'Stereo'] as const;
const offOn = ['Off', 'On'] as const;

type KnobRow = Omit<EffectKnob, 'hintKey'> & { key: string };

function type(id: number, name: string, hintType: string, rows: KnobRow[]): EffectType {
  return {
    id,
    name,
    knobs: rows.map(({ key, ...k }) => ({ ...k, hintKey: `fx.${hintType}.${key}` })),
  };
}

const pct = (paramOffset: number, label: string, key: string, defaultValue: number, max = 100): KnobRow => ({
  paramOffset, label, key, min: 0, max, unit: '%', precision: 0, defaultValue,
});
const widthKnob = (paramOffset: number, key = 'width'): KnobRow => ({
  paramOffset, label: 'Width', key, min: 0, max: 200, unit: '%', bipolarCenter: 100, precision: 0, defaultValue: 0.5,
});

/** In menu order. */
export const EffectTypeTable: readonly EffectType[] = Object.freeze([
  type(0, 'Off', 'off', []),
  type(1, 'Synth Chorus', 'synthChorus', [
    { paramOffset: 0, label: 'Model', key: 'model', enumOptions: ['60', '106'], defaultValue: 0 },
    { paramOffset: 1, label: 'Mode', key: 'mode', enumOptions: ['I', 'II', 'I+II'], defaultValue: 0 },
    widthKnob(2),
    pct(3, 'Amount', 'amount', 1),
  ]),
  type(2, 'Studio Chorus', 'studioChorus', [
    { paramOffset: 0, label: 'Mode', key: 'mode', enumOptions: ['1', '2', '3', '4'], defaultValue: 0.3333 },
    widthKnob(1),
  ]),
  type(11, 'Pitch Chorus', 'pitchChorus', [
    { paramOffset: 0, label: 'Pitch A', key: 'pitchA', min: -50, max: 50, unit: 'cent', bipolarCenter: 0, precision: 1, defaultValue: 0.59 },
    { paramOffset: 1, label: 'Pitch B', key: 'pitchB', min: -50, max: 50, unit: 'cent', bipolarCenter: 0, precision: 1, defaultValue: 0.41 },
    { paramOffset: 2, label: 'Delay A', key: 'delayA', min: 0, max: 500, unit: 'ms', precision: 1, defaultValue: 0 },
    { paramOffset: 3, label: 'Delay B', key: 'delayB', min: 0, max: 500, unit: 'ms', precision: 1, defaultValue: 0.05 },
    pct(4, 'Mod Depth', 'modDepth', 0.1),
    { paramOffset: 5, label: 'Mod Rate', key: 'modRate', min: 0.05, max: 6, unit: 'Hz', curve: 'log', precision: 2, defaultValue: 0.481 },
    pct(6, 'Feedback', 'feedback', 0),
    pct(7, 'Mix', 'mix', 0.5),
  ]),
  type(3, 'Digital Chorus', 'digitalChorus', [
    { paramOffset: 0, label: 'Rate', key: 'rate', min: 0.05, max: 6, unit: 'Hz', curve: 'log', precision: 2, defaultValue: 0.7132 },
    pct(1, 'Depth', 'depth', 0.05),
    { paramOffset: 5, label: 'Voices', key: 'voices', enumOptions: ['1', '2', '3', '4'], defaultValue: 0.3333 },
    pct(6, 'Detune', 'detune', 0.3),
    widthKnob(2),
    pct(3, 'Feedback', 'feedback', 0.5),
    pct(4, 'Mix', 'mix', 0.5),
  ]),
  type(4, 'Delay', 'delay', [
    { paramOffset: 0, label: 'Mode', key: 'mode', enumOptions: ['Sync', 'Free'], defaultValue: 0 },
    { paramOffset: 1, label: 'Time', key: 'timeSync', enumOptions: noteValues, defaultValue: 0.5455, visibleWhen: { paramOffset: 0, enumIdx: 0 } },
    { paramOffset: 2, label: 'Time', key: 'timeFree', min: 1, max: 2000, unit: 'ms', curve: 'log', precision: 0, defaultValue: 0.7707, visibleWhen: { paramOffset: 0, enumIdx: 1 } },
    { paramOffset: 3, label: 'Stereo', key: 'stereo', enumOptions: ['Mono', 'Ping-Pong'], defaultValue: 0 },
    pct(4, 'Feedback', 'feedback', 0.4, 95),
    { paramOffset: 5, label: 'Tone', key: 'tone', min: 500, max: 18000, unit: 'Hz', curve: 'log', precision: 0, defaultValue: 0.7738 },
    widthKnob(6),
    pct(7, 'Mix', 'mix', 0.3),
  ]),
  type(5, 'Phaser', 'phaser', [
    { paramOffset: 0, label: 'Rate', key: 'rate', min: 0.05, max: 10, unit: 'Hz', curve: 'log', precision: 2, defaultValue: 0.1803 },
    pct(1, 'Depth', 'depth', 0.85),
    pct(2, 'Feedback', 'feedback', 0.7216, 97),
    { paramOffset: 3, label: 'Stages', key: 'stages', enumOptions: ['4', '6', '8', '12'], defaultValue: 0.6667 },
    { paramOffset: 4, label: 'Center', key: 'center', min: 200, max: 4000, unit: 'Hz', curve: 'log', precision: 0, defaultValue: 0.5981 },
    { paramOffset: 5, label: 'Stereo', key: 'stereo', enumOptions: monoStereo, defaultValue: 1 },
    pct(6, 'Mix', 'mix', 1),
    { paramOffset: 7, label: 'Sharp', key: 'sharp', min: 0.5, max: 4, curve: 'log', precision: 2, defaultValue: 0.4 },
  ]),
  type(6, 'Flanger', 'flanger', [
    { paramOffset: 0, label: 'Rate', key: 'rate', min: 0.05, max: 8, unit: 'Hz', curve: 'log', precision: 2, defaultValue: 0.3531 },
    pct(1, 'Depth', 'depth', 0.6),
    pct(2, 'Feedback', 'feedback', 0.8247, 97),
    { paramOffset: 3, label: 'Manual', key: 'manual', min: 0.5, max: 12, unit: 'ms', curve: 'log', precision: 2, defaultValue: 0.4362 },
    { paramOffset: 4, label: 'Stereo', key: 'stereo', enumOptions: monoStereo, defaultValue: 1 },
    pct(5, 'Mix', 'mix', 1),
    { paramOffset: 6, label: 'Color', key: 'color', enumOptions: ['Normal', 'Inv'], defaultValue: 0 },
    { paramOffset: 7, label: 'TZF', key: 'tzf', enumOptions: offOn, defaultValue: 0 },
  ]),
  type(7, 'EQ', 'eq3band', [
    { paramOffset: 0, label: 'Low\nGain', key: 'lowGain', min: -36, max: 12, unit: 'dB', bipolarCenter: 0, precision: 1, defaultValue: 0.5 },
    { paramOffset: 1, label: 'Low\nFreq', key: 'lowFreq', min: 50, max: 500, unit: 'Hz', curve: 'log', precision: 0, defaultValue: 0.602 },
    { paramOffset: 2, label: 'Mid\nGain', key: 'midGain', min: -36, max: 12, unit: 'dB', bipolarCenter: 0, precision: 1, defaultValue: 0.5 },
    { paramOffset: 3, label: 'Mid\nFreq', key: 'midFreq', min: 200, max: 5000, unit: 'Hz', curve: 'log', precision: 0, defaultValue: 0.5 },
    { paramOffset: 4, label: 'High\nGain', key: 'highGain', min: -36, max: 12, unit: 'dB', bipolarCenter: 0, precision: 1, defaultValue: 0.5 },
    { paramOffset: 5, label: 'High\nFreq', key: 'highFreq', min: 2000, max: 12000, unit: 'Hz', curve: 'log', precision: 0, defaultValue: 0.5114 },
  ]),
  type(8, 'Compressor', 'compressor', [
    { paramOffset: 5, label: 'Mode', key: 'mode', enumOptions: ['Clean', 'Opto', 'FET', 'Vari-Mu'], defaultValue: 0 },
    { paramOffset: 0, label: 'Thresh', key: 'thresh', min: -60, max: 0, unit: 'dB', precision: 1, defaultValue: 0.8 },
    { paramOffset: 1, label: 'Ratio', key: 'ratio', min: 1, max: 20, unit: ':1', curve: 'square', precision: 1, defaultValue: 0.397 },
    { paramOffset: 6, label: 'Knee', key: 'knee', min: 0, max: 24, unit: 'dB', precision: 0, defaultValue: 0.25 },
    { paramOffset: 2, label: 'Attack', key: 'attack', min: 0.1, max: 200, unit: 'ms', curve: 'log', precision: 1, defaultValue: 0.6062 },
    { paramOffset: 3, label: 'Release', key: 'release', min: 5, max: 1000, unit: 'ms', curve: 'log', precision: 0, defaultValue: 0.5654 },
    pct(4, 'Mix', 'mix', 1),
  ]),
  type(9, 'Distortion', 'distortion', [
    { paramOffset: 0, label: 'Algo', key: 'algo', enumOptions: ['Clip', 'Overdrive', 'Waveshaper', 'Tube', 'Tape'], defaultValue: 0.25 },
    { paramOffset: 1, label: 'Drive', key: 'drive', min: 0, max: 36, unit: 'dB', precision: 1, defaultValue: 0.1667 },
    { paramOffset: 2, label: 'Output', key: 'output', min: -24, max: 12, unit: 'dB', bipolarCenter: 0, precision: 1, defaultValue: 0.5 },
    pct(3, 'Mix', 'mix', 1),
  ]),
  type(10, 'Reverb', 'reverb', [
    { paramOffset: 0, label: 'Mode', key: 'mode', enumOptions: ['Hall', 'Plate', 'Room'], defaultValue: 0.5 },
    { paramOffset: 1, label: 'Pre-Delay', key: 'preDelay', min: 0, max: 200, unit: 'ms', precision: 0, defaultValue: 0.175 },
    { paramOffset: 2, label: 'Decay', key: 'decay', min: 0.3, max: 10, unit: 's', curve: 'log', precision: 1, defaultValue: 0.6266 },
    pct(3, 'Damping', 'damping', 0.35),
    pct(4, 'Diffusion', 'diffusion', 0.5),
    pct(5, 'Tone', 'tone', 0.5),
    widthKnob(6),
    pct(7, 'Mix', 'mix', 0.15),
  ]),
  type(12, 'Arpeggiator', 'arp', [
    { paramOffset: 0, label: 'Mode', key: 'mode', enumOptions: ['Up', 'Down', 'Up-Down', 'Random', 'Played', 'Chord'], defaultValue: 0 },
    { paramOffset: 1, label: 'Range', key: 'range', enumOptions: ['1 Oct', '2 Oct', '3 Oct', '4 Oct'], defaultValue: 0 },
    { paramOffset: 2, label: 'Rate', key: 'rate', enumOptions: noteValues, defaultValue: 0.2727 },
    { paramOffset: 3, label: 'Gate', key: 'gate', min: 5, max: 100, unit: '%', precision: 0, defaultValue: 0.4737 },
    { paramOffset: 4, label: 'Swing', key: 'swing', min: 50, max: 75, unit: '%', precision: 0, defaultValue: 0 },
    { paramOffset: 5, label: 'Hold', key: 'hold', enumOptions: offOn, defaultValue: 0 },
  ]),
]);

const byId = new Map(EffectTypeTable.map((t) => [t.id, t]));

/** The entry for a slot's type number; numbers without one read as Off. */
export function effectTypeFor(id: number): EffectType {
  return byId.get(id) ?? EffectTypeTable[0];
}

/** The knobs shown for the given slot values, in table order. */
export function visibleKnobs(type: EffectType, values: readonly number[]): EffectKnob[] {
  return type.knobs.filter((k) => {
    if (!k.visibleWhen) return true;
    const gate = type.knobs.find((o) => o.paramOffset === k.visibleWhen!.paramOffset);
    const n = gate?.enumOptions?.length ?? 0;
    return knobIndex(n, values[k.visibleWhen.paramOffset] ?? 0) === k.visibleWhen.enumIdx;
  });
}

const clamp = (x: number, lo: number, hi: number) => (x < lo ? lo : x > hi ? hi : x);
const finite = (x: number) => (Number.isFinite(x) ? x : 0);

function knobIndex(n: number, v: number): number {
  if (n <= 1) return 0;
  return clamp(Math.round(clamp(finite(v), 0, 1) * (n - 1)), 0, n - 1);
}

/** A knob's display value (or option index) for a normalised slot value. */
export function knobToValue(knob: EffectKnob, normalised: number): number {
  if (knob.enumOptions) return knobIndex(knob.enumOptions.length, normalised);
  const v = clamp(finite(normalised), 0, 1);
  const min = knob.min ?? 0;
  const max = knob.max ?? 1;
  if (knob.bipolarCenter !== undefined) {
    const c = knob.bipolarCenter;
    return v < 0.5 ? min + (c - min) * 2 * v : c + (max - c) * 2 * (v - 0.5);
  }
  switch (knob.curve) {
    case 'log':
      if (min > 0 && max > min) return min * Math.pow(max / min, v);
      return min + (max - min) * v;
    case 'cube':
      return min + (max - min) * v * v * v;
    case 'square':
      return min + (max - min) * v * v;
    default:
      return min + (max - min) * v;
  }
}

/** The normalised slot value for a display value (or option index); the inverse of knobToValue. */
export function valueToKnob(knob: EffectKnob, x: number): number {
  if (knob.enumOptions) {
    const n = knob.enumOptions.length;
    return n <= 1 ? 0 : clamp(finite(x), 0, n - 1) / (n - 1);
  }
  const min = knob.min ?? 0;
  const max = knob.max ?? 1;
  const value = finite(x);
  if (max - min <= 0) return 0;
  if (knob.bipolarCenter !== undefined) {
    const c = knob.bipolarCenter;
    if (value <= c) return c - min > 0 ? clamp((0.5 * (value - min)) / (c - min), 0, 0.5) : 0;
    return max - c > 0 ? clamp(0.5 + (0.5 * (value - c)) / (max - c), 0.5, 1) : 1;
  }
  const linear = clamp((value - min) / (max - min), 0, 1);
  switch (knob.curve) {
    case 'log':
      if (min > 0 && value > 0) return clamp(Math.log(value / min) / Math.log(max / min), 0, 1);
      return linear;
    case 'cube':
      return Math.cbrt(linear);
    case 'square':
      return Math.sqrt(linear);
    default:
      return linear;
  }
}

/** The readout: the option label, or the value at the knob's decimals with its unit. */
export function knobReadout(knob: EffectKnob, normalised: number): { text: string; unit: string } {
  const x = knobToValue(knob, normalised);
  if (knob.enumOptions) return { text: knob.enumOptions[x] ?? '', unit: '' };
  return { text: x.toFixed(knob.precision ?? 2), unit: knob.unit ?? '' };
}

/** Typed entry for a continuous knob in its own range and unit; none for enumerated knobs. */
export function knobEntry(knob: EffectKnob): CustomEntry | undefined {
  if (knob.enumOptions) return undefined;
  const min = knob.min ?? 0;
  const max = knob.max ?? 1;
  return {
    startText: (v) => knobToValue(knob, v).toFixed(knob.precision ?? 2),
    placeholder: knob.unit ? knob.unit : `${min}-${max}`,
    parse: (text) => {
      const x = parseRawNumber(text);
      return x === null ? null : valueToKnob(knob, x);
    },
  };
}
