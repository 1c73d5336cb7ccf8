import './pointer';
import { act, fireEvent, render, screen } from '@testing-library/react';
import { Profiler, type ReactNode } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { P } from '../../../src/params/paramIds';
import { ControlTag } from '../../../src/bridge/tags';
import { useControlStore } from '../../../src/stores/controlStore';
import { useParamStore } from '../../../src/stores/paramStore';
import { usePresetViewStore } from '../../../src/stores/presetViewStore';
import { usePrefsStore } from '../../../src/stores/prefsStore';
import { useDialogStore } from '../../../src/stores/dialogStore';
import { RingKnob } from '../../../src/controls/RingKnob';
import { VerticalSlider } from '../../../src/controls/VerticalSlider';
import { OptionSelector } from '../../../src/controls/OptionSelector';
import { TempoSyncRate } from '../../../src/controls/TempoSyncRate';
import { PerformanceWheel } from '../../../src/controls/Wheels';
import { DialogHost } from '../../../src/controls/DialogHost';
import { PartContext } from '../../../src/controls/paramHooks';
import { setUpPage, type Harness } from '../stores/harness';
import { slotValueIndex } from '../../../src/params/paramIds';
import { EffectTypeTable, knobEntry, knobReadout, knobToValue, valueToKnob } from '../../../src/effects/effectTypes';

let page: Harness;
beforeEach(() => {
  page = setUpPage();
  // different tones in the two parts: nothing is mirrored
  usePresetViewStore.setState({ lowerTone: { name: 'Other', path: 'other.mvp' } });
  usePrefsStore.setState({ lang: 'en', valueEntryMode: 'raw' });
});
afterEach(() => vi.useRealTimers());

const msgs = () => page.posted.map((m) => m.msg);
const value = (i: number) => useParamStore.getState().values[i];

function drag(el: Element, points: Array<[number, { shiftKey?: boolean; ctrlKey?: boolean }?]>, x = 10) {
  const [y0, mods0] = points[0];
  fireEvent.pointerDown(el, { clientX: x, clientY: y0, button: 0, ...mods0 });
  for (const [y, mods] of points.slice(1)) fireEvent.pointerMove(el, { clientX: x, clientY: y, ...mods });
  fireEvent.pointerUp(el, { clientX: x, clientY: points.at(-1)![0] });
}

describe('ring knob', () => {
  it('reads its value to a screen reader and draws disabled without schema data', () => {
    render(<RingKnob param={P.VCFCutoff} label="CUTOFF" />);
    const knob = screen.getByRole('slider', { name: 'CUTOFF' });
    expect(knob).toHaveAttribute('aria-valuetext', '4.0k Hz');
    act(() => useParamStore.setState({ metas: {} }));
    expect(knob).toHaveAttribute('aria-disabled', 'true');
  });

  it('sends one gesture pair per drag and nothing for movements under 3 px', () => {
    render(<RingKnob param={P.VCFResonance} label="RES" />);
    const knob = screen.getByRole('slider', { name: 'RES' });
    drag(knob, [[300], [302], [298]]);
    expect(page.posted).toEqual([]);
    // far from the first press, so that it is not a double-click
    drag(knob, [[300], [290], [250], [200]], 40);
    expect(msgs()[0]).toBe('BPCFUI');
    expect(msgs().at(-1)).toBe('EPCFUI');
    expect(msgs().filter((m) => m === 'BPCFUI')).toHaveLength(1);
    expect(msgs().filter((m) => m === 'EPCFUI')).toHaveLength(1);
    expect(value(P.VCFResonance)).toBeCloseTo(0.1 + 0.5, 9);
  });

  it('moves by 0.1 for 100 px with Shift, and the other way when inverted', () => {
    const { unmount } = render(<RingKnob param={P.VCFResonance} label="RES" />);
    drag(screen.getByRole('slider'), [[300, { shiftKey: true }], [200, { shiftKey: true }]]);
    expect(value(P.VCFResonance)).toBeCloseTo(0.2, 9);
    unmount();
    render(<RingKnob param={P.VCFResonance} label="RES" inverted />);
    drag(screen.getByRole('slider'), [[300], [280]]);
    expect(value(P.VCFResonance)).toBeCloseTo(0.1, 9);
  });

  it('goes to the default on Ctrl-click, as one gesture', () => {
    useParamStore.getState().setFromHost(P.VCFCutoff, 0.1);
    render(<RingKnob param={P.VCFCutoff} label="CUTOFF" />);
    drag(screen.getByRole('slider'), [[300, { ctrlKey: true }]]);
    expect(msgs()).toEqual(['BPCFUI', 'SPVFUI', 'EPCFUI']);
    expect(value(P.VCFCutoff)).toBeCloseTo(0.7215, 4);
  });

  it('edits the lower part inside a lower tone panel', () => {
    render(
      <PartContext.Provider value="lower">
        <RingKnob param={P.VCFResonance} label="RES" />
      </PartContext.Provider>,
    );
    drag(screen.getByRole('slider'), [[300], [260]]);
    expect(page.edits().every(([i]) => i === P.VCFResonance + 49)).toBe(true);
  });

  it('opens typed entry on a double-click: Enter commits, bad text marks the field, Escape closes', () => {
    render(<RingKnob param={P.VCFCutoff} label="CUTOFF" />);
    const knob = screen.getByRole('slider');
    fireEvent.pointerDown(knob, { clientX: 5, clientY: 5, button: 0 });
    fireEvent.pointerUp(knob, { clientX: 5, clientY: 5 });
    fireEvent.pointerDown(knob, { clientX: 7, clientY: 6, button: 0 });
    const field = screen.getByRole('textbox', { name: 'Value' });
    fireEvent.change(field, { target: { value: 'k2' } });
    fireEvent.keyDown(field, { key: 'Enter' });
    expect(field).toHaveAttribute('aria-invalid', 'true');
    expect(page.edits()).toEqual([]);
    fireEvent.change(field, { target: { value: '2 k' } });
    fireEvent.keyDown(field, { key: 'Enter' });
    expect(screen.queryByRole('textbox')).toBeNull();
    expect(msgs()).toEqual(['BPCFUI', 'SPVFUI', 'EPCFUI']);
    expect(useParamStore.getState().realValues[P.VCFCutoff]).toBeCloseTo(2000, 6);
    fireEvent.click(screen.getByText('2.0k'));
    fireEvent.keyDown(screen.getByRole('textbox'), { key: 'Escape' });
    expect(screen.queryByRole('textbox')).toBeNull();
  });

  it('switches the entry mode and remembers it', () => {
    render(<RingKnob param={P.VCFResonance} label="RES" />);
    fireEvent.click(screen.getByText('0.10'));
    fireEvent.click(screen.getByRole('button', { name: '0-100' }));
    expect(usePrefsStore.getState().valueEntryMode).toBe('panel');
    expect(screen.getByRole('textbox')).toHaveValue('10');
  });

  it('steps with the wheel, finer with Shift', () => {
    render(<RingKnob param={P.MasterVolume} label="VOLUME" />);
    const knob = screen.getByRole('slider');
    fireEvent.wheel(knob, { deltaY: -100 });
    expect(value(P.MasterVolume)).toBeCloseTo(0.6 + 1 / 30, 9);
    fireEvent.wheel(knob, { deltaY: 100, shiftKey: true });
    expect(value(P.MasterVolume)).toBeCloseTo(0.6 + 0.9 / 30, 9);
    expect(msgs()).not.toContain('BPCFUI');
  });
});

describe('selectors, sliders and the synced rate', () => {
  it('selects as a gesture and opens no value entry on a double-click', () => {
    render(<OptionSelector param={P.VCO1Wave} label="WAVE" icons />);
    const group = screen.getByRole('radiogroup', { name: 'WAVE' });
    expect(screen.getByRole('radio', { name: 'Sawtooth' })).toHaveAttribute('aria-checked', 'true');
    fireEvent.click(screen.getByRole('radio', { name: 'Square' }));
    fireEvent.click(screen.getByRole('radio', { name: 'Square' }));
    expect(screen.queryByRole('textbox')).toBeNull();
    expect(page.edits().at(-1)).toEqual([P.VCO1Wave, 1]);
    fireEvent.wheel(group, { deltaY: -100 });
    expect(value(P.VCO1Wave)).toBeCloseTo(2 / 3, 9);
  });

  it('lists key modes in their display order', () => {
    render(<OptionSelector param={P.KeyMode} label="KEY MODE" displayOrder={[0, 3, 2, 1]} />);
    expect(screen.getAllByRole('radio').map((b) => b.textContent)).toEqual(['Whole', 'Dual', 'Split-1', 'Split-2']);
  });

  it('snaps a slider to 0.001', () => {
    render(<VerticalSlider param={P.VCFResonance} label="RES" />);
    drag(screen.getByRole('slider'), [[300], [277]]);
    const v = value(P.VCFResonance);
    expect(Math.round(v * 1000)).toBeCloseTo(v * 1000, 9);
  });

  it('edits and reads the division while SYNC is on', () => {
    act(() => useControlStore.getState().updateMeter(ControlTag.HostTempo, 0.09));
    render(<TempoSyncRate rateParam={P.LFO1Rate} syncParam={P.LFO1SyncOn} divisionParam={P.LFO1SyncDiv} label="RATE" kind="slider" />);
    const sync = screen.getByRole('button', { name: 'RATE sync' });
    expect(sync).toHaveAttribute('aria-pressed', 'false');
    fireEvent.click(sync);
    expect(sync).toHaveAttribute('aria-pressed', 'true');
    const slider = screen.getByRole('slider');
    expect(slider).toHaveAttribute('aria-valuetext', '1/4 1.50 Hz');
    drag(slider, [[300], [250]]);
    expect(page.edits().at(-1)![0]).toBe(P.LFO1SyncDiv);
    expect((value(P.LFO1SyncDiv) * 21) % 1).toBeCloseTo(0, 9);
  });
});

describe('wheels', () => {
  it('BEND springs back to the centre in 140 ms, sending 224, 0, 64 last', () => {
    vi.useFakeTimers({ toFake: ['requestAnimationFrame', 'cancelAnimationFrame', 'performance', 'setTimeout', 'clearTimeout'] });
    render(<PerformanceWheel kind="bend" />);
    const bend = screen.getByRole('slider', { name: 'BEND' });
    drag(bend, [[100], [0]]);
    const midi = () => page.posted.flatMap((m) => (m.msg === 'SMMFUI' ? [[m.statusByte, m.dataByte1, m.dataByte2]] : []));
    expect(midi().at(-1)).toEqual([224, 127, 127]);
    act(() => vi.advanceTimersByTime(100));
    expect(midi().at(-1)).not.toEqual([224, 0, 64]);
    act(() => vi.advanceTimersByTime(60));
    expect(midi().at(-1)).toEqual([224, 0, 64]);
    const count = midi().length;
    act(() => vi.advanceTimersByTime(200));
    expect(midi()).toHaveLength(count);
  });

  it('VOL at half sends controller 7 with 64', () => {
    render(<PerformanceWheel kind="vol" />);
    drag(screen.getByRole('slider', { name: 'VOL' }), [[200], [237.5]]);
    const last = page.posted.at(-1)!;
    expect(last).toEqual({ msg: 'SMMFUI', statusByte: 176, dataByte1: 7, dataByte2: 64 });
  });
});

describe('rendering', () => {
  function counted(id: string, node: ReactNode, counts: Record<string, number>) {
    return (
      <Profiler id={id} onRender={() => (counts[id] = (counts[id] ?? 0) + 1)}>
        {node}
      </Profiler>
    );
  }

  it('an edit or a host value re-renders only the controls of that parameter', () => {
    const counts: Record<string, number> = {};
    render(
      <>
        {counted('cutoff', <RingKnob param={P.VCFCutoff} label="CUTOFF" />, counts)}
        {counted('res', <RingKnob param={P.VCFResonance} label="RES" />, counts)}
        {counted('wave', <OptionSelector param={P.VCO1Wave} label="WAVE" />, counts)}
        {counted('slider', <VerticalSlider param={P.VCALevel} label="LEVEL" />, counts)}
      </>,
    );
    const before = { ...counts };
    act(() => useParamStore.getState().setFromUI(P.VCFCutoff, 0.3));
    act(() => useParamStore.getState().setFromHost(P.VCFCutoff, 0.31));
    act(() => useParamStore.getState().setRealValueFromHost(P.VCFCutoff, 120));
    act(() => useControlStore.getState().updateMeter(ControlTag.OutMeterL, -12));
    expect(counts.cutoff - before.cutoff).toBe(3);
    expect(counts.res).toBe(before.res);
    expect(counts.wave).toBe(before.wave);
    expect(counts.slider).toBe(before.slider);
  });
});

describe('dialog host', () => {
  it('presses the primary button on Enter and checks its input', async () => {
    render(<DialogHost />);
    let result: Promise<string | undefined>;
    act(() => {
      result = useDialogStore.getState().showDialog({ title: 'Name', input: { required: true }, primary: { text: 'Save' }, secondary: { text: 'Cancel' } });
    });
    const field = screen.getByRole('textbox');
    fireEvent.keyDown(field, { key: 'Enter' });
    expect(screen.getByText('Input is required')).toBeInTheDocument();
    fireEvent.change(field, { target: { value: 'Pad' } });
    fireEvent.keyDown(field, { key: 'Enter' });
    await expect(result!).resolves.toBe('Pad');
  });
});

describe('effect knob', () => {
  // Slot 1 as a Delay: Time (free) is 1…2000 ms on a log curve, default 0.7707.
  const delay = EffectTypeTable.find((t) => t.name === 'Delay')!;
  const freeTime = delay.knobs.find((k) => k.paramOffset === 2)!;
  const index = slotValueIndex(0, 2);
  const knob = () => (
    <RingKnob param={index} label="Time" readout={(v) => knobReadout(freeTime, v)} entry={knobEntry(freeTime)} resetValue={freeTime.defaultValue} />
  );

  it('goes to the knob default on Ctrl-click, not the parameter default', () => {
    useParamStore.getState().setFromHost(index, 0.1);
    render(knob());
    drag(screen.getByRole('slider'), [[300, { ctrlKey: true }]]);
    expect(msgs()).toEqual(['BPCFUI', 'SPVFUI', 'EPCFUI']);
    expect(value(index)).toBeCloseTo(0.7707, 9);
  });

  it('takes typed values in its own unit: "k" for thousands, clamped to its range, text refused', () => {
    useParamStore.getState().setFromHost(index, 0.5);
    render(knob());
    fireEvent.click(screen.getByText(knobReadout(freeTime, 0.5).text));
    const field = screen.getByRole('textbox', { name: 'Value' });
    expect(field).toHaveValue(knobToValue(freeTime, 0.5).toFixed(0));
    expect(screen.getByRole('dialog', { name: 'Value entry' })).toHaveTextContent(/ms$/);
    fireEvent.change(field, { target: { value: 'long' } });
    fireEvent.keyDown(field, { key: 'Enter' });
    expect(field).toHaveAttribute('aria-invalid', 'true');
    fireEvent.change(field, { target: { value: '0.5k' } });
    fireEvent.keyDown(field, { key: 'Enter' });
    expect(value(index)).toBeCloseTo(valueToKnob(freeTime, 500), 9);
    fireEvent.click(screen.getByText('500'));
    fireEvent.change(screen.getByRole('textbox'), { target: { value: '5000' } });
    fireEvent.keyDown(screen.getByRole('textbox'), { key: 'Enter' });
    expect(value(index)).toBe(1);
  });
});
