import fc from 'fast-check';
import { EffectTypeTable, knobToValue, valueToKnob, visibleKnobs, effectTypeFor } from '../../../src/effects/effectTypes';
import { chainClipboardText, parseChainClipboard, reorderedSlots, selectionAfterMove } from '../../../src/effects/chainClipboard';
import { isNewerVersion, newerVersionIn } from '../../../src/view/updateCheck';

describe('effect knobs', () => {
  const knobs = EffectTypeTable.flatMap((t) => t.knobs.map((k) => [`${t.name} ${k.label.replace('\n', ' ')} (${k.paramOffset})`, k] as const));

  it.each(knobs)('%s round-trips through knobToValue and valueToKnob', (_name, k) => {
    for (let i = 0; i <= 20; i++) {
      const v = k.enumOptions ? Math.round((i / 20) * (k.enumOptions.length - 1)) / Math.max(1, k.enumOptions.length - 1) : i / 20;
      expect(valueToKnob(k, knobToValue(k, v))).toBeCloseTo(v, 9);
    }
    if (k.bipolarCenter !== undefined) expect(knobToValue(k, 0.5)).toBeCloseTo(k.bipolarCenter, 12);
    if (k.curve === 'log') {
      expect(knobToValue(k, 0)).toBeCloseTo(k.min!, 9);
      expect(knobToValue(k, 1)).toBeCloseTo(k.max!, 9);
      expect(valueToKnob(k, k.min!)).toBeCloseTo(0, 12);
      expect(valueToKnob(k, k.max!)).toBeCloseTo(1, 12);
    }
  });

  it('the Delay shows one Time knob, chosen by its Mode; unknown types read as Off', () => {
    const delay = effectTypeFor(4);
    const labels = (mode: number) => visibleKnobs(delay, [mode, 0, 0, 0, 0, 0, 0, 0]).map((k) => `${k.label}${k.paramOffset}`);
    expect(labels(0).filter((l) => l.startsWith('Time'))).toEqual(['Time1']);
    expect(labels(1).filter((l) => l.startsWith('Time'))).toEqual(['Time2']);
    for (const id of [13, 14, 15]) expect(effectTypeFor(id).name).toBe('Off');
    expect(knobToValue(delay.knobs[1], 0.5455)).toBe(6);
  });
});

describe('chain clipboard', () => {
  it('writes the chain byte-exact with two-blank indentation', () => {
    const slot = { type: 4 / 15, values: [0, 0.5455, 0.7707, 0, 0.4, 0.7738, 0.5, 0.3], bypass: 1 };
    const off = { type: 0, values: [], bypass: 0 };
    const text = chainClipboardText([slot, off, off, off, off]);
    expect(text.startsWith('{\n  "format": "morva7-effect-chain",\n  "version": 1,\n  "slots": [\n    {\n      "type": 4,\n      "bypass": true,\n      "params": [\n        0,\n        0.5455,')).toBe(true);
    expect(parseChainClipboard(text)!.slots[1]).toEqual({ type: 0, bypass: false, params: [0, 0, 0, 0, 0, 0, 0, 0] });
  });

  it.each([
    ['module documents', '{"format":"morva7-module","version":1,"slots":[{"type":1,"params":[]}]}'],
    ['no slots', '{"format":"morva7-effect-chain","slots":[]}'],
    ['a slot without params', '{"format":"morva7-effect-chain","slots":[{"type":1}]}'],
    ['a type that is no number', '{"format":"morva7-effect-chain","slots":[{"type":"4","params":[]}]}'],
    ['text that is not JSON', 'effect chain'],
  ])('refuses %s', (_name, text) => {
    expect(parseChainClipboard(text)).toBeNull();
  });

  it('clamps pasted values to 0..1, non-numbers to 0, types to 0..15, at most five slots', () => {
    const doc = parseChainClipboard(JSON.stringify({
      format: 'morva7-effect-chain',
      slots: Array.from({ length: 7 }, () => ({ type: 22.4, bypass: 1, params: [2, -1, 'x', null, 0.25] })),
    }))!;
    expect(doc.slots).toHaveLength(5);
    expect(doc.slots[0]).toEqual({ type: 15, bypass: false, params: [1, 0, 0, 0, 0.25, 0, 0, 0] });
  });

  it('parsing any text never throws and yields only values in range (seeded)', () => {
    const seed = 2507;
    console.log(`chain clipboard fuzz seed ${seed}`);
    const slotArb = fc.record({ type: fc.oneof(fc.double(), fc.string()), bypass: fc.anything(), params: fc.array(fc.oneof(fc.double(), fc.string(), fc.constant(null))) });
    const docArb = fc.oneof(
      fc.string(),
      fc.record({ format: fc.constantFrom('morva7-effect-chain', 'x'), slots: fc.array(slotArb, { maxLength: 8 }) }).map((d) => JSON.stringify(d)),
    );
    fc.assert(
      fc.property(docArb, (text) => {
        const doc = parseChainClipboard(text);
        if (!doc) return;
        for (const s of doc.slots) {
          expect(Number.isInteger(s.type) && s.type >= 0 && s.type <= 15).toBe(true);
          for (const p of s.params) expect(p >= 0 && p <= 1).toBe(true);
        }
      }),
      { seed, numRuns: 500, interruptAfterTimeLimit: 4000 },
    );
  });

  it('slot 1 dropped on 4 gives 2, 3, 4, 1, 5; the selection follows', () => {
    expect(reorderedSlots([1, 2, 3, 4, 5], 0, 3)).toEqual([2, 3, 4, 1, 5]);
    expect([0, 1, 2, 3, 4].map((s) => selectionAfterMove(s, 0, 3))).toEqual([3, 0, 1, 2, 4]);
    expect([0, 1, 2, 3, 4].map((s) => selectionAfterMove(s, 3, 0))).toEqual([1, 2, 3, 0, 4]);
  });
});

describe('update check', () => {
  it.each([
    ['{"version":"1.0.15"}', null],
    ['{"version":"1.0.9"}', null],
    ['{"version":"abc"}', null],
    ['{"version":"1.1.0"}', '1.1.0'],
    ['{}', null],
    ['<html>', null],
  ])('%s → %s', (body, expected) => {
    expect(newerVersionIn(body)).toBe(expected);
  });
  it('compares by three numbers', () => {
    expect(isNewerVersion('1.0.16')).toBe(true);
    expect(isNewerVersion('2')).toBe(false);
  });
});
