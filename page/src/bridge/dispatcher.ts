// The receivers the native side calls by script, and the dispatch of application messages by
// tag. A payload that fails to decode or parse is logged and changes nothing.
import { base64ToBytes, bytesToText, decodeParamRealValues } from './codec';
import { createHostValueBatch } from './hostValueBatch';
import { MsgTag } from './tags';
import { isParamMeta, type ParamMeta } from '../model/paramConversions';

// What the dispatcher needs of the stores; main wires the real ones, tests their own.
export interface DispatchTargets {
  registerParams: (entries: ParamMeta[]) => void;
  setRealValueFromHost: (index: number, real: number) => void;
  setManyRealValuesFromHost: (reals: ReadonlyMap<number, number>) => void;
  setVariant: (variant: 'synth' | 'fx') => void;
  completeClipboardRead: (text: string) => void;
  // After the schema has been registered (the preset view takes its first snapshots).
  afterSchemaRegistered?: () => void;
  // Handlers of the JSON messages whose stores come with their features; absent ones log and drop.
  json?: Partial<Record<JsonTagName, (value: unknown) => void>>;
  log?: (...args: unknown[]) => void;
}

const jsonTags = {
  [MsgTag.BankStateRestore]: 'BankStateRestore',
  [MsgTag.PresetLibrary]: 'PresetLibrary',
  [MsgTag.PresetActionResult]: 'PresetActionResult',
  [MsgTag.MidiPortList]: 'MidiPortList',
  [MsgTag.MidiLearnState]: 'MidiLearnState',
  [MsgTag.MidiLearnActionResult]: 'MidiLearnActionResult',
} as const;
export type JsonTagName = (typeof jsonTags)[keyof typeof jsonTags] | 'UIPrefs';

export const kSchemaSnapshotDelayMs = 50;

export function createDispatcher(t: DispatchTargets) {
  const log = t.log ?? ((...args: unknown[]) => console.error(...args));
  const guarded = (name: string, fn: () => void) => {
    try {
      fn();
    } catch (err) {
      log(`[main] failed to parse ${name}`, err);
    }
  };
  const deliverJson = (name: JsonTagName, value: unknown) => {
    const handler = t.json?.[name];
    if (handler) handler(value);
    else console.info(`[main] ${name} received (${typeof value}); no receiver yet`);
  };

  return function dispatch(tag: number, base64: string): void {
    if (typeof tag !== 'number' || typeof base64 !== 'string') return;
    if (tag in jsonTags) {
      const name = jsonTags[tag as keyof typeof jsonTags];
      guarded(name, () => deliverJson(name, JSON.parse(bytesToText(base64ToBytes(base64)))));
      return;
    }
    switch (tag) {
      case MsgTag.UIPrefs:
        // The preferences store parses the text itself (it has its own failure message).
        guarded('UIPrefs', () => deliverJson('UIPrefs', bytesToText(base64ToBytes(base64))));
        return;
      case MsgTag.PluginVariant:
        guarded('PluginVariant', () => {
          const text = bytesToText(base64ToBytes(base64)).trim();
          if (text === 'fx' || text === 'synth') t.setVariant(text);
        });
        return;
      case MsgTag.ClipboardReadResult: {
        let text = '';
        guarded('ClipboardReadResult', () => {
          text = bytesToText(base64ToBytes(base64));
        });
        t.completeClipboardRead(text);
        return;
      }
      case MsgTag.ParamRealValue:
        guarded('ParamRealValue', () => {
          const records = decodeParamRealValues(base64ToBytes(base64));
          if (records.length === 1) t.setRealValueFromHost(records[0].index, records[0].value);
          else if (records.length > 1) t.setManyRealValuesFromHost(new Map(records.map((r) => [r.index, r.value])));
        });
        return;
      case MsgTag.ParamSchema: {
        let entries: ParamMeta[] | null = null;
        try {
          const doc = JSON.parse(bytesToText(base64ToBytes(base64)));
          if (doc && doc.id === 'params' && Array.isArray(doc.params)) {
            // Refused whole when any entry is not a parameter description.
            if (!doc.params.every(isParamMeta)) throw new Error('malformed parameter entry');
            entries = doc.params as ParamMeta[];
          }
        } catch (err) {
          log('[main] failed to parse SAMFD param JSON', err);
          return;
        }
        if (!entries) return;
        t.registerParams(entries);
        if (t.afterSchemaRegistered) setTimeout(t.afterSchemaRegistered, kSchemaSnapshotDelayMs);
        return;
      }
      default:
        return;
    }
  };
}

export interface Receivers {
  SPVFD: (idx: number, value: number) => void;
  SCVFD: (tag: number, value: number) => void;
  SAMFD: (tag: number, size: number, base64: string) => void;
  SCMFD: (ctrlTag: number, msgTag: number, size: number, base64: string) => void;
  SMMFD: (status: number, d1: number, d2: number) => void;
}

/** Parameter values are written in batches (hostValueBatch): every other receiver writes the pending ones first. */
export function installReceivers(
  win: Window,
  dispatch: (tag: number, base64: string) => void,
  setManyFromHost: (values: ReadonlyMap<number, number>) => void,
  updateMeter: (tag: number, value: number) => void,
): Receivers {
  const values = createHostValueBatch(setManyFromHost);
  const receivers: Receivers = {
    SPVFD: (idx, value) => {
      if (Number.isInteger(idx) && Number.isFinite(value)) values.add(idx, value);
    },
    SCVFD: (tag, value) => {
      values.flush();
      if (Number.isInteger(tag) && Number.isFinite(value)) updateMeter(tag, value);
    },
    SAMFD: (tag, _size, base64) => {
      values.flush();
      dispatch(tag, base64);
    },
    SCMFD: () => values.flush(),
    SMMFD: () => values.flush(),
  };
  Object.assign(win, receivers);
  return receivers;
}
