// Parameter store: schema entries, normalised values (what the controls show) and real values
// (from the native side, or provisional). Host updates never post anything back.
import { create } from 'zustand';
import { type ParamMeta, realToValue, valueToReal } from '../model/paramConversions';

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
}

export const useParamStore = create<ParamState>()((set, get) => ({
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
      values[meta.id] = realToValue(meta, meta.default);
      realValues[meta.id] = meta.default;
    }
    set({ metas, values, realValues, isInitialized: true });
  },

  setFromHost: (index, value) => {
    const meta = get().metas[index];
    set((s) => ({
      values: { ...s.values, [index]: value },
      realValues: meta ? { ...s.realValues, [index]: valueToReal(meta, value) } : s.realValues,
    }));
  },

  setManyFromHost: (updates) => {
    if (updates.size === 0) return;
    set((s) => {
      const values = { ...s.values };
      const realValues = { ...s.realValues };
      for (const [index, value] of updates) {
        values[index] = value;
        const meta = s.metas[index];
        if (meta) realValues[index] = valueToReal(meta, value);
      }
      return { values, realValues };
    });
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
}));
