// MIDI-learn store: learn mode, the control waiting for a controller, the assignments, and the last
// action result. Every operation sends its MidiLearnRequest; the native side answers with the
// whole state (MidiLearnState), which replaces the local one when it passes its checks.
import { create } from 'zustand';
import { outbox } from '../stores/outbox';

export type LearnOp = 'save' | 'load' | 'setDefault';
export interface LearnActionResult {
  op: LearnOp;
  status: 'ok' | 'error' | 'cancel';
  message?: string;
  filePath?: string;
}

export interface LearnState {
  active: boolean;
  selectedParamIdx: number | null;
  assignments: Readonly<Record<number, number>>;
  lastResult: LearnActionResult | null;
  /** Counts the player's learn actions (select, assign, clear, save, load, set default, close). */
  actions: number;

  open: () => void;
  close: () => void;
  selectTarget: (index: number | null) => void;
  assignTarget: (index: number, cc: number) => void;
  clearTarget: (index: number) => void;
  clearAll: () => void;
  save: () => void;
  load: () => void;
  setAsDefault: () => void;
}

const sendRequest = (obj: Record<string, unknown>) => outbox().sendMidiLearnRequest(obj);

/** A typed controller number as sent: rounded and held to 0 … 127. */
export const clampCc = (cc: number) => Math.min(127, Math.max(0, Math.round(cc)));

export const useLearnStore = create<LearnState>()((set, get) => {
  const send = (obj: Record<string, unknown>) => {
    set((s) => ({ actions: s.actions + 1 }));
    sendRequest(obj);
  };
  return {
    active: false,
    selectedParamIdx: null,
    assignments: {},
    lastResult: null,
    actions: 0,

    open: () => {
      set({ active: true });
      send({ op: 'setActive', active: true });
    },
    close: () => {
      set({ active: false, selectedParamIdx: null });
      send({ op: 'setActive', active: false });
    },
    selectTarget: (index) => {
      const next = index !== null && index === get().selectedParamIdx ? null : index;
      set({ selectedParamIdx: next });
      send({ op: 'selectTarget', paramIdx: next });
    },
    assignTarget: (index, cc) => {
      const value = clampCc(cc);
      set((s) => ({ assignments: { ...s.assignments, [index]: value }, selectedParamIdx: null }));
      send({ op: 'assign', paramIdx: index, cc: value });
    },
    clearTarget: (index) => send({ op: 'clearTarget', paramIdx: index }),
    clearAll: () => send({ op: 'clearAll' }),
    save: () => send({ op: 'save' }),
    load: () => send({ op: 'load' }),
    setAsDefault: () => send({ op: 'setDefault' }),
  };
});

const isObject = (v: unknown): v is Record<string, unknown> => typeof v === 'object' && v !== null && !Array.isArray(v);

/** Applies a MidiLearnState; one that fails its checks is ignored whole (returns false). */
export function applyLearnState(value: unknown): boolean {
  if (!isObject(value) || typeof value.active !== 'boolean') return false;
  const selected = value.selectedParamIdx;
  if (!(selected === null || (typeof selected === 'number' && Number.isFinite(selected)))) return false;
  if (!isObject(value.assignments)) return false;
  const raw = Object.entries(value.assignments);
  if (!raw.every(([, cc]) => typeof cc === 'number')) return false;
  const assignments: Record<number, number> = {};
  for (const [key, cc] of raw as Array<[string, number]>) {
    if (!/^(0|[1-9][0-9]*)$/.test(key)) continue;
    if (Number.isInteger(cc) && cc >= 0 && cc <= 127) assignments[Number(key)] = cc;
  }
  useLearnStore.setState({ active: value.active, selectedParamIdx: selected, assignments });
  return true;
}

/** Stores a MidiLearnActionResult as the last result; one that fails its checks is ignored. */
export function applyLearnActionResult(value: unknown): boolean {
  if (!isObject(value)) return false;
  const { op, status, message, filePath } = value;
  if (op !== 'save' && op !== 'load' && op !== 'setDefault') return false;
  if (status !== 'ok' && status !== 'error' && status !== 'cancel') return false;
  if ((message !== undefined && typeof message !== 'string') || (filePath !== undefined && typeof filePath !== 'string')) return false;
  const result: LearnActionResult = { op, status };
  if (message !== undefined) result.message = message as string;
  if (filePath !== undefined) result.filePath = filePath as string;
  useLearnStore.setState({ lastResult: result });
  return true;
}

/** Back to the start (tests). */
export function resetLearn(): void {
  useLearnStore.setState({ active: false, selectedParamIdx: null, assignments: {}, lastResult: null });
}
