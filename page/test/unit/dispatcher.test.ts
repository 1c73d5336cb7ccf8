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

describe('SPVFD receiver', () => {
  // The host's initial state as it sends it in one script: the schema, every value, the real values.
  const initialState = (receivers: ReturnType<typeof installReceivers>, n: number) => {
    receivers.SAMFD(MsgTag.ParamSchema, 0, schema(n));
    for (let i = 0; i < n; i++) receivers.SPVFD(i, i / n);
    receivers.SAMFD(MsgTag.ParamRealValue, 0, realValuePayload(n));
  };
  const receiversOnStore = () => installReceivers({} as Window, createDispatcher(realTargets()), useParamStore.getState().setManyFromHost, () => {});

  it('writes a burst of values in one store update, at the end of the script', async () => {
    const receivers = receiversOnStore();
    receivers.SAMFD(MsgTag.ParamSchema, 0, schema(378));
    let updates = 0;
    const unsubscribe = useParamStore.subscribe(() => ++updates);
    for (let i = 0; i < 378; i++) receivers.SPVFD(i, 0.5);
    receivers.SPVFD(7, 0.75);
    receivers.SPVFD(1.5, 0.2);
    receivers.SPVFD(8, Number.NaN);
    expect(updates).toBe(0);
    await Promise.resolve();
    unsubscribe();
    expect(updates).toBe(1);
    const { values } = useParamStore.getState();
    expect([values[0], values[7], values[8], values[377]]).toEqual([0.5, 0.75, 0.5, 0.5]);
    expect(Object.keys(values)).toHaveLength(378);
  });

  it('writes the pending values before the next message of another kind, which then sees them', async () => {
    const receivers = receiversOnStore();
    let updates = 0;
    const unsubscribe = useParamStore.subscribe(() => ++updates);
    initialState(receivers, 378);
    unsubscribe();
    // Schema, values, real values: the host's real values are not replaced by provisional ones.
    expect(updates).toBe(3);
    const { values, realValues } = useParamStore.getState();
    expect(values[10]).toBeCloseTo(10 / 378);
    expect(realValues[10]).toBe(110);
    await Promise.resolve();
    expect(useParamStore.getState().realValues[10]).toBe(110);
  });

  it.each([
    { name: 'SCVFD', call: (r: ReturnType<typeof installReceivers>) => r.SCVFD(1, -6) },
    { name: 'SCMFD', call: (r: ReturnType<typeof installReceivers>) => r.SCMFD(1, 2, 0, '') },
    { name: 'SMMFD', call: (r: ReturnType<typeof installReceivers>) => r.SMMFD(0xb0, 1, 2) },
  ])('$name writes the pending values first', ({ call }) => {
    const receivers = receiversOnStore();
    receivers.SAMFD(MsgTag.ParamSchema, 0, schema(4));
    receivers.SPVFD(3, 0.9);
    call(receivers);
    expect(useParamStore.getState().values[3]).toBe(0.9);
  });
});
