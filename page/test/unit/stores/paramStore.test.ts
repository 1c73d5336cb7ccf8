import { beforeEach, describe, expect, it } from 'vitest';
import { P } from '../../../src/params/paramIds';
import { useParamStore } from '../../../src/stores/paramStore';
import { usePresetViewStore } from '../../../src/stores/presetViewStore';
import { copyTone } from '../../../src/stores/linkMirrorHook';
import { setUpPage, type Harness } from './harness';

const SPLIT1 = 2 / 3;
let page: Harness;
const store = () => useParamStore.getState();

beforeEach(() => {
  page = setUpPage();
});

describe('parameter store', () => {
  // Two different tones: nothing is mirrored.
  beforeEach(() => usePresetViewStore.setState({ lowerTone: { name: 'Other', path: 'other.mvp' } }));

  it('registers defaults through the curves and keeps the real defaults', () => {
    expect(store().values[P.VCFCutoff]).toBeCloseTo(0.7215047647239513, 6);
    expect(store().realValues[P.VCFCutoff]).toBe(4000);
    expect(store().values[P.LFO1SyncDiv]).toBeCloseTo(8 / 21, 12);
  });

  it('posts one SPVFUI for an unmirrored edit, clamped, with a provisional real value', () => {
    store().setFromUI(P.VCFResonance, 1.7);
    expect(page.edits()).toEqual([[P.VCFResonance, 1]]);
    store().setFromUI(P.VCFCutoff, 0.5);
    expect(store().realValues[P.VCFCutoff]).toBeCloseTo(548.75, 9);
  });

  it('brackets gestures with BPCFUI and EPCFUI', () => {
    store().beginGesture(P.VCFCutoff);
    store().setFromUI(P.VCFCutoff, 0.4);
    store().endGesture(P.VCFCutoff);
    expect(page.posted.map((m) => m.msg)).toEqual(['BPCFUI', 'SPVFUI', 'EPCFUI']);
  });

  it('sends nothing for host updates', () => {
    store().setFromHost(P.VCFCutoff, 0.5);
    store().setManyRealValuesFromHost(new Map([[P.VCFCutoff, 555]]));
    expect(page.posted).toEqual([]);
    expect(store().realValues[P.VCFCutoff]).toBe(555);
  });
});

describe('link and mirror through the store', () => {
  it('mirrors a Whole-mode patch edit with exactly one more SPVFUI', () => {
    store().setFromUI(P.BendRange, 0.3);
    expect(page.edits()).toEqual([[P.BendRange, 0.3], [P.LowerBendRange, 0.3]]);
  });

  it('copies a linked tone edit in Dual mode and not an unlinked one', () => {
    store().setFromHost(P.KeyMode, 1);
    store().setFromUI(P.VCFCutoff, 0.3);
    expect(page.edits()).toEqual([[P.VCFCutoff, 0.3], [P.VCFCutoff + 49, 0.3]]);
    page.clear();
    usePresetViewStore.setState({ lowerTone: { name: 'Other', path: 'other.mvp#lower' } });
    store().setFromUI(P.VCFCutoff, 0.2);
    store().setFromUI(P.BendRange, 0.2);
    expect(page.edits()).toEqual([[P.VCFCutoff, 0.2], [P.BendRange, 0.2]]);
  });

  it('switching Split-1 to Whole copies 6..16 and the LFO-2 sync pair where they differ', () => {
    store().setFromHost(P.KeyMode, SPLIT1);
    usePresetViewStore.setState({ lowerTone: { name: 'Other', path: 'other.mvp' } });
    store().setFromUI(P.OctaveShift, 1);
    store().setFromUI(P.PortamentoTime, 0.4);
    store().setFromUI(P.LFO2SyncOn, 1);
    store().setFromUI(P.LFO2SyncDiv, 0);
    page.clear();
    store().setFromUI(P.KeyMode, 0);
    expect(page.edits()).toEqual([
      [P.KeyMode, 0], [P.LowerOctaveShift, 1], [P.LowerPortamentoTime, 0.4],
      [P.LowerLFO2SyncOn, 1], [P.LowerLFO2SyncDiv, 0],
    ]);
    expect(store().values[P.LowerPortamentoTime]).toBe(0.4);
  });

  it('copies one part onto the other with one SPVFUI per differing value', () => {
    store().setFromHost(P.VCFCutoff + 49, 0.1);
    store().setFromHost(P.LowerLFO1SyncOn, 1);
    copyTone('lower', 'upper');
    expect(page.edits()).toEqual([[P.VCFCutoff, 0.1], [P.LFO1SyncOn, 1]]);
  });
});
