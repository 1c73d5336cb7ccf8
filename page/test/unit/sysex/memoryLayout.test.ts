// The tone and patch byte maps: every switch field's codes both ways, the levels, the ranges, the
// raw codes no table lists, missing values, set validity and program names.
import { P, enumIndexToValue, kLowerPatchOffset } from '../../../src/params/paramIds';
import { decodePatch, encodePatch } from '../../../src/sysex/patchBytes';
import { decodeTone, encodeTone } from '../../../src/sysex/toneBytes';
import { badBytes, isEmptySet, isValidSet, programName } from '../../../src/sysex/memorySets';
import { aprPatchToMemory, aprToneToMemory } from '../../../src/sysex/aprRecords';
import { datFrame } from '../../../src/sysex/smfWriter';
import { plainSet } from './dumpBytes';

const zeroTone = () => new Array<number>(39).fill(0);

// [parameter, options, byte, shift, option index → raw code as the unit's manual lists them]
const toneSwitches: Array<[string, number, number, number, number, number[]]> = [
  ['LFO1Wave', P.LFO1Wave, 33, 0, 5, [3, 2, 2, 1, 0]],
  ['PWMSource', P.PWMSource, 33, 2, 3, [2, 1, 0]],
  ['PWMPolarity', P.PWMPolarity, 34, 0, 2, [1, 0]],
  ['XModPolarity', P.XModPolarity, 34, 1, 2, [1, 0]],
  ['VCOKeyFollowSel', P.VCOKeyFollowSel, 34, 2, 3, [2, 1, 0]],
  ['VCO1ModMode', P.VCO1ModMode, 35, 0, 3, [2, 1, 0]],
  ['VCO2ModMode', P.VCO2ModMode, 35, 2, 3, [2, 1, 0]],
  ['VCFEnvSelect', P.VCFEnvSelect, 36, 0, 2, [1, 0]],
  ['VCFEnvPolarity', P.VCFEnvPolarity, 36, 1, 2, [1, 0]],
  ['Env1DynamicsOn', P.Env1DynamicsOn, 36, 2, 2, [1, 0]],
  ['Env2DynamicsOn', P.Env2DynamicsOn, 36, 3, 2, [1, 0]],
  ['VCO1Wave', P.VCO1Wave, 37, 0, 4, [3, 2, 1, 0]],
  ['VCO2Wave', P.VCO2Wave, 37, 2, 4, [3, 2, 1, 0]],
  ['VCOSync', P.VCOSync, 38, 0, 3, [1, 2, 0]],
  ['EGReset', P.EGReset, 38, 2, 2, [1, 0]],
].map(([name, param, byte, shift, options, codes]) => [name as string, param as number, byte as number, shift as number, options as number, codes as number[]]);

describe('tone switches', () => {
  it.each(toneSwitches)('%s: each option writes its code and reads back', (_name, param, byte, shift, options, codes) => {
    codes.forEach((code, index) => {
      const bytes = encodeTone((u) => (u === param ? enumIndexToValue(index, options) : undefined));
      expect((bytes[byte] >> shift) & (options === 2 ? 1 : 3)).toBe(code);
      // Saw Down has no code of its own: it reads back as Saw Up.
      const back = param === P.LFO1Wave && index === 2 ? 1 : index;
      expect(decodeTone(bytes)[param]).toBeCloseTo(enumIndexToValue(back, options), 12);
    });
  });

  it('codes no table lists read as the first option', () => {
    const t = zeroTone();
    t[33] = 3 << 2; // PWMSource code 3
    t[34] = 3 << 2; // VCOKeyFollowSel code 3
    t[35] = 3 | (3 << 2);
    t[38] = 3; // VCOSync code 3
    const v = decodeTone(t);
    for (const p of [P.PWMSource, P.VCOKeyFollowSel, P.VCO1ModMode, P.VCO2ModMode, P.VCOSync]) expect(v[p]).toBe(0);
  });

  it('a missing or non-finite value is normalised 0 and goes through its table', () => {
    const bytes = encodeTone((u) => (u === P.VCOSync ? NaN : undefined));
    // LFO1Wave Triangle (option 0) is code 3, PWMSource ENV-1 code 2.
    expect(bytes[33]).toBe(3 | (2 << 2));
    expect(bytes[34]).toBe(1 | (1 << 1) | (2 << 2));
    expect(bytes[38]).toBe(1 | (1 << 2));
    expect(bytes[0]).toBe(0);
  });

  it('reads a tone with the fixed values the memory does not hold', () => {
    const v = decodeTone(zeroTone());
    expect([v[P.RevSelect], v[P.LFO1SyncOn], v[P.LFO1SyncDiv]]).toEqual([0, 0, 8 / 21]);
  });
});

describe('tone levels and ranges', () => {
  it('levels are value / 100, clamped, and round on the way back', () => {
    const t = zeroTone();
    t[0] = 37;
    t[14] = 100;
    t[32] = 127;
    const v = decodeTone(t);
    expect([v[P.LFO1Rate], v[P.VCFCutoff], v[P.Env2KeyFollow]]).toEqual([0.37, 1, 1]);
    expect(encodeTone((u) => (u === P.VCFCutoff ? 0.426 : u === P.LFO1Rate ? 1.7 : undefined))[14]).toBe(43);
    expect(encodeTone((u) => (u === P.LFO1Rate ? 1.7 : undefined))[0]).toBe(100);
  });

  it.each([
    // [byte 9, VCO-1 option]
    [0, 0], [5, 0], [7, 1], [24, 2], [48, 4], [60, 4],
  ])('VCO-1 range byte %i reads option %i', (byte, option) => {
    const t = zeroTone();
    t[9] = byte;
    expect(decodeTone(t)[P.VCO1Range]).toBeCloseTo(option / 4, 12);
  });

  it.each([
    // [byte 10, VCO-2 option of 7]
    [0, 0], [1, 1], [13, 2], [25, 3], [37, 4], [49, 5], [50, 6], [70, 6], [6, 1], [7, 2],
  ])('VCO-2 range byte %i reads option %i', (byte, option) => {
    const t = zeroTone();
    t[10] = byte;
    expect(decodeTone(t)[P.VCO2Range]).toBeCloseTo(option / 6, 12);
  });

  it('ranges write their listed codes', () => {
    const vco1 = [0, 1, 2, 3, 4].map((i) => encodeTone((u) => (u === P.VCO1Range ? i / 4 : undefined))[9]);
    const vco2 = [0, 1, 2, 3, 4, 5, 6].map((i) => encodeTone((u) => (u === P.VCO2Range ? i / 6 : undefined))[10]);
    expect(vco1).toEqual([0, 12, 24, 36, 48]);
    expect(vco2).toEqual([0, 1, 13, 25, 37, 49, 50]);
  });
});

describe('patch bytes', () => {
  it('reads key mode, split, balance, both tone numbers and both blocks', () => {
    const p = new Array<number>(23).fill(0);
    Object.assign(p, { 0: 1, 1: 64, 2: 30, 3: 12, 13: 40 });
    // Upper block: Unison-2, Hold On, bends Norm/Wide, octave +1 with LFO-2 on VCO, levels.
    Object.assign(p, { 4: 2, 5: 1, 6: 1 | (2 << 2), 7: (3 << 1) | 1, 8: 10, 9: 20, 10: 30, 11: 40, 12: 50 });
    // Lower block: codes 7 and 7 clamp to the last step; hold code 3 is MIDI.
    Object.assign(p, { 14: 7, 15: 3, 16: 3, 17: 7 << 1, 22: 99 });
    const { values: v, upperTone, lowerTone } = decodePatch(p);
    expect([upperTone, lowerTone]).toEqual([12, 40]);
    expect(v[P.KeyMode]).toBeCloseTo(2 / 3, 12); // code 1 is Split-1
    expect(v[P.SplitPoint]).toBeCloseTo(43 / 87, 12);
    expect(v[P.Balance]).toBe(0.3);
    expect([v[P.AssignMode], v[P.HoldMode], v[P.VCO1BendMode], v[P.VCO2BendMode], v[P.OctaveShift], v[P.LFO2Mode]]).toEqual([0.5, 0.5, 0.5, 0, 0.75, 0]);
    expect([v[P.UnisonDetune], v[P.PortamentoTime], v[P.BendRange], v[P.AftertouchSensitivity], v[P.LFO2Rate]]).toEqual([0.1, 0.2, 0.3, 0.4, 0.5]);
    const L = kLowerPatchOffset;
    expect([v[P.AssignMode + L], v[P.HoldMode + L], v[P.VCO1BendMode + L], v[P.OctaveShift + L], v[P.LFO2Mode + L], v[P.LFO2Rate + L]]).toEqual([1, 0, 0, 1, 1, 0.99]);
  });

  it('writes MIDI hold and Wide bend as code 2, split points clamped to 21 … 108', () => {
    const values: Record<number, number> = { [P.HoldMode]: 0, [P.VCO1BendMode]: 0, [P.VCO2BendMode]: 0, [P.SplitPoint]: 1.4, [P.KeyMode]: 1 };
    const p = encodePatch((i) => values[i], 5, 70);
    expect([p[0], p[1], p[3], p[5], p[6], p[13]]).toEqual([0, 108, 5, 2, 2 | (2 << 2), 70 & 63]);
    expect(encodePatch((i) => (i === P.SplitPoint ? -3 : undefined), 0, 0)[1]).toBe(21);
    expect(encodePatch((i) => (i === P.SplitPoint ? 0.5 : undefined), 0, 0)[1]).toBe(65);
  });

  it('a missing performance writes option 0 of every table', () => {
    const p = encodePatch(() => undefined, 0, 0);
    // Whole (code 3), split 21, MIDI hold (2), Wide bends (2 | 2 << 2), octave -2 with LFO-2 on VCO (1).
    expect(Array.from(p.subarray(0, 8))).toEqual([3, 21, 0, 0, 0, 2, 10, 1]);
  });
});

describe('sets and names', () => {
  it('counts bad bytes: two keep a set valid, a third does not; all zeros is empty', () => {
    const s = plainSet();
    s[9] = 60;
    s[10] = 70;
    expect([badBytes(s), isValidSet(s)]).toEqual([2, true]);
    s[39 + 13] = 64;
    expect([badBytes(s), isValidSet(s)]).toEqual([3, false]);
    expect(isEmptySet(new Array(62).fill(0))).toBe(true);
    expect(isEmptySet(plainSet())).toBe(false);
  });

  it.each([
    [0, '11'], [7, '18'], [8, '21'], [31, '48'], [63, '88'], [64, '64'], [-1, '-1'],
  ])('program %i is named %s', (i, name) => expect(programName(i)).toBe(name));
});

describe('errors', () => {
  it.each([
    [() => aprToneToMemory(new Array(47).fill(0)), 'tone APR length 47 (want 48)'],
    [() => aprPatchToMemory(new Array(15).fill(0), new Array(16).fill(0)), 'patch APR length upper=15 lower=16 (want 15)'],
    [() => datFrame(new Array(249).fill(0)), 'DAT data too long: 249 > 248'],
  ])('%#: %s', (fn, text) => expect(fn).toThrow(text));
});
