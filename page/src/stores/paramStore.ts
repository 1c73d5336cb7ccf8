// Parameter store: schema entries, normalised values (what the controls show) and real values
// (from the native side, or provisional). Host updates never post anything back; page edits post
// SPVFUI and then pass through the edit hook (the link and mirror rules), whose own copies use the
// raw edit and so never come back to it.
import { create } from 'zustand';
import { getDisplayMeta } from '../params/displayMeta';
import type { ParamMeta } from '../model/paramConversions';
import { realToValue, valueToReal } from '../params/conversions';
import { outbox } from './outbox';

export type { ParamMeta };
export type EditSource = string;
export type ParamEditHook = (index: number, value: number, source: EditSource) => void;

export interface ParamState {
  metas: Record<number, ParamMeta>;
  values: Record<number, number>;
  realValues: Record<number, number>;
  isInitialized: boolean;

  registerParams: (entries: readonly ParamMeta[]) => void;
  setFromHost: (index: number, value: number) => void;
  setManyFromHost: (values: ReadonlyMap<number, number>) => void;
  setRealValueFromHost: (index: number, real: number) => void;
  setManyRealValuesFromHost: (reals: ReadonlyMap<number, number>) => void;

  setFromUI: (index: number, value: number, source?: EditSource) => void;
  setFromUIRaw: (index: number, value: number, source?: EditSource) => void;
  setManyFromUIRaw: (writes: ReadonlyArray<readonly [number, number]>, source?: EditSource) => void;
  beginGesture: (index: number) => void;
  endGesture: (index: number) => void;
}

let editHook: ParamEditHook | null = null;

/** Installs the hook called after every page edit (the start sequence installs link and mirror). */
export function setParamEditHook(hook: ParamEditHook | null): void {
  editHook = hook;
}

const clamp01 = (v: number) => (v > 0 ? (v < 1 ? v : 1) : 0);
const provisionalReal = (meta: ParamMeta, index: number, v: number) => valueToReal(meta, getDisplayMeta(index), v);

export const useParamStore = create<ParamState>()((set) => {
  const writeValues = (updates: Iterable<readonly [number, number]>) =>
    set((s) => {
      const values = { ...s.values };
      const realValues = { ...s.realValues };
      for (const [index, value] of updates) {
        values[index] = value;
        const meta = s.metas[index];
        if (meta) realValues[index] = provisionalReal(meta, index, value);
      }
      return { values, realValues };
    });

  const rawEdit = (index: number, value: number) => {
    const v = clamp01(Number.isFinite(value) ? value : 0);
    writeValues([[index, v]]);
    outbox().setParamValue(index, v);
    return v;
  };

  return {
    metas: {},
    values: {},
    realValues: {},
    isInitialized: false,

    registerParams: (entries) => {
      const metas: Record<number, ParamMeta> = {};
      const values: Record<number, number> = {};
      const realValues: Record<number, number> = {};
      for (const meta of entries) {
        metas[meta.id] = meta;
        values[meta.id] = realToValue(meta, getDisplayMeta(meta.id), meta.default);
        realValues[meta.id] = meta.default;
      }
      set({ metas, values, realValues, isInitialized: true });
    },

    setFromHost: (index, value) => writeValues([[index, value]]),

    setManyFromHost: (updates) => {
      if (updates.size > 0) writeValues(updates);
    },

    setRealValueFromHost: (index, real) => set((s) => ({ realValues: { ...s.realValues, [index]: real } })),

    setManyRealValuesFromHost: (reals) => {
      if (reals.size === 0) return;
      set((s) => {
        const realValues = { ...s.realValues };
        for (const [index, real] of reals) realValues[index] = real;
        return { realValues };
      });
    },

    setFromUI: (index, value, source = 'user') => {
      const v = rawEdit(index, value);
      editHook?.(index, v, source);
    },

    setFromUIRaw: (index, value) => {
      rawEdit(index, value);
    },

    setManyFromUIRaw: (writes) => {
      if (writes.length === 0) return;
      const clamped = writes.map(([i, v]) => [i, clamp01(Number.isFinite(v) ? v : 0)] as const);
      writeValues(clamped);
      for (const [i, v] of clamped) outbox().setParamValue(i, v);
    },

    beginGesture: (index) => outbox().beginParamChange(index),
    endGesture: (index) => outbox().endParamChange(index),
  };
});

/** The current normalised value of a parameter, or undefined before it is known. */
export function paramValue(index: number): number | undefined {
  return useParamStore.getState().values[index];
}

