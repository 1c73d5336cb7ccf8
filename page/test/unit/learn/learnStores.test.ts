import fc from 'fast-check';
import { MsgTag } from '../../../src/bridge/tags';
import { applyLearnActionResult, applyLearnState, resetLearn, useLearnStore } from '../../../src/learn/learnStore';
import { applyPortList, resetPorts, usePortStore } from '../../../src/learn/portStore';
import { computeLearnTargets, visibilityChecker } from '../../../src/learn/learnTargets';
import { placePopover } from '../../../src/learn/popoverPlacement';
import { useDialogStore } from '../../../src/stores/dialogStore';
import type { RegisteredModule } from '../../../src/stores/moduleRegistryStore';
import { fuzzParams } from '../fuzz';
import { setUpPage, type Harness } from '../stores/harness';

let page: Harness;
const learn = () => useLearnStore.getState();
const requests = () => page.texts(MsgTag.MidiLearnRequest).map((t) => JSON.parse(t));

beforeEach(() => {
  page = setUpPage();
  resetLearn();
  resetPorts();
  useDialogStore.getState().handleClose();
});

describe('learn requests', () => {
  it('a second click on the selected target clears it and says so; close ends learning and the selection', () => {
    learn().open();
    learn().selectTarget(29);
    learn().selectTarget(29);
    learn().selectTarget(30);
    learn().close();
    expect(requests()).toEqual([
      { op: 'setActive', active: true },
      { op: 'selectTarget', paramIdx: 29 },
      { op: 'selectTarget', paramIdx: null },
      { op: 'selectTarget', paramIdx: 30 },
      { op: 'setActive', active: false },
    ]);
    expect(learn()).toMatchObject({ active: false, selectedParamIdx: null });
  });

  it.each([
    { cc: 200, sent: 127 },
    { cc: -4, sent: 0 },
    { cc: 63.6, sent: 64 },
  ])('assigning $cc sends $sent, sets it locally and clears the selection', ({ cc, sent }) => {
    learn().selectTarget(29);
    learn().assignTarget(29, cc);
    expect(requests().at(-1)).toEqual({ op: 'assign', paramIdx: 29, cc: sent });
    expect(learn()).toMatchObject({ selectedParamIdx: null, assignments: { 29: sent } });
  });

  it('clear, clear all and the map files only ask', () => {
    learn().clearTarget(3);
    learn().clearAll();
    learn().save();
    learn().load();
    learn().setAsDefault();
    expect(requests().map((r) => r.op)).toEqual(['clearTarget', 'clearAll', 'save', 'load', 'setDefault']);
    expect(learn().assignments).toEqual({});
  });
});

describe('learn states and results from the native side', () => {
  it.each([
    { name: 'a valid state', state: { active: true, selectedParamIdx: 5, assignments: { '29': 74, '30': 71 } }, taken: true, assignments: { 29: 74, 30: 71 } },
    { name: 'an assignment of 128 (dropped)', state: { active: true, selectedParamIdx: null, assignments: { '29': 128, '30': 1 } }, taken: true, assignments: { 30: 1 } },
    { name: 'non-integer keys and controllers (dropped)', state: { active: true, selectedParamIdx: null, assignments: { x: 3, '4.5': 3, '-1': 3, '7': 2.5 } }, taken: true, assignments: {} },
    { name: 'a text value', state: { active: true, selectedParamIdx: null, assignments: { '29': '74' } }, taken: false },
    { name: 'no selectedParamIdx', state: { active: true, assignments: {} }, taken: false },
    { name: 'a text active', state: { active: 'yes', selectedParamIdx: null, assignments: {} }, taken: false },
    { name: 'assignments as an array', state: { active: false, selectedParamIdx: null, assignments: [] }, taken: false },
  ])('$name', ({ state, taken, assignments }) => {
    useLearnStore.setState({ active: false, selectedParamIdx: 9, assignments: { 1: 1 } });
    expect(applyLearnState(state)).toBe(taken);
    if (taken) expect(learn()).toMatchObject({ active: state.active, selectedParamIdx: state.selectedParamIdx, assignments });
    else expect(learn()).toMatchObject({ active: false, selectedParamIdx: 9, assignments: { 1: 1 } });
  });

  it.each([
    [{ op: 'save', status: 'ok', filePath: '/x.mvm' }, true],
    [{ op: 'load', status: 'cancel' }, true],
    [{ op: 'setDefault', status: 'error', message: 'no' }, true],
    [{ op: 'assign', status: 'ok' }, false],
    [{ op: 'save', status: 'cancelled' }, false],
    [{ op: 'save', status: 'ok', message: 3 }, false],
  ])('action result %j is kept: %s', (result, kept) => {
    expect(applyLearnActionResult(result)).toBe(kept);
    expect(learn().lastResult).toEqual(kept ? result : null);
  });

  it('refuses random values whole or keeps only valid assignments', () => {
    fc.assert(
      fc.property(fc.anything(), fc.record({ active: fc.boolean(), selectedParamIdx: fc.oneof(fc.constant(null), fc.integer()), assignments: fc.dictionary(fc.string(), fc.oneof(fc.integer(), fc.double())) }), (any, state) => {
        for (const v of [any, state]) {
          applyLearnState(v);
          for (const [k, cc] of Object.entries(learn().assignments)) {
            expect(Number.isInteger(Number(k)) && Number.isInteger(cc) && cc >= 0 && cc <= 127).toBe(true);
          }
          applyLearnActionResult(v);
        }
      }),
      fuzzParams('learn states'),
    );
  });
});

describe('port store', () => {
  const selects = () => page.texts(MsgTag.MidiPortSelect).map((t) => JSON.parse(t));

  it('takes a list field by field: missing or mistyped fields are empty, an invalid unit is the first', () => {
    applyPortList({ inputs: ['USB MIDI 1', 3, 'Synth In'], outputs: 'x', selectedOut: 'Synth Out', unit: 16 });
    expect(usePortStore.getState()).toMatchObject({ inputs: ['USB MIDI 1', 'Synth In'], outputs: [], selectedIn: '', selectedOut: 'Synth Out', unit: 0 });
    expect(useDialogStore.getState().isOpen).toBe(false);
    expect(() => applyPortList(['x'])).toThrow(TypeError);
  });

  it('a busy port opens its dialog after the list is taken', () => {
    let seen = '';
    const off = useDialogStore.subscribe((d) => {
      if (d.isOpen) seen = usePortStore.getState().selectedIn;
    });
    applyPortList({ inputs: ['A'], outputs: [], selectedIn: 'A', selectedOut: '', openFailed: { direction: 'in', name: 'B' } });
    off();
    expect(seen).toBe('A');
    expect(useDialogStore.getState().options).toMatchObject({ title: 'MIDI Port', content: 'The port could not be selected because it is already in use.' });
  });

  it('a port that went says its cause, and the notice goes once the port is open again', () => {
    const base = { inputs: ['A'], outputs: ['U'], selectedIn: '', selectedOut: 'U' };
    applyPortList({ ...base, openFailed: { direction: 'in', name: 'Unit', reason: 'server' } });
    expect(useDialogStore.getState().options?.content).toBe(
      'The MIDI server (JACK) stopped and took the port "Unit" with it. It opens again by itself when the server is back.',
    );
    applyPortList({ ...base, selectedOut: '' });  // the other side still closed: the notice stays
    expect(useDialogStore.getState().isOpen).toBe(true);
    applyPortList({ ...base, selectedIn: 'Unit' });
    expect(useDialogStore.getState().isOpen).toBe(false);

    applyPortList({ ...base, openFailed: { direction: 'out', name: 'U', reason: 'unplugged' } });
    expect(useDialogStore.getState().options?.content).toContain('went away');
    useDialogStore.getState().handleClose(undefined);  // the user closed it
    void useDialogStore.getState().showDialog({ title: 'another' });
    applyPortList({ ...base });
    expect(useDialogStore.getState().options?.title).toBe('another');  // not the port's to close
    useDialogStore.getState().handleClose(undefined);
  });

  it('says once that another Morva-7 listens to the unit, and again only after it left and came back', () => {
    const base = { inputs: ['Unit:out'], outputs: ['Unit:in'], selectedIn: 'Unit:out', selectedOut: 'Unit:in' };
    applyPortList({ ...base, sharedLink: true });
    expect(usePortStore.getState().sharedLink).toBe(true);
    expect(useDialogStore.getState().options?.content).toMatch(/^Another Morva-7 is linked to the MKS-80 on "Unit:out"/);
    useDialogStore.getState().handleClose(undefined);
    applyPortList({ ...base, sharedLink: true });
    expect(useDialogStore.getState().isOpen).toBe(false);
    applyPortList({ ...base });
    expect(usePortStore.getState().sharedLink).toBe(false);
    applyPortList({ ...base, selectedIn: '', sharedLink: true });  // no input open: nothing shared
    expect(useDialogStore.getState().isOpen).toBe(false);
    applyPortList({ ...base, sharedLink: true });
    expect(useDialogStore.getState().isOpen).toBe(true);
    useDialogStore.getState().handleClose(undefined);
  });

  it('sends choices of ports and of the unit, showing them at once', () => {
    usePortStore.getState().selectPort('in', 'A');
    usePortStore.getState().selectPort('out', '');
    usePortStore.getState().selectUnit(4);
    usePortStore.getState().selectUnit(16);
    usePortStore.getState().refresh();
    expect(selects()).toEqual([{ direction: 'in', name: 'A' }, { direction: 'out', name: '' }, { direction: 'unit', unit: 4 }]);
    expect(page.posted.filter((m) => m.msg === 'SAMFUI' && m.msgTag === MsgTag.MidiPortRefresh)).toHaveLength(1);
    expect(usePortStore.getState()).toMatchObject({ selectedIn: 'A', selectedOut: '', unit: 4 });
  });
});

describe('learn targets', () => {
  const box = (el: Element, r: [number, number, number, number]) =>
    vi.spyOn(el, 'getBoundingClientRect').mockReturnValue(new DOMRect(...r));

  it('takes visible registered controls, a box from its children when its own is empty, relative to the container', () => {
    document.body.innerHTML = `<div id="c"><div id="k"></div><div id="e"><span id="e1"></span><span id="e2"></span></div>
      <div style="opacity:0"><div id="h"></div></div><div style="visibility:hidden"><div id="v"></div></div><div id="n"></div></div>`;
    const $ = (id: string) => document.getElementById(id)!;
    box($('c'), [100, 50, 900, 700]);
    box($('k'), [120, 60, 40, 40]);
    box($('e'), [0, 0, 0, 0]);
    box($('e1'), [200, 80, 10, 10]);
    box($('e2'), [230, 70, 10, 30]);
    box($('h'), [1, 1, 10, 10]);
    box($('v'), [1, 1, 10, 10]);
    const modules = new Map<string, RegisteredModule>([
      ['param:upper:vcf.cutoff', { element: $('k'), kind: 'knob' }],
      ['param:lower:vcf.cutoff', { element: $('e'), kind: 'knob' }],
      ['param:upper:vcf.resonance', { element: $('h'), kind: 'knob' }],
      ['param:upper:hpf.cutoff', { element: $('v'), kind: 'knob' }],
      ['panel:vcf', { element: $('n'), kind: 'frame' }],
    ]);
    const targets = computeLearnTargets(modules, $('c'));
    expect(targets).toEqual([
      // With nothing to hide, each chip sits at its control's centre.
      { id: 'param:upper:vcf.cutoff', paramIdx: 29, rect: { left: 18, top: 8, width: 44, height: 44 }, chip: { x: 22, y: 22 } },
      { id: 'param:lower:vcf.cutoff', paramIdx: 78, rect: { left: 98, top: 18, width: 44, height: 34 }, chip: { x: 22, y: 17 } },
    ]);
    expect(visibilityChecker()($('n'))).toBe(true);
  });

  it.each([
    { name: 'below', target: { left: 500, top: 300, width: 40, height: 40 }, side: 'bottom', at: { left: 422, top: 346 } },
    { name: 'above near the bottom', target: { left: 500, top: 720, width: 40, height: 30 }, side: 'top', at: { left: 422, top: 680 } },
    { name: 'kept 8 px inside at the left edge', target: { left: 0, top: 300, width: 40, height: 40 }, side: 'bottom', at: { left: 8, top: 346 } },
    { name: 'to the right of a full-height box', target: { left: 100, top: 5, width: 40, height: 750 }, side: 'right', at: { left: 146, top: 363 } },
    { name: 'to the left of a full-height box at the right', target: { left: 1100, top: 5, width: 70, height: 750 }, side: 'left', at: { left: 898, top: 363 } },
  ])('the popover goes $name', ({ target, side, at }) => {
    const p = placePopover(target, { width: 196, height: 34 }, { width: 1180, height: 760 });
    expect(p).toEqual({ side, ...at });
  });
});
