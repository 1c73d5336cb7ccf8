// Preferences store: the six UIPrefs fields. Every change is sent whole, to the native side with a
// host bridge, else into local storage. Host updates are taken field by field and never echoed.
import { create } from 'zustand';
import { outbox } from './outbox';

export type Lang = 'en' | 'ja';
export type KnobMode = 'jump' | 'pickup' | 'scaling';
export type ValueEntryMode = 'panel' | 'raw';
export type ToneTabOrder = readonly ['upper', 'lower'] | readonly ['lower', 'upper'];

export interface TutorialProgress {
  completedLessons: string[];
  dismissedHints: string[];
  currentLesson?: string;
  currentScene?: string;
}

export interface UIPrefs {
  lang: Lang;
  flowOverlayEnabled: boolean;
  tutorialProgress: TutorialProgress;
  toneTabOrder: ToneTabOrder;
  knobMode: KnobMode;
  valueEntryMode: ValueEntryMode;
}

export const kDevPrefsKey = 'morva7.ui-prefs.dev';

const isObject = (v: unknown): v is Record<string, unknown> => typeof v === 'object' && v !== null && !Array.isArray(v);

/** "ja" when any preferred browser language starts with "ja", else "en". */
export function defaultLang(nav: Pick<Navigator, 'languages' | 'language'> | undefined = globalThis.navigator): Lang {
  const list: unknown[] = [];
  if (nav && Array.isArray(nav.languages)) list.push(...nav.languages);
  if (nav) list.push(nav.language);
  return list.some((l) => typeof l === 'string' && l.toLowerCase().startsWith('ja')) ? 'ja' : 'en';
}

export const defaultTutorialProgress = (): TutorialProgress => ({ completedLessons: [], dismissedHints: [] });

export function defaultPrefs(): UIPrefs {
  return {
    lang: defaultLang(),
    flowOverlayEnabled: true,
    tutorialProgress: defaultTutorialProgress(),
    toneTabOrder: ['upper', 'lower'],
    knobMode: 'scaling',
    valueEntryMode: 'raw',
  };
}

const textsOnly = (v: unknown): string[] => (Array.isArray(v) ? v.filter((x): x is string => typeof x === 'string') : []);

export function normalizeTutorialProgress(v: unknown): TutorialProgress {
  if (!isObject(v)) return defaultTutorialProgress();
  const out: TutorialProgress = { completedLessons: textsOnly(v.completedLessons), dismissedHints: textsOnly(v.dismissedHints) };
  if (typeof v.currentLesson === 'string') out.currentLesson = v.currentLesson;
  if (typeof v.currentScene === 'string') out.currentScene = v.currentScene;
  return out;
}
export function normalizeToneTabOrder(v: unknown): ToneTabOrder {
  if (Array.isArray(v) && v.length === 2 && v[0] === 'lower' && v[1] === 'upper') return ['lower', 'upper'];
  return ['upper', 'lower'];
}
export const normalizeKnobMode = (v: unknown): KnobMode => (v === 'jump' || v === 'pickup' ? v : 'scaling');
export const normalizeValueEntryMode = (v: unknown): ValueEntryMode => (v === 'panel' ? 'panel' : 'raw');
const asLang = (v: unknown): Lang | undefined => (v === 'en' || v === 'ja' ? v : undefined);

function tutorialEqual(a: TutorialProgress, b: TutorialProgress): boolean {
  return JSON.stringify(tutorialJson(a)) === JSON.stringify(tutorialJson(b));
}
function tutorialJson(t: TutorialProgress): TutorialProgress {
  const out: TutorialProgress = { completedLessons: t.completedLessons, dismissedHints: t.dismissedHints };
  if (t.currentLesson !== undefined) out.currentLesson = t.currentLesson;
  if (t.currentScene !== undefined) out.currentScene = t.currentScene;
  return out;
}

/** The compact JSON text, keys in their fixed order. */
export function prefsJson(p: UIPrefs): string {
  return JSON.stringify({
    lang: p.lang,
    flowOverlayEnabled: p.flowOverlayEnabled,
    tutorialProgress: tutorialJson(p.tutorialProgress),
    toneTabOrder: p.toneTabOrder,
    knobMode: p.knobMode,
    valueEntryMode: p.valueEntryMode,
  });
}

/** Reads the development entry of local storage; null unless it parses with a valid lang. */
export function readDevPrefs(storage: Pick<Storage, 'getItem'> | undefined): UIPrefs | null {
  try {
    const text = storage?.getItem(kDevPrefsKey);
    if (!text) return null;
    const v: unknown = JSON.parse(text);
    if (!isObject(v)) return null;
    const lang = asLang(v.lang);
    if (!lang) return null;
    return {
      lang,
      flowOverlayEnabled: typeof v.flowOverlayEnabled === 'boolean' ? v.flowOverlayEnabled : true,
      tutorialProgress: normalizeTutorialProgress(v.tutorialProgress),
      toneTabOrder: normalizeToneTabOrder(v.toneTabOrder),
      knobMode: normalizeKnobMode(v.knobMode),
      valueEntryMode: normalizeValueEntryMode(v.valueEntryMode),
    };
  } catch {
    return null;
  }
}

function localStorageOrUndefined(): Storage | undefined {
  try {
    return globalThis.localStorage ?? undefined;
  } catch {
    return undefined;
  }
}

export interface PrefsState extends UIPrefs {
  setLang: (lang: unknown) => void;
  setFlowOverlayEnabled: (on: unknown) => void;
  setTutorialProgress: (progress: Partial<TutorialProgress> | null) => void;
  setToneTabOrder: (order: unknown) => void;
  setKnobMode: (mode: unknown) => void;
  setValueEntryMode: (mode: unknown) => void;
  hydrateFromHost: (text: string) => void;
}

function pickPrefs(s: UIPrefs): UIPrefs {
  const { lang, flowOverlayEnabled, tutorialProgress, toneTabOrder, knobMode, valueEntryMode } = s;
  return { lang, flowOverlayEnabled, tutorialProgress, toneTabOrder, knobMode, valueEntryMode };
}

function persist(p: UIPrefs): void {
  const text = prefsJson(p);
  const box = outbox();
  if (box.hasHostBridge) {
    box.sendUIPrefs(text);
    return;
  }
  try {
    localStorageOrUndefined()?.setItem(kDevPrefsKey, text);
  } catch {
    // A refused write only loses the preference for the next start.
  }
}

export const usePrefsStore = create<PrefsState>()((set, get) => {
  const change = (patch: Partial<UIPrefs>) => {
    set(patch);
    persist(pickPrefs(get()));
  };
  return {
    ...defaultPrefs(),

    setLang: (lang) => {
      const l = asLang(lang);
      if (l && l !== get().lang) change({ lang: l });
    },
    setFlowOverlayEnabled: (on) => {
      if (typeof on === 'boolean' && on !== get().flowOverlayEnabled) change({ flowOverlayEnabled: on });
    },
    setTutorialProgress: (progress) => {
      const current = get().tutorialProgress;
      let next: TutorialProgress;
      if (progress === null) {
        next = defaultTutorialProgress();
      } else {
        next = { ...current };
        if (progress.completedLessons !== undefined) next.completedLessons = textsOnly(progress.completedLessons);
        if (progress.dismissedHints !== undefined) next.dismissedHints = textsOnly(progress.dismissedHints);
        for (const key of ['currentLesson', 'currentScene'] as const) {
          if (!(key in progress)) continue;
          const v = progress[key];
          if (typeof v === 'string') next[key] = v;
          else delete next[key];
        }
      }
      if (!tutorialEqual(current, next)) change({ tutorialProgress: next });
    },
    setToneTabOrder: (order) => {
      const o = normalizeToneTabOrder(order);
      if (o[0] !== get().toneTabOrder[0]) change({ toneTabOrder: o });
    },
    setKnobMode: (mode) => {
      const m = normalizeKnobMode(mode);
      if (m !== get().knobMode) change({ knobMode: m });
    },
    setValueEntryMode: (mode) => {
      const m = normalizeValueEntryMode(mode);
      if (m !== get().valueEntryMode) change({ valueEntryMode: m });
    },

    hydrateFromHost: (text) => {
      let v: unknown;
      try {
        v = JSON.parse(text);
      } catch {
        console.error('[uiPrefsStore] failed to parse host prefs JSON');
        return;
      }
      if (!isObject(v)) {
        console.error('[uiPrefsStore] failed to parse host prefs JSON');
        return;
      }
      const s = get();
      const patch: Partial<UIPrefs> = {};
      const lang = asLang(v.lang);
      if (lang && lang !== s.lang) patch.lang = lang;
      if (typeof v.flowOverlayEnabled === 'boolean' && v.flowOverlayEnabled !== s.flowOverlayEnabled) {
        patch.flowOverlayEnabled = v.flowOverlayEnabled;
      }
      if ('tutorialProgress' in v) {
        const t = normalizeTutorialProgress(v.tutorialProgress);
        if (!tutorialEqual(t, s.tutorialProgress)) patch.tutorialProgress = t;
      }
      if ('toneTabOrder' in v) {
        const o = normalizeToneTabOrder(v.toneTabOrder);
        if (o[0] !== s.toneTabOrder[0]) patch.toneTabOrder = o;
      }
      if ('knobMode' in v) {
        const m = normalizeKnobMode(v.knobMode);
        if (m !== s.knobMode) patch.knobMode = m;
      }
      if ('valueEntryMode' in v) {
        const m = normalizeValueEntryMode(v.valueEntryMode);
        if (m !== s.valueEntryMode) patch.valueEntryMode = m;
      }
      if (Object.keys(patch).length > 0) set(patch);
    },
  };
});

/** The starting preferences: defaults with a host (it sends its own), else the dev storage entry. */
export function initPrefs(hasHostBridge: boolean, storage: Pick<Storage, 'getItem'> | undefined = localStorageOrUndefined()): void {
  const start = hasHostBridge ? null : readDevPrefs(storage);
  usePrefsStore.setState(start ?? defaultPrefs());
}
