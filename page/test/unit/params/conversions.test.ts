import { describe, expect, it } from 'vitest';
import fc from 'fast-check';
import { getDisplayMeta, type ParamDisplayMeta, type ParamSchemaEntry } from '../../../src/params/displayMeta';
import {
  applyWheel, entryHint, formatValue, parseEntry, realToValue, valueToReal,
} from '../../../src/params/conversions';
import { P, kNumSynthParams } from '../../../src/params/paramIds';
import fs from 'node:fs';
import schemaFixture from '../../fixtures/param-schema.json';
import curvesFixture from '../../fixtures/param-curves.json';
import { fuzzParams } from '../fuzz';

// The program's own dumps: fresh ones when the test run made them, else the stored copies.
const fromEnv = (name: string) => {
  const file = process.env[name];
  return file && fs.existsSync(file) ? JSON.parse(fs.readFileSync(file, 'utf8')) : undefined;
};
const schemaDump = fromEnv('MV7_DUMP_SCHEMA_PATH') ?? schemaFixture;
const curvesDump = fromEnv('MV7_DUMP_CURVES_PATH') ?? curvesFixture;
const schema = schemaDump as Array<ParamSchemaEntry & { default_normalized: number }>;
const meta = (i: number) => schema[i];
const disp = (i: number) => getDisplayMeta(i);

describe('normalised to real', () => {
  it('interpolates frequency tables geometrically and others linearly', () => {
    expect(valueToReal(meta(P.VCFCutoff), disp(P.VCFCutoff), 0.5)).toBeCloseTo(548.75, 9);
    expect(valueToReal(meta(P.VCFCutoff), disp(P.VCFCutoff), 0.525)).toBeCloseTo(Math.sqrt(548.75 * 869.63), 6);
    expect(valueToReal(meta(P.VCFCutoff), disp(P.VCFCutoff), 0.525)).toBeCloseTo(690.8, 1);
    // glide is linear between its points
    expect(valueToReal(meta(P.PortamentoTime), disp(P.PortamentoTime), 0.525)).toBeCloseTo((28 + 46.5) / 2, 9);
  });

  it.each([
    ['first point at 0', P.VCFCutoff, 0, 5],
    ['last point at 1', P.VCFCutoff, 1, 30000],
    ['below 0 clamps', P.VCFCutoff, -0.3, 5],
    ['NaN counts as 0', P.MasterVolume, Number.NaN, -30],
    ['linear', P.MasterVolume, 0.6, -12],
    ['lfo2Rate formula at 0', P.LFO2Rate, 0, 0.016],
    ['lfo2Rate formula at 1', P.LFO2Rate, 1, 16],
    ['falling table', P.PulseWidth, 0.1, 45],
    ['env1 decay clamps to its schema maximum', P.Env1Decay, 1, 9775.0104],
  ])('%s', (_name, index, v, expected) => {
    expect(valueToReal(meta(index), disp(index), v)).toBeCloseTo(expected, 6);
  });

  it('gives the formula curves', () => {
    const m = { min: 1, max: 100 };
    expect(valueToReal(m, { curve: 'log' }, 0.5)).toBeCloseTo(10, 9);
    expect(valueToReal(m, { curve: 'cube' }, 0.5)).toBeCloseTo(1 + 99 / 8, 9);
    expect(valueToReal(m, { curve: 'square' }, 0.5)).toBeCloseTo(1 + 99 / 4, 9);
    // log with a zero minimum falls back to linear
    expect(valueToReal({ min: 0, max: 10 }, { curve: 'log' }, 0.5)).toBe(5);
  });
});

describe('real to normalised', () => {
  it.each([
    ['HPF 20 Hz at the flat start', P.HPFCutoff, 20, 0],
    ['HPF 1550 Hz at the flat end', P.HPFCutoff, 1550, 1],
    ['pulse width 50 % (falling)', P.PulseWidth, 50, 0],
    ['pulse width 0 %', P.PulseWidth, 0, 1],
    ['VCF 548.75 Hz at the middle point', P.VCFCutoff, 548.75, 0.5],
    ['value above the range clamps', P.MasterVolume, 12, 1],
  ])('%s', (_name, index, x, expected) => {
    expect(realToValue(meta(index), disp(index), x)).toBeCloseTo(expected, 9);
  });

  it('gives 0 for an empty range and takes the nearest point where no segment holds the value', () => {
    expect(realToValue({ min: 3, max: 3 }, {}, 3)).toBe(0);
    // vcaLevel starts at 0.039865: the schema allows 0, which no segment holds and the table does
    // not fall, so it is at or below the first point.
    expect(realToValue(meta(P.VCALevel), disp(P.VCALevel), 0)).toBe(0);
  });

  it('inverts every curve at 101 points', () => {
    const curved = Array.from({ length: kNumSynthParams }, (_, i) => i).filter((i) => disp(i).curve !== undefined);
    expect(curved.length).toBeGreaterThan(40);
    for (const i of curved) {
      for (let k = 0; k <= 100; k++) {
        const v = k / 100;
        const real = valueToReal(meta(i), disp(i), v);
        const back = realToValue(meta(i), disp(i), real);
        // Where a table is flat several positions share one value; then only the value must agree.
        if (Math.abs(back - v) > 1e-6) {
          expect(valueToReal(meta(i), disp(i), back), `param ${i} at ${v}`).toBeCloseTo(real, 6);
        }
      }
    }
  });

  it('places each default where the program does', () => {
    for (let i = 0; i < kNumSynthParams; i++) {
      const m = meta(i);
      expect(realToValue(m, disp(i), m.default), `param ${i} ${m.name}`).toBeCloseTo(m.default_normalized, 4);
    }
  });
});

describe('against the program curves dump', () => {
  // The program samples every parameter at k/20 through its own shapes.
  const params = (curvesDump as { params: Array<{ id: number; name: string; real: number[] }> }).params;
  // Known differences: enumerated parameters are snapped to whole choices natively; the page shows
  // labels for them, so its linear provisional value is not compared.
  const compared = params.filter((p) => p.id < kNumSynthParams && disp(p.id).curve !== undefined);

  it('agrees within 0.5 % for every parameter with a curve', () => {
    expect(compared.length).toBe(49);
    for (const p of compared) {
      const m = meta(p.id);
      const span = m.max - m.min;
      p.real.forEach((expected, k) => {
        const got = valueToReal(m, disp(p.id), k / 20);
        const tolerance = 0.005 * Math.max(Math.abs(expected), 1e-3 * span);
        expect(Math.abs(got - expected), `${p.name} at ${k / 20}: ${got} vs ${expected}`).toBeLessThanOrEqual(tolerance);
      });
    }
  });

  it('agrees exactly on linear parameters', () => {
    for (const p of params.filter((q) => q.id < kNumSynthParams && !disp(q.id).curve && schema[q.id].type === 'float')) {
      p.real.forEach((expected, k) => expect(valueToReal(meta(p.id), disp(p.id), k / 20)).toBeCloseTo(expected, 9));
    }
  });
});

describe('readout', () => {
  it.each<[string, number, number, number | undefined, string, string]>([
    ['VCF at 0.5 without decimals', P.VCFCutoff, 0.5, undefined, '549', 'Hz'],
    ['kilohertz get one decimal when none are set', P.VCFCutoff, 0.85, undefined, '12.3k', 'Hz'],
    ['the native real value wins', P.VCFCutoff, 0.5, 1234, '1.2k', 'Hz'],
    ['normalised display ignores the real value', P.VCFEnvAmount, 0.5, 4.5, '0.50', ''],
    ['labels', P.KeyMode, 1, undefined, 'Dual', ''],
    ['labels of a lower copy', P.LowerAssignMode, 0.75, undefined, 'Poly-1', ''],
    ['ten thousand and above without decimals', P.Env2Decay, 0.95, undefined, '14916', 'ms'],
    ['shown through another curve', P.Env1Decay, 0.95, 7337, '14916', 'ms'],
    ['no sign on a rounded zero', P.MasterTune, 0.4999999, undefined, '0.0', 'cents'],
    ['parameter without display data', P.Slot1Type + 1, 0.25, undefined, '0.25', ''],
  ])('%s', (_name, index, v, real, text, unit) => {
    expect(formatValue(meta(index), disp(index), v, { real })).toEqual({ text, unit });
  });

  it('shows 1250 Hz as 1.25k and mirrors an inverted knob', () => {
    const hz: ParamDisplayMeta = { unit: 'Hz', decimals: 2 };
    expect(formatValue({ min: 0, max: 2000 }, hz, 0.625)).toEqual({ text: '1.25k', unit: 'Hz' });
    expect(formatValue(meta(P.MasterTune), disp(P.MasterTune), 0.75, { inverted: true }).text).toBe('-50.0');
  });
});

describe('typed entry', () => {
  const vcf = (text: string, mode: 'panel' | 'raw' = 'raw') => parseEntry(mode, text, meta(P.VCFCutoff), disp(P.VCFCutoff));
  const at2k = realToValue(meta(P.VCFCutoff), disp(P.VCFCutoff), 2000);

  it.each<[string, number | null]>([
    ['2k', at2k], ['2 k', at2k], ['2K', at2k], [' 2000 ', at2k], ['k2', null], ['2kk', null],
    ['', null], ['   ', null], ['abc', null], ['1e999', null], ['.5e4', realToValue(meta(P.VCFCutoff), disp(P.VCFCutoff), 5000)],
    ['-5', 0], ['99999', 1],
  ])('raw %j', (text, expected) => {
    const got = vcf(text);
    if (expected === null) expect(got).toBeNull();
    else expect(got).toBeCloseTo(expected, 9);
  });

  it.each<[string, boolean, number | null]>([
    ['50', false, 0.5], ['0', false, 0], ['100', false, 1], ['101', false, null], ['-1', false, null],
    ['50.5', false, null], ['25', true, 0.75], ['2k', false, null],
  ])('panel %j inverted=%s', (text, inverted, expected) => {
    expect(parseEntry('panel', text, meta(P.VCFCutoff), disp(P.VCFCutoff), inverted)).toBe(expected);
  });

  it('follows each kind of display', () => {
    expect(parseEntry('raw', '20', meta(P.HPFCutoff), disp(P.HPFCutoff))).toBe(0);
    expect(parseEntry('raw', '50', meta(P.PulseWidth), disp(P.PulseWidth))).toBe(0);
    expect(parseEntry('raw', '0', meta(P.PulseWidth), disp(P.PulseWidth))).toBe(1);
    expect(parseEntry('raw', '0.3', meta(P.VCFEnvAmount), disp(P.VCFEnvAmount))).toBe(0.3);
    expect(parseEntry('raw', '7', meta(P.VCFEnvAmount), disp(P.VCFEnvAmount))).toBe(1);
    // ENV-1 decay is typed in the milliseconds it shows (the ENV-2 curve over 0.1 … 20000)
    expect(parseEntry('raw', '14915.8229', meta(P.Env1Decay), disp(P.Env1Decay))).toBeCloseTo(0.95, 9);
    // raw-only parameters ignore the panel mode
    expect(parseEntry('panel', '72', meta(P.SplitPoint), disp(P.SplitPoint))).toBeCloseTo((72 - 21) / 87, 9);
    // an inverted knob takes the mirrored real value
    expect(parseEntry('raw', '-50', meta(P.MasterTune), disp(P.MasterTune), true)).toBeCloseTo(0.75, 9);
  });

  it('never throws and stays within 0..1 (seeded)', () => {
    
    const indices = Array.from({ length: kNumSynthParams }, (_, i) => i);
    fc.assert(
      fc.property(
        fc.oneof(fc.string(), fc.stringMatching(/^-?[0-9.eE+ ]{0,8}[kK]?$/)),
        fc.constantFrom(...indices),
        fc.constantFrom<'panel' | 'raw'>('panel', 'raw'),
        fc.boolean(),
        (text, i, mode, inverted) => {
          const v = parseEntry(mode, text, meta(i), disp(i), inverted);
          return v === null || (v >= 0 && v <= 1);
        },
      ),
      { ...fuzzParams('parseEntry'), numRuns: 3000 },
    );
  });
});

describe('hints and wheel', () => {
  it.each([
    [P.VCFEnvAmount, '0-1'], [P.VCFCutoff, 'Hz'], [P.SplitPoint, '21-108'], [P.VCOMix, '0-1'],
  ])('entry hint of %i is %s', (i, hint) => {
    expect(entryHint(meta(i), disp(i))).toBe(hint);
  });

  it('rounds the range hint to two decimals', () => {
    expect(entryHint({ min: 0, max: 9.1168 }, {})).toBe('0-9.12');
  });

  it('steps in the parameter units or by 0.02 / 0.004', () => {
    expect(applyWheel(0.5, meta(P.MasterVolume), disp(P.MasterVolume), 1, false)).toBeCloseTo(0.5 + 1 / 30, 12);
    expect(applyWheel(0.5, meta(P.MasterVolume), disp(P.MasterVolume), -1, true)).toBeCloseTo(0.5 - 0.1 / 30, 12);
    expect(applyWheel(0.5, meta(P.VCFResonance), disp(P.VCFResonance), 1, false)).toBeCloseTo(0.52, 12);
    expect(applyWheel(0.5, meta(P.VCFResonance), disp(P.VCFResonance), 1, true)).toBeCloseTo(0.504, 12);
    expect(applyWheel(8 / 21, meta(P.LFO1SyncDiv), disp(P.LFO1SyncDiv), 1, true)).toBeCloseTo(9 / 21, 12);
    expect(applyWheel(0.99, meta(P.VCFResonance), disp(P.VCFResonance), 3, false)).toBe(1);
  });
});
