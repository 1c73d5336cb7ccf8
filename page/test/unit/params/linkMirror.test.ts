import { describe, expect, it } from 'vitest';
import { P, ToneParamSet } from '../../../src/params/paramIds';
import { isSameTone, mirrorWrites, toneCopyWrites, type LinkContext } from '../../../src/params/linkMirror';

const WHOLE = 0;
const DUAL = 1;
const SPLIT1 = 2 / 3;

function ctx(values: Record<number, number>, extra: Partial<LinkContext> = {}): LinkContext {
  return {
    value: (i) => values[i],
    linkEnabled: true,
    upperTonePath: 'a.mvp#upper',
    lowerTonePath: 'b.mvp#lower',
    loadedUpperToneParams: {},
    loadedLowerToneParams: {},
    ...extra,
  };
}

describe('mirror writes', () => {
  it.each<[string, number, number, Partial<LinkContext>, Array<[number, number]>]>([
    ['whole: patch block follows at once', WHOLE, P.BendRange, {}, [[P.LowerBendRange, 0.3]]],
    ['whole: lower copy goes back to the upper', WHOLE, P.LowerBendRange, {}, [[P.BendRange, 0.3]]],
    ['whole: LFO-2 sync follows', WHOLE, P.LFO2SyncDiv, {}, [[P.LowerLFO2SyncDiv, 0.3]]],
    ['whole: unlinked tone stays', WHOLE, P.VCFCutoff, {}, []],
    ['dual: unlinked patch block stays', DUAL, P.BendRange, {}, []],
    ['dual: linked patch block follows', DUAL, P.BendRange, { lowerTonePath: 'a.mvp#upper' }, [[P.LowerBendRange, 0.3]]],
    ['dual: linked tone follows', DUAL, P.VCFCutoff, { upperTonePath: null, lowerTonePath: null }, [[P.VCFCutoff + 49, 0.3]]],
    ['dual: link switched off', DUAL, P.VCFCutoff, { upperTonePath: null, lowerTonePath: null, linkEnabled: false }, []],
    ['linked LFO-1 sync pair', SPLIT1, P.LowerLFO1SyncOn, { lowerTonePath: 'a.mvp#upper' }, [[P.LFO1SyncOn, 0.3]]],
    ['shared parameters never mirror', WHOLE, P.MasterVolume, { lowerTonePath: 'a.mvp#upper' }, []],
    ['effect values never mirror', WHOLE, 120, { lowerTonePath: 'a.mvp#upper' }, []],
  ])('%s', (_name, keyMode, index, extra, expected) => {
    expect(mirrorWrites(index, 0.3, ctx({ [P.KeyMode]: keyMode }, extra))).toEqual(expected);
  });

  it('copies the patch block and LFO-2 sync where they differ when the key mode becomes Whole', () => {
    const values: Record<number, number> = { [P.KeyMode]: WHOLE };
    for (let i = 6; i <= 16; i++) {
      values[i] = i / 100;
      values[i + 164] = i === 9 ? i / 100 : 0.9;
    }
    values[P.LFO2SyncOn] = 1;
    values[P.LowerLFO2SyncOn] = 0;
    values[P.LFO2SyncDiv] = 8 / 21;
    values[P.LowerLFO2SyncDiv] = 8 / 21;
    const writes = mirrorWrites(P.KeyMode, WHOLE, ctx(values));
    const expected: Array<[number, number]> = [];
    for (let i = 6; i <= 16; i++) if (i !== 9) expected.push([i + 164, i / 100]);
    expected.push([P.LowerLFO2SyncOn, 1]);
    expect(writes).toEqual(expected);
    expect(mirrorWrites(P.KeyMode, DUAL, ctx({ ...values, [P.KeyMode]: DUAL }))).toEqual([]);
  });
});

describe('same tone', () => {
  const snap = { 29: 0.5, 30: 0.25 };
  it.each<[string, string | null, string | null, Record<string, number>, Record<string, number>, boolean]>([
    ['equal paths', 'x.mvp', 'x.mvp', snap, {}, true],
    ['two unsaved tones', null, null, {}, snap, true],
    ['one unsaved', null, 'x.mvp', snap, snap, false],
    ['embedded, equal snapshots', 'embedded:p.mvp#1', 'embedded:p.mvp#2', snap, { ...snap }, true],
    ['embedded, within 1e-9', 'embedded:p.mvp#1', 'embedded:p.mvp#2', snap, { 29: 0.5 + 5e-10, 30: 0.25 }, true],
    ['embedded, snapshots differ', 'embedded:p.mvp#1', 'embedded:p.mvp#2', snap, { 29: 0.6, 30: 0.25 }, false],
    ['embedded, different keys', 'embedded:p.mvp#1', 'embedded:p.mvp#2', snap, { 29: 0.5, 31: 0.25 }, false],
    ['embedded, different patches', 'embedded:p.mvp#1', 'embedded:q.mvp#1', snap, snap, false],
    ['not embedded', 'p.mvp#1', 'p.mvp#2', snap, snap, false],
  ])('%s', (_name, a, b, sa, sb, expected) => {
    expect(isSameTone(a, b, sa, sb)).toBe(expected);
  });
});

describe('tone copy', () => {
  it('writes the tone, patch block and LFO-2 sync of one part onto the other where they differ', () => {
    const values: Record<number, number> = {};
    for (let i = 0; i < 189; i++) values[i] = 0.5;
    values[P.VCFCutoff] = 0.9;
    values[P.LFO1SyncDiv] = 0.1;
    values[P.BendRange] = 0.2;
    values[P.LFO2SyncOn] = 1;
    const writes = toneCopyWrites('upper', 'lower', (i) => values[i]);
    expect(writes).toEqual([
      [P.VCFCutoff + 49, 0.9], [P.LowerLFO1SyncDiv, 0.1], [P.LowerBendRange, 0.2], [P.LowerLFO2SyncOn, 1],
    ]);
    expect(toneCopyWrites('lower', 'upper', (i) => values[i])).toHaveLength(4);
    expect(ToneParamSet).toContain(P.LFO1SyncDiv);
  });
});
