// The mouse wheel over a knob with positions: every option knob of every effect type, and the
// synced rate, move one position a notch and send nothing at either end.
import '../controls/pointer';
import { act, fireEvent, render, screen, within } from '@testing-library/react';
import { beforeEach, describe, expect, it } from 'vitest';
import { P, effectTypeToValue, slotTypeIndex, slotValueIndex } from '../../../src/params/paramIds';
import { useParamStore } from '../../../src/stores/paramStore';
import { usePrefsStore } from '../../../src/stores/prefsStore';
import { EffectChainPanel } from '../../../src/effects/EffectChainPanel';
import { TempoSyncRate } from '../../../src/controls/TempoSyncRate';
import { EffectTypeTable } from '../../../src/effects/effectTypes';
import { setUpPage, type Harness } from '../stores/harness';

let page: Harness;
beforeEach(() => {
  page = setUpPage();
  usePrefsStore.setState({ lang: 'en' });
});

const optionKnobs = EffectTypeTable.flatMap((type) =>
  type.knobs.filter((k) => k.enumOptions).map((knob) => ({ type, knob, name: `${type.name} ${knob.label}` })),
);

const up = (el: Element) => fireEvent.wheel(el, { deltaY: -100 });
const down = (el: Element) => fireEvent.wheel(el, { deltaY: 100 });

describe('wheel on an option knob', () => {
  it('covers every option knob of the effect types', () => {
    expect(optionKnobs.length).toBeGreaterThanOrEqual(19);
  });

  it.each(optionKnobs.map((o) => [o.name, o] as const))('%s: one notch, one option', (_name, { type, knob }) => {
    const index = slotValueIndex(0, knob.paramOffset);
    const n = knob.enumOptions!.length;
    act(() => {
      const set = useParamStore.getState().setFromHost;
      set(slotTypeIndex(0), effectTypeToValue(type.id));
      for (const k of type.knobs) set(slotValueIndex(0, k.paramOffset), k.defaultValue ?? 0);
      if (knob.visibleWhen) {
        const gate = type.knobs.find((k) => k.paramOffset === knob.visibleWhen!.paramOffset)!;
        set(slotValueIndex(0, gate.paramOffset), knob.visibleWhen.enumIdx / (gate.enumOptions!.length - 1));
      }
      set(index, 0);
    });
    render(<EffectChainPanel variant="synth" />);
    const control = within(screen.getByTestId('slot-editor')).getByRole('slider', { name: knob.label });
    const readouts: string[] = [];
    for (let k = 1; k < n; k++) {
      up(control);
      readouts.push(control.getAttribute('aria-valuetext')!);
    }
    expect(page.edits()).toEqual(Array.from({ length: n - 1 }, (_, k) => [index, (k + 1) / (n - 1)]));
    expect(readouts).toEqual(knob.enumOptions!.slice(1));
    page.clear();
    up(control);
    expect(page.edits()).toEqual([]);
    down(control);
    expect(page.edits()).toEqual([[index, (n - 2) / (n - 1)]]);
  });

  it('the synced rate moves one division a notch', () => {
    render(<TempoSyncRate rateParam={P.LFO1Rate} syncParam={P.LFO1SyncOn} divisionParam={P.LFO1SyncDiv} label="RATE" kind="slider" />);
    fireEvent.click(screen.getByRole('button', { name: 'RATE sync' }));
    const slider = screen.getByRole('slider');
    const before = Math.round(useParamStore.getState().values[P.LFO1SyncDiv] * 21);
    page.clear();
    up(slider);
    up(slider);
    down(slider);
    expect(page.edits().filter(([i]) => i === P.LFO1SyncDiv).map(([i, v]) => [i, Math.round(v * 21 * 1e6) / 1e6])).toEqual([
      [P.LFO1SyncDiv, before + 1],
      [P.LFO1SyncDiv, before + 2],
      [P.LFO1SyncDiv, before + 1],
    ]);
  });
});
