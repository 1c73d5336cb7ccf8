import './pointer';
import { fireEvent, render, screen } from '@testing-library/react';
import fc from 'fast-check';
import { beforeEach, describe, expect, it } from 'vitest';
import { P } from '../../../src/params/paramIds';
import { useParamStore } from '../../../src/stores/paramStore';
import { usePresetViewStore } from '../../../src/stores/presetViewStore';
import {
  ModuleClipboardSet, moduleClipboardText, parseModuleClipboard, planModulePaste,
} from '../../../src/controls/logic/moduleClipboard';
import { applyModuleText } from '../../../src/controls/moduleClipboardActions';
import { HintLabel } from '../../../src/controls/HintLabel';
import { fuzzParams } from '../fuzz';
import { setUpPage, type Harness } from '../stores/harness';

let page: Harness;
const store = () => useParamStore.getState();
beforeEach(() => {
  page = setUpPage();
  usePresetViewStore.setState({ lowerTone: { name: 'Other', path: 'other.mvp' } });
});

describe('module clipboard', () => {
  it('writes the kind and each value of the part in focus, two-blank indented', () => {
    store().setFromHost(P.VCOMix + 49, 0.25);
    const text = moduleClipboardText(ModuleClipboardSet.mixer, (u) => store().values[u + 49]);
    expect(text).toBe('{\n  "format": "morva7-module",\n  "version": 1,\n  "kind": "mixer",\n  "params": [\n    {\n      "id": 27,\n      "value": 0.25\n    }\n  ]\n}');
  });

  it.each<[string, string]>([
    ['not JSON', '{'],
    ['wrong format', '{"format":"other","kind":"vca","params":[]}'],
    ['empty kind', '{"format":"morva7-module","kind":"","params":[]}'],
    ['params not an array', '{"format":"morva7-module","kind":"vca","params":{}}'],
    ['id not a number', '{"format":"morva7-module","kind":"vca","params":[{"id":"36","value":1}]}'],
    ['id not finite', '{"format":"morva7-module","kind":"vca","params":[{"id":1e999,"value":1}]}'],
    ['entry not an object', '{"format":"morva7-module","kind":"vca","params":[3]}'],
  ])('refuses %s', (_name, text) => {
    expect(parseModuleClipboard(text)).toBeNull();
  });

  it('rounds ids and clamps values, non-numbers counting as 0', () => {
    expect(parseModuleClipboard('{"format":"morva7-module","kind":"vca","params":[{"id":36.4,"value":7},{"id":37,"value":"x"},{"id":36,"value":-2}]}')).toEqual({
      kind: 'vca',
      params: [{ id: 36, value: 1 }, { id: 37, value: 0 }, { id: 36, value: 0 }],
    });
  });

  it('pastes ENV-1 into ENV-2 keeping the milliseconds, each as a gesture', () => {
    store().setFromHost(P.Env1Decay, 0.5);
    store().setFromHost(P.Env1Attack, 0.3);
    const text = moduleClipboardText(ModuleClipboardSet.env1, (u) => store().values[u]);
    expect(applyModuleText(ModuleClipboardSet.env2, 'lower', text)).toBe('pasted');
    const real = (i: number) => store().realValues[i];
    expect(real(P.Env2Decay + 49)).toBeCloseTo(real(P.Env1Decay), 6);
    expect(real(P.Env2Attack + 49)).toBeCloseTo(real(P.Env1Attack), 6);
    expect(store().values[P.Env2Decay + 49]).not.toBeCloseTo(0.5, 3);
    const messages = page.posted.map((m) => m.msg);
    expect(messages.filter((m) => m === 'BPCFUI')).toHaveLength(6);
    expect(messages.slice(0, 3)).toEqual(['BPCFUI', 'SPVFUI', 'EPCFUI']);
  });

  it('refuses another kind or another length and changes nothing', () => {
    const vca = moduleClipboardText(ModuleClipboardSet.vca, () => 0.5);
    expect(applyModuleText(ModuleClipboardSet.vcf, 'upper', vca)).toBe('refused');
    const short = '{"format":"morva7-module","kind":"env","params":[{"id":38,"value":1}]}';
    expect(applyModuleText(ModuleClipboardSet.env2, 'upper', short)).toBe('refused');
    expect(page.posted).toEqual([]);
  });

  it('never throws and never half-applies (seeded)', () => {
    const descriptor = ModuleClipboardSet.env2;
    const entry = fc.record({ id: fc.oneof(fc.constantFrom(...ModuleClipboardSet.env1.params, ...descriptor.params), fc.double()), value: fc.oneof(fc.double(), fc.string(), fc.constant(null)) }, { requiredKeys: ['id'] });
    const doc = fc.record({ format: fc.constantFrom('morva7-module', 'x'), kind: fc.constantFrom('env', 'vca', ''), params: fc.array(entry, { maxLength: 7 }) });
    fc.assert(
      fc.property(fc.oneof(doc.map((d) => JSON.stringify(d)), fc.string()), (text) => {
        page.clear();
        const result = applyModuleText(descriptor, 'upper', text);
        const edits = page.edits();
        if (result === 'refused') expect(edits).toEqual([]);
        else {
          expect(edits.map(([i]) => i)).toEqual([...descriptor.params]);
          for (const [, v] of edits) expect(v >= 0 && v <= 1).toBe(true);
        }
      }),
      fuzzParams('module clipboard'),
    );
  });

  it('plans nothing for an unknown source parameter', () => {
    const doc = { kind: 'mixer', params: [{ id: 9999, value: 0.5 }] };
    expect(planModulePaste(ModuleClipboardSet.mixer, doc, (i) => store().metas[i])).toBeNull();
  });
});

describe('hint label', () => {
  it('is clickable help where a hint exists and a plain caption elsewhere', () => {
    render(
      <>
        <HintLabel text="CUTOFF" hintKey={P.VCFCutoff} />
        <HintLabel text="NOTHING" hintKey="fx.delay.nothing" />
      </>,
    );
    expect(screen.queryByRole('button', { name: 'NOTHING' })).toBeNull();
    fireEvent.click(screen.getByRole('button', { name: 'CUTOFF' }));
    const popover = screen.getByRole('dialog', { name: 'VCF Cutoff' });
    expect(popover).toHaveTextContent('four-stage resonant low-pass');
    fireEvent.click(popover);
  });
});
