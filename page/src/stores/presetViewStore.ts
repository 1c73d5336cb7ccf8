// Preset-view store: the source of the persisted BankState plus the page-only view fields (the
// expand animation, loading flag, tone badges and navigation cursors).
import { create } from 'zustand';
import { PatchParamSet, ToneParamSet, toneIndexInPart, type Part } from '../params/paramIds';
import {
  bankStateJson, bankStateKeys, initialBankState, readBankState, type BankState, type EditTarget,
  type FileRef, type Snapshot,
} from './bankState';
import { useParamStore } from './paramStore';
import { outbox } from './outbox';

export interface ToneBadge {
  name: string;
  source: Part;
  seq: number;
}

export interface PresetViewFields extends BankState {
  renderedLower: boolean;
  upperHidden: boolean;
  isLoadingPreset: boolean;
  toneBadgeUpper: ToneBadge | null;
  toneBadgeLower: ToneBadge | null;
  toneNavCursorUpper: number;
  toneNavCursorLower: number;
}

export interface PresetViewState extends PresetViewFields {
  setEditTarget: (target: EditTarget) => void;
  toggleLink: () => void;
  setLoadingPreset: (loading: boolean) => void;
  setExpandedTones: (expanded: boolean) => void;
  markPatchSaved: (fileRef: FileRef) => void;
  markPatchLoaded: (fileRef: FileRef, upperTone: FileRef, lowerTone: FileRef) => void;
  markToneLoaded: (part: Part, fileRef: FileRef) => void;
  flashToneBadge: (part: Part, name: string, source: Part) => void;
  setToneNavCursor: (part: Part, position: number) => void;
  takeLoadedSnapshots: () => void;
}

export const kExpandRenderDelayMs = 180;
export const kCollapseHideDelayMs = 200;
export const kCollapseUnrenderDelayMs = 180;
export const kToneBadgeMs = 6200;
export const kSnapshotTolerance = 1e-6;

// Timers of the running expand or collapse; a new request or a restore cancels them.
let animationTimers: Array<() => void> = [];
function cancelAnimation(): void {
  for (const cancel of animationTimers) cancel();
  animationTimers = [];
}
function after(ms: number, fn: () => void): void {
  const id = setTimeout(fn, ms);
  animationTimers.push(() => clearTimeout(id));
}
function afterFrames(n: number, fn: () => void): void {
  const step = (left: number) => {
    const id = requestAnimationFrame(() => (left <= 1 ? fn() : step(left - 1)));
    animationTimers.push(() => cancelAnimationFrame(id));
  };
  step(n);
}

const badgeTimers: Record<Part, ReturnType<typeof setTimeout> | undefined> = { upper: undefined, lower: undefined };
let badgeSeq = 0;

function patchSnapshot(values: Record<number, number>): Snapshot {
  const out: Snapshot = {};
  for (const i of PatchParamSet) if (values[i] !== undefined) out[String(i)] = values[i];
  return out;
}

/** A part's tone: each ToneParamSet parameter (keyed by its upper index) as the part holds it. */
export function toneSnapshot(values: Record<number, number>, part: Part): Snapshot {
  const out: Snapshot = {};
  for (const u of ToneParamSet) {
    const v = values[toneIndexInPart(u, part)];
    if (v !== undefined) out[String(u)] = v;
  }
  return out;
}

function allSnapshots(): Pick<BankState, 'loadedPerfParams' | 'loadedPatchUpperToneParams' |
  'loadedPatchLowerToneParams' | 'loadedUpperToneParams' | 'loadedLowerToneParams'> {
  const values = useParamStore.getState().values;
  const upper = toneSnapshot(values, 'upper');
  const lower = toneSnapshot(values, 'lower');
  return {
    loadedPerfParams: patchSnapshot(values),
    loadedPatchUpperToneParams: upper,
    loadedPatchLowerToneParams: lower,
    loadedUpperToneParams: { ...upper },
    loadedLowerToneParams: { ...lower },
  };
}

function initialFields(): PresetViewFields {
  return {
    ...initialBankState(),
    renderedLower: false,
    upperHidden: false,
    isLoadingPreset: false,
    toneBadgeUpper: null,
    toneBadgeLower: null,
    toneNavCursorUpper: -1,
    toneNavCursorLower: -1,
  };
}

export const usePresetViewStore = create<PresetViewState>()((set, get) => ({
  ...initialFields(),

  setEditTarget: (editTarget) => {
    if (get().editTarget !== editTarget) set({ editTarget });
  },
  toggleLink: () => set((s) => ({ linkEnabled: !s.linkEnabled })),
  setLoadingPreset: (isLoadingPreset) => {
    if (get().isLoadingPreset !== isLoadingPreset) set({ isLoadingPreset });
  },

  setExpandedTones: (expanded) => {
    const s = get();
    if (s.expandedTones === expanded) return;
    cancelAnimation();
    if (expanded) {
      if (s.renderedLower) {
        set({ expandedTones: true, upperHidden: false });
        return;
      }
      set({ upperHidden: true });
      after(kExpandRenderDelayMs, () => {
        set({ renderedLower: true });
        afterFrames(2, () => set({ expandedTones: true, upperHidden: false }));
      });
      return;
    }
    set({ expandedTones: false });
    after(kCollapseHideDelayMs, () => {
      set({ upperHidden: true });
      after(kCollapseUnrenderDelayMs, () => {
        set({ renderedLower: false });
        afterFrames(2, () => set({ upperHidden: false }));
      });
    });
  },

  markPatchSaved: (fileRef) => {
    const s = get();
    set({
      patch: { ...fileRef },
      ...allSnapshots(),
      patchUpperTonePath: s.upperTone.path,
      patchLowerTonePath: s.lowerTone.path,
    });
  },

  markPatchLoaded: (fileRef, upperTone, lowerTone) =>
    set({
      patch: { ...fileRef },
      upperTone: { ...upperTone },
      lowerTone: { ...lowerTone },
      ...allSnapshots(),
      patchUpperTonePath: upperTone.path,
      patchLowerTonePath: lowerTone.path,
      toneNavCursorUpper: -1,
      toneNavCursorLower: -1,
    }),

  markToneLoaded: (part, fileRef) => {
    const snapshot = toneSnapshot(useParamStore.getState().values, part);
    if (part === 'upper') set({ upperTone: { ...fileRef }, loadedUpperToneParams: snapshot });
    else set({ lowerTone: { ...fileRef }, loadedLowerToneParams: snapshot });
  },

  flashToneBadge: (part, name, source) => {
    badgeSeq += 1;
    const badge: ToneBadge = { name, source, seq: badgeSeq };
    const key = part === 'upper' ? 'toneBadgeUpper' : 'toneBadgeLower';
    clearTimeout(badgeTimers[part]);
    set({ [key]: badge } as Partial<PresetViewFields>);
    badgeTimers[part] = setTimeout(() => {
      badgeTimers[part] = undefined;
      set({ [key]: null } as Partial<PresetViewFields>);
    }, kToneBadgeMs);
  },

  setToneNavCursor: (part, position) =>
    set(part === 'upper' ? { toneNavCursorUpper: position } : { toneNavCursorLower: position }),

  takeLoadedSnapshots: () => set(allSnapshots()),
}));

function differs(current: Record<number, number>, index: number, snapshot: Snapshot, key: number): boolean {
  return Math.abs((current[index] ?? 0) - (snapshot[String(key)] ?? 0)) > kSnapshotTolerance;
}

/** Whether the patch differs from what was loaded or saved (the preset bar's mark). */
export function isPatchDirty(view: PresetViewFields, values: Record<number, number>): boolean {
  if (view.isLoadingPreset) return false;
  if (Object.keys(view.loadedPerfParams).length === 0) return false;
  for (const i of PatchParamSet) if (differs(values, i, view.loadedPerfParams, i)) return true;
  for (const u of ToneParamSet) {
    if (differs(values, toneIndexInPart(u, 'upper'), view.loadedPatchUpperToneParams, u)) return true;
    if (differs(values, toneIndexInPart(u, 'lower'), view.loadedPatchLowerToneParams, u)) return true;
  }
  return false;
}

// ---- Persisting the record ----

let restoring = false;

export const kMinHeightExpanded = 1000;

/** The screen can show both tone panels (at least 1000 px high, or its height is unknown). */
export function isScreenTallEnough(win: Pick<Window, 'screen'> | undefined = globalThis.window): boolean {
  const h = win?.screen?.height;
  return !(typeof h === 'number' && Number.isFinite(h) && h > 0) || h >= kMinHeightExpanded;
}

/** The fields whose change (by identity) sends the record; editTarget travels with the next one. */
const sendingKeys = bankStateKeys.filter((k) => k !== 'editTarget');

function currentBankStateJson(): string {
  const s = usePresetViewStore.getState();
  const record = {} as Record<keyof BankState, unknown>;
  for (const k of bankStateKeys) record[k] = s[k];
  return bankStateJson(record as BankState);
}

function sendBankState(): void {
  outbox().sendBankState(currentBankStateJson());
}

/** Sends BankState after each qualifying change; returns the unsubscribe. */
export function installBankStateSync(): () => void {
  return usePresetViewStore.subscribe((s, prev) => {
    if (restoring) return;
    if (sendingKeys.some((k) => s[k] !== prev[k])) sendBankState();
  });
}

export interface RestoreOptions {
  screenTallEnough?: boolean;
  log?: (...args: unknown[]) => void;
}

/**
 * Applies a BankStateRestore (tag 201, already parsed). A value that is not an object throws and
 * changes nothing; fields of the wrong type keep their initial value and are logged.
 */
export function restoreBankState(value: unknown, options: RestoreOptions = {}): void {
  const log = options.log ?? ((...args: unknown[]) => console.warn(...args));
  const { state, rejected } = readBankState(value);
  if (rejected.length > 0) log(`[bankState] ignored invalid fields: ${rejected.join(', ')}`);
  const tall = options.screenTallEnough ?? isScreenTallEnough();
  const expanded = state.expandedTones && tall;
  restoring = true;
  try {
    cancelAnimation();
    usePresetViewStore.setState({ ...state, expandedTones: expanded, renderedLower: expanded, upperHidden: false });
  } finally {
    restoring = false;
  }
  // The native side holds the record's minimum height until it hears the record changed.
  if (state.expandedTones && !expanded) sendBankState();
}

/** Back to the initial fields (tests and a page reset). */
export function resetPresetView(): void {
  cancelAnimation();
  for (const part of ['upper', 'lower'] as const) clearTimeout(badgeTimers[part]);
  restoring = true;
  try {
    usePresetViewStore.setState(initialFields());
  } finally {
    restoring = false;
  }
}
