import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import fc from 'fast-check';
import { P } from '../../../src/params/paramIds';
import { bankStateJson, initialBankState } from '../../../src/stores/bankState';
import { useParamStore } from '../../../src/stores/paramStore';
import {
  installBankStateSync, isPatchDirty, restoreBankState, usePresetViewStore,
} from '../../../src/stores/presetViewStore';
import { fuzzParams } from '../fuzz';
import { setUpPage, type Harness } from './harness';

let page: Harness;
let unsubscribe: () => void;
const view = () => usePresetViewStore.getState();
const quiet = () => {};

beforeEach(() => {
  page = setUpPage();
  unsubscribe = installBankStateSync();
});
afterEach(() => {
  unsubscribe();
  vi.useRealTimers();
});

describe('BankState text', () => {
  it('is compact with the keys in their fixed order', () => {
    const s = initialBankState();
    s.loadedPerfParams = { '117': 0.5, '3': 0, '20': 1 };
    s.patchUpperTonePath = 'a/b.mvp';
    expect(bankStateJson(s)).toBe(
      '{"patch":{"name":"Init","path":null},"upperTone":{"name":"Init","path":null},' +
        '"lowerTone":{"name":"Init","path":null},"editTarget":"upperTone","linkEnabled":true,' +
        '"expandedTones":false,"loadedPerfParams":{"3":0,"20":1,"117":0.5},"loadedPatchUpperToneParams":{},' +
        '"loadedPatchLowerToneParams":{},"loadedUpperToneParams":{},"loadedLowerToneParams":{},' +
        '"patchUpperTonePath":"a/b.mvp","patchLowerTonePath":null}',
    );
  });

  it('is sent on qualifying changes; editTarget alone waits for the next one', () => {
    view().setEditTarget('lowerTone');
    view().setLoadingPreset(true);
    expect(page.bankStates()).toEqual([]);
    view().toggleLink();
    const sent = page.bankStates();
    expect(sent).toHaveLength(1);
    expect(JSON.parse(sent[0])).toMatchObject({ editTarget: 'lowerTone', linkEnabled: false });
  });

  it('takes all five snapshots when a patch is loaded', () => {
    useParamStore.getState().setFromHost(P.LowerLFO1SyncDiv, 1);
    view().markPatchLoaded({ name: 'Brass', path: 'p/Brass.mvp' }, { name: 'A', path: 'p/Brass.mvp#upper' }, { name: 'B', path: 'p/Brass.mvp#lower' });
    const s = JSON.parse(page.bankStates().at(-1)!);
    expect(Object.keys(s.loadedPerfParams)).toHaveLength(78);
    expect(Object.keys(s.loadedUpperToneParams)).toHaveLength(51);
    expect(s.loadedLowerToneParams[String(P.LFO1SyncDiv)]).toBe(1);
    expect(s.patchLowerTonePath).toBe('p/Brass.mvp#lower');
  });
});

describe('restoring BankState', () => {
  const record = (over: Record<string, unknown> = {}) => ({
    ...JSON.parse(bankStateJson(initialBankState())),
    patch: { name: 'Pad', path: 'x/Pad.mvp' },
    loadedUpperToneParams: { '29': 0.5 },
    loadedLowerToneParams: { '29': 0.25 },
    ...over,
  });

  it('comes back collapsed on a 900 px screen and tells the native side once', () => {
    restoreBankState(record({ expandedTones: true }), { screenTallEnough: false, log: quiet });
    expect(view()).toMatchObject({ expandedTones: false, renderedLower: false, upperHidden: false });
    const sent = page.bankStates();
    expect(sent).toHaveLength(1);
    expect(JSON.parse(sent[0]).expandedTones).toBe(false);
  });

  it('comes back expanded on a tall screen and sends nothing', () => {
    restoreBankState(record({ expandedTones: true }), { screenTallEnough: true, log: quiet });
    expect(view()).toMatchObject({ expandedTones: true, renderedLower: true, patch: { name: 'Pad', path: 'x/Pad.mvp' } });
    expect(page.bankStates()).toEqual([]);
  });

  it('uses the tone snapshots when the patch tone snapshots are absent or null', () => {
    const r = record({ loadedPatchLowerToneParams: null });
    delete r.loadedPatchUpperToneParams;
    restoreBankState(r, { log: quiet });
    expect(view().loadedPatchUpperToneParams).toEqual({ '29': 0.5 });
    expect(view().loadedPatchLowerToneParams).toEqual({ '29': 0.25 });
  });

  it('keeps the initial value of each mistyped field, takes the rest and logs', () => {
    const log = vi.fn();
    restoreBankState(record({ patch: 5, loadedPerfParams: { '3': 'x' }, editTarget: 'middle', linkEnabled: false }), { log });
    expect(view().patch).toEqual({ name: 'Init', path: null });
    expect(view().loadedPerfParams).toEqual({});
    expect(view().editTarget).toBe('upperTone');
    expect(view().linkEnabled).toBe(false);
    expect(view().loadedUpperToneParams).toEqual({ '29': 0.5 });
    expect(log).toHaveBeenCalledWith(expect.stringContaining('patch, editTarget, loadedPerfParams'));
  });

  it('refuses a value that is not an object and changes nothing (seeded)', () => {
    view().toggleLink();
    const before = JSON.stringify(view());
    fc.assert(
      fc.property(fc.oneof(fc.jsonValue(), fc.object()), (value) => {
        try {
          restoreBankState(value, { log: quiet, screenTallEnough: true });
        } catch (err) {
          // Refused whole: nothing of it may have been applied.
          expect(err).toBeInstanceOf(TypeError);
          expect(JSON.stringify(view())).toBe(before);
          return;
        }
        const s = view();
        // Whatever came in, every field has its type.
        expect(typeof s.patch.name).toBe('string');
        expect(['upperTone', 'lowerTone']).toContain(s.editTarget);
        expect(typeof s.linkEnabled).toBe('boolean');
        for (const snap of [s.loadedPerfParams, s.loadedPatchUpperToneParams, s.loadedLowerToneParams]) {
          for (const v of Object.values(snap)) expect(Number.isFinite(v)).toBe(true);
        }
        // Back to the reference state for the next run.
        usePresetViewStore.setState(JSON.parse(before));
      }),
      fuzzParams('BankState restore'),
    );
  });
});

describe('patch dirty state', () => {
  beforeEach(() => view().markPatchLoaded({ name: 'P', path: 'p.mvp' }, { name: 'U', path: 'p.mvp#u' }, { name: 'L', path: 'p.mvp#l' }));
  const dirty = () => isPatchDirty(view(), useParamStore.getState().values);
  const nudge = (i: number, d: number) => useParamStore.getState().setFromHost(i, useParamStore.getState().values[i] + d);

  it.each([
    ['an effect value by 5e-7', 130, 5e-7, false],
    ['an effect value by 0.01', 130, 0.01, true],
    ['a lower tone value by 0.01', P.VCFCutoff + 49, -0.01, true],
    ['the lower LFO-1 sync division', P.LowerLFO1SyncDiv, 0.01, true],
    ['the master volume (not part of a patch)', P.MasterVolume, -0.1, false],
  ])('moving %s: dirty %s', (_name, index, delta, expected) => {
    nudge(index, delta);
    expect(dirty()).toBe(expected);
  });

  it('is never dirty while loading or before a snapshot', () => {
    nudge(130, 0.2);
    view().setLoadingPreset(true);
    expect(dirty()).toBe(false);
    view().setLoadingPreset(false);
    usePresetViewStore.setState({ loadedPerfParams: {} });
    expect(dirty()).toBe(false);
  });
});

describe('expand and collapse', () => {
  beforeEach(() => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'requestAnimationFrame', 'cancelAnimationFrame'] });
  });
  const fields = () => {
    const { expandedTones, renderedLower, upperHidden } = view();
    return { expandedTones, renderedLower, upperHidden };
  };

  it('expands in steps: hide, render the lower panel after 180 ms, show two frames later', () => {
    view().setExpandedTones(true);
    expect(fields()).toEqual({ expandedTones: false, renderedLower: false, upperHidden: true });
    vi.advanceTimersByTime(179);
    expect(view().renderedLower).toBe(false);
    vi.advanceTimersByTime(1);
    expect(fields()).toEqual({ expandedTones: false, renderedLower: true, upperHidden: true });
    vi.advanceTimersByTime(40);
    expect(fields()).toEqual({ expandedTones: true, renderedLower: true, upperHidden: false });
  });

  it('collapses in steps: 200 ms, then 180 ms, then two frames', () => {
    restoreBankState({ expandedTones: true }, { screenTallEnough: true, log: quiet });
    view().setExpandedTones(false);
    expect(fields()).toEqual({ expandedTones: false, renderedLower: true, upperHidden: false });
    vi.advanceTimersByTime(200);
    expect(view().upperHidden).toBe(true);
    vi.advanceTimersByTime(180);
    expect(view().renderedLower).toBe(false);
    vi.advanceTimersByTime(40);
    expect(fields()).toEqual({ expandedTones: false, renderedLower: false, upperHidden: false });
  });

  it('ignores a collapse during the expand wait and restarts the wait on a second expand', () => {
    view().setExpandedTones(true);
    vi.advanceTimersByTime(100);
    view().setExpandedTones(false);
    expect(view().expandedTones).toBe(false);
    view().setExpandedTones(true);
    vi.advanceTimersByTime(179);
    expect(view().renderedLower).toBe(false);
    vi.advanceTimersByTime(1 + 40);
    expect(fields()).toEqual({ expandedTones: true, renderedLower: true, upperHidden: false });
  });

  it('expands at once while the lower panel is still there, and a restore cancels the animation', () => {
    restoreBankState({ expandedTones: true }, { screenTallEnough: true, log: quiet });
    view().setExpandedTones(false);
    vi.advanceTimersByTime(250);
    view().setExpandedTones(true);
    expect(fields()).toEqual({ expandedTones: true, renderedLower: true, upperHidden: false });
    view().setExpandedTones(false);
    restoreBankState({}, { log: quiet });
    vi.advanceTimersByTime(1000);
    expect(fields()).toEqual({ expandedTones: false, renderedLower: false, upperHidden: false });
  });

  it('clears a tone badge after 6.2 s, restarted by a newer one', () => {
    view().flashToneBadge('upper', 'Strings', 'lower');
    vi.advanceTimersByTime(6000);
    view().flashToneBadge('upper', 'Brass', 'upper');
    vi.advanceTimersByTime(6000);
    expect(view().toneBadgeUpper).toMatchObject({ name: 'Brass', source: 'upper' });
    vi.advanceTimersByTime(200);
    expect(view().toneBadgeUpper).toBeNull();
  });
});
