// Texts in the current language: the message table with its placeholders, and the hint records.
import { canonicalIndex } from '../params/paramIds';
import { usePrefsStore, type Lang } from '../stores/prefsStore';
import { KeyHints, ParamHints, type HintEntry, type HintRecord } from './hintTexts';
import { UiTexts, type UiTextKey } from './uiTexts';

export type TextVars = Readonly<Record<string, string | number | boolean>>;

/** Replaces each {word} that has a variable; placeholders without one stay as written. */
export function fillPlaceholders(text: string, vars?: TextVars): string {
  if (!vars) return text;
  return text.replace(/\{(\w+)\}/g, (whole, word: string) =>
    Object.prototype.hasOwnProperty.call(vars, word) ? String(vars[word]) : whole,
  );
}

export function textIn(lang: Lang, key: UiTextKey, vars?: TextVars): string {
  return fillPlaceholders(UiTexts[key][lang], vars);
}

/** The text in the language of this moment (dialogs opened from event handlers). */
export function t(key: UiTextKey, vars?: TextVars): string {
  return textIn(usePrefsStore.getState().lang, key, vars);
}

/** A `t` that redraws its component when the language changes. */
export function useT(): (key: UiTextKey, vars?: TextVars) => string {
  const lang = usePrefsStore((s) => s.lang);
  return (key, vars) => textIn(lang, key, vars);
}

function entryFor(key: number | string): HintEntry | undefined {
  if (typeof key === 'number') return ParamHints[canonicalIndex(key)];
  return Object.prototype.hasOwnProperty.call(KeyHints, key) ? KeyHints[key] : undefined;
}

export function hasHint(key: number | string | undefined): boolean {
  return key !== undefined && entryFor(key) !== undefined;
}

/** The hint of a parameter (any part) or text key: Japanese when chosen and written, else English. */
export function hintFor(key: number | string, lang: Lang): HintRecord | undefined {
  const entry = entryFor(key);
  if (!entry) return undefined;
  return lang === 'ja' && entry.ja ? entry.ja : entry.en;
}
