import fc from 'fast-check';
import { createDispatcher, installReceivers, type DispatchTargets } from '../../src/bridge/dispatcher';
import { bytesToBase64, encodeParamRealValues, textToBase64 } from '../../src/bridge/codec';
import { MsgTag } from '../../src/bridge/tags';
import { useParamStore } from '../../src/stores/paramStore';
import { useVariantStore } from '../../src/stores/variantStore';
import { fuzzParams } from './fuzz';

const initialParams = useParamStore.getState();
const initialVariant = useVariantStore.getState();

function realTargets(log = vi.fn()): DispatchTargets {
  const p = useParamStore.getState();
  return {
    registerParams: p.registerParams,
    setRealValueFromHost: p.setRealValueFromHost,
    setManyRealValuesFromHost: p.setManyRealValuesFromHost,
    setVariant: useVariantStore.getState().setVariant,
    completeClipboardRead: vi.fn(),
    log,
  };
}

const realValuePayload = (count: number, extra = 0) => {
  const bytes = encodeParamRealValues(Array.from({ length: count }, (_, i) => ({ index: i, value: 100 + i })));
  const out = new Uint8Array(bytes.length + extra);
  out.set(bytes);
  return bytesToBase64(out);
};

const schema = (n: number) =>
  textToBase64(
    JSON.stringify({
      id: 'params',
      params: Array.from({ length: n }, (_, i) => ({ id: i, name: `P${i}`, type: 'float', min: 0, max: 10, default: 2.5 })),
    }),
  );

afterEach(() => vi.restoreAllMocks());

beforeEach(() => {
  useParamStore.setState(initialParams, true);
  useVariantStore.setState(initialVariant, true);
});

describe('SAMFD dispatch', () => {
  it.each([
    { name: '12 bytes + 1', b64: realValuePayload(1, 1), updates: 1, known: 1 },
    { name: '11 bytes', b64: bytesToBase64(new Uint8Array(11)), updates: 0, known: 0 },
    { name: '4,536 bytes', b64: realValuePayload(378), updates: 1, known: 378 },
    { name: 'empty', b64: '', updates: 0, known: 0 },
  ])('ParamRealValue of $name: $updates store update(s), $known value(s)', ({ b64, updates, known }) => {
    const dispatch = createDispatcher(realTargets());
    let count = 0;
    const unsubscribe = useParamStore.subscribe(() => ++count);
    dispatch(MsgTag.ParamRealValue, b64);
    unsubscribe();
    expect(count).toBe(updates);
    const reals = useParamStore.getState().realValues;
    expect(Object.keys(reals)).toHaveLength(known);
    if (known) expect(reals[known - 1]).toBe(100 + known - 1);
  });

  it.each([
    { text: ' fx\n', variant: 'fx', resolved: true },
    { text: 'synth', variant: 'synth', resolved: true },
    { text: 'FX', variant: 'synth', resolved: false },
    { text: 'fxx', variant: 'synth', resolved: false },
  ])('PluginVariant $text', ({ text, variant, resolved }) => {
    createDispatcher(realTargets())(MsgTag.PluginVariant, textToBase64(text));
    expect(useVariantStore.getState()).toMatchObject({ variant, resolved });
  });

  it.each([
    { tag: MsgTag.ParamRealValue, name: 'ParamRealValue', b64: '%%%' },
    { tag: MsgTag.PluginVariant, name: 'PluginVariant', b64: bytesToBase64(new Uint8Array([0x66, 0xff])) },
    { tag: MsgTag.BankStateRestore, name: 'BankStateRestore', b64: textToBase64('{"patch":') },
    { tag: MsgTag.PresetLibrary, name: 'PresetLibrary', b64: 'not base64!' },
    { tag: MsgTag.ParamSchema, name: 'SAMFD param JSON', b64: textToBase64('{"id":"params","params":[{"id":"x"}]}') },
  ])('a broken $name payload logs and changes nothing', ({ tag, name, b64 }) => {
    const log = vi.fn();
    const before = { params: useParamStore.getState(), variant: useVariantStore.getState() };
    createDispatcher(realTargets(log))(tag, b64);
    expect(log).toHaveBeenCalledTimes(1);
    expect(log.mock.calls[0][0]).toBe(`[main] failed to parse ${name}`);
    expect(useParamStore.getState()).toBe(before.params);
    expect(useVariantStore.getState()).toBe(before.variant);
  });

  it('registers the schema, then runs the snapshot step 50 ms later', () => {
    vi.useFakeTimers();
    try {
      const after = vi.fn();
      createDispatcher({ ...realTargets(), afterSchemaRegistered: after })(MsgTag.ParamSchema, schema(3));
      const s = useParamStore.getState();
      expect(s.isInitialized).toBe(true);
      expect(s.values[2]).toBeCloseTo(0.25);
      expect(s.realValues[2]).toBe(2.5);
      vi.advanceTimersByTime(49);
      expect(after).not.toHaveBeenCalled();
      vi.advanceTimersByTime(1);
      expect(after).toHaveBeenCalledTimes(1);
    } finally {
      vi.useRealTimers();
    }
  });

  it('hands JSON messages to their receivers and completes the clipboard read', () => {
    const targets = realTargets();
    const library = vi.fn();
    targets.json = { PresetLibrary: library };
    const dispatch = createDispatcher(targets);
    dispatch(MsgTag.PresetLibrary, textToBase64('{"presetRoot":"/p","patches":[]}'));
    expect(library).toHaveBeenCalledWith({ presetRoot: '/p', patches: [] });
    dispatch(MsgTag.ClipboardReadResult, textToBase64('Ä€ text'));
    dispatch(MsgTag.ClipboardReadResult, '***');
    expect(targets.completeClipboardRead).toHaveBeenNthCalledWith(1, 'Ä€ text');
    expect(targets.completeClipboardRead).toHaveBeenNthCalledWith(2, '');
  });

  it('never throws out of the receiver, whatever the native side sends', () => {
    vi.spyOn(console, 'info').mockImplementation(() => {});
    const win = {} as Window;
    const targets = realTargets();
    targets.json = { BankStateRestore: () => {}, MidiPortList: () => {} };
    const receivers = installReceivers(win, createDispatcher(targets), () => {}, () => {});
    const tags = fc.oneof(fc.constantFrom(-1, 201, 203, 204, 205, 207, 208, 211, 217, 219, 220), fc.integer());
    const payloads = fc.oneof(
      fc.string(),
      fc.uint8Array({ maxLength: 600 }).map(bytesToBase64),
      fc.json().map(textToBase64),
      fc.array(fc.record({ index: fc.integer(), value: fc.double() }), { maxLength: 40 }).map((r) =>
        bytesToBase64(encodeParamRealValues(r)),
      ),
    );
    fc.assert(
      fc.property(tags, fc.integer(), payloads, (tag, size, b64) => {
        receivers.SAMFD(tag, size, b64);
      }),
      fuzzParams('SAMFD'),
    );
  });
});
