// What the user manual may say about the panel, checked when it is built (build-tools/manual.ts):
// every control and effect name it uses exists on the page, every menu entry, button and dialog it
// names (<span class="ui">, a path written "Import › From file…") is a text the page or the program's
// window shows in the manual's language, and no page text appears in the other language; every
// switch position a hint lists is written as the switch writes it; Japanese text has no space
// between two Japanese characters nor after Japanese punctuation (a line break in the source is no
// word gap in Japanese), and no printed line begins with a character Japanese line breaking keeps
// off a line's start (pdfLineStarts, run on the printed PDF).
// Tests: test/unit/view/manualChecks.test.ts.
import { readdirSync, readFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { masterModules, patchModules, toneRows, type ModuleSpec } from '../src/view/synth/panelTables';
import { ParamDisplayMetaTable } from '../src/params/displayMeta';
import { KeyHints, ParamHints } from '../src/texts/hintTexts';
import { EffectTypeTable } from '../src/effects/effectTypes';
import { UiTexts } from '../src/texts/uiTexts';

/** A Japanese character: kana, kanji, the long vowel mark and the full-width punctuation. */
const kJa = '[\\p{sc=Han}\\p{sc=Hiragana}\\p{sc=Katakana}\\u3000-\\u303f\\uff01-\\uff60\\u30fb\\u30fc]';
const kTags = '(?:<[^>]+>)*';

/** Japanese punctuation that carries its own space: no space follows it, whatever comes next. */
const kJaPunct = '[、。，．：；！？）」』】〕]';

/**
 * Joins source lines inside Japanese text: the break between two Japanese characters goes, and so
 * does a break after Japanese punctuation.
 */
export function joinJapaneseLines(html: string): string {
  return html
    .replace(new RegExp(`(${kJa})(${kTags})[ \\t]*\\n\\s*(${kTags})(?=${kJa})`, 'gu'), '$1$2$3')
    .replace(new RegExp(`(${kJaPunct})(${kTags})[ \\t]*\\n\\s*(${kTags})(?=\\S)`, 'gu'), '$1$2$3');
}

const kInline = /^<\/?(b|i|em|strong|span|code|a|kbd|br)\b/;

/** The text a reader sees: no tags (a block ends its paragraph), no comments, entities decoded. */
export function textOf(html: string): string {
  return html
    .replace(/<!--[\s\S]*?-->/g, ' ')
    .replace(/<(style|script|head)[\s\S]*?<\/\1>/g, ' ')
    .replace(/<[^>]+>/g, (tag) => (kInline.test(tag) ? '' : '\u2029'))
    .replace(/&(amp|lt|gt|quot|#39);/g, (_, e: string) => ({ amp: '&', lt: '<', gt: '>', quot: '"', '#39': "'" })[e]!);
}

/** Each place where white space stands between two Japanese characters, with its neighbours. */
export function spacesBetweenJapanese(text: string): string[] {
  const re = new RegExp(`[^\u2029]{0,8}${kJa}[ \\t\\n\\u00a0]+${kJa}[^\u2029]{0,8}`, 'gu');
  return [...text.matchAll(re)].map((m) => m[0].replace(/\s+/g, ' '));
}

/** Each place where white space follows Japanese punctuation, with its neighbours. */
export function spacesAfterJapanesePunctuation(text: string): string[] {
  const re = new RegExp(`[^\u2029]{0,8}${kJaPunct}[ \\t\\n\\u00a0\\u3000]+[^\\s\u2029][^\u2029]{0,8}`, 'gu');
  return [...text.matchAll(re)].map((m) => m[0].replace(/\s+/g, ' '));
}

/**
 * Characters Japanese line breaking keeps off the start of a line: the long vowel mark, the small
 * kana, the iteration marks and the closing and middle punctuation.
 */
export const kNoLineStart = 'ーぁぃぅぇぉっゃゅょゎゕゖァィゥェォッャュョヮヵヶㇰㇱㇲㇳㇴㇵㇶㇷㇸㇹㇺㇻㇼㇽㇾㇿゝゞヽヾ々〻、。，．・：；！？）」』】〕〉》ﾞﾟ゛゜';

/** Each line of a printed text (pdftotext's) that begins with a character kNoLineStart holds. */
export function forbiddenLineStarts(printed: string): string[] {
  const lines = printed.split(/\n/);
  const out: string[] = [];
  lines.forEach((line, i) => {
    const first = line.trimStart()[0];
    if (first !== undefined && kNoLineStart.includes(first)) out.push(`${(lines[i - 1] ?? '').trim().slice(-12)}/${line.trim().slice(0, 12)}`);
  });
  return out;
}

const norm = (s: string) => s.replace(/\n/g, ' ').replace(/[\s-]+/g, ' ').trim().toUpperCase();

function* modules(): Generator<ModuleSpec> {
  for (const row of toneRows) for (const cell of row.cells) yield* cell.modules;
  yield* patchModules;
  yield* masterModules;
}

/** The names the panel shows: its modules, their controls and the controls' positions. */
export interface Vocabulary {
  /** Every panel name, normalised (upper case, one space for a dash or a break). */
  panel: Set<string>;
  /** The names under each module title. */
  byModule: Map<string, Set<string>>;
  /** Effect names, knob labels and their options, with "Effect Knob" pairs. */
  effects: Set<string>;
  /** Every word of a panel or effect name. */
  words: Set<string>;
}

/** Captions the views draw beside the tables (buttons, toolbars, columns), from the page's sources. */
function viewCaptions(srcDir: string): string[] {
  const out: string[] = [];
  const walk = (dir: string) => {
    for (const e of readdirSync(dir, { withFileTypes: true })) {
      const path = join(dir, e.name);
      if (e.isDirectory()) {
        if (e.name !== 'gallery') walk(path);
      } else if (e.name.endsWith('.tsx')) {
        const text = readFileSync(path, 'utf8');
        for (const m of text.matchAll(/\b(?:label|text|title)=["']([^"'{}]+)["']/g)) out.push(m[1]);
        for (const m of text.matchAll(/\blabel: '([^']+)'/g)) out.push(m[1]);
        for (const m of text.matchAll(/[>}]\s*([A-Z][A-Z0-9 &-]{1,24}[A-Z0-9])\s*</g)) out.push(m[1]);
        for (const m of text.matchAll(/'([A-Z][A-Z0-9 &-]{0,24}[A-Z0-9])'/g)) out.push(m[1]);
      }
    }
  };
  walk(srcDir);
  return out;
}

export function pageVocabulary(srcDir = join(dirname(fileURLToPath(import.meta.url)), '../src')): Vocabulary {
  const panel = new Set<string>();
  const byModule = new Map<string, Set<string>>();
  const effects = new Set<string>();
  for (const m of modules()) {
    const names = new Set<string>();
    const params: number[] = [];
    for (const c of m.controls) {
      switch (c.kind) {
        case 'envelope':
          ['A', 'D', 'S', 'R', 'KEY FOLLOW', 'DYNAMICS'].forEach((n) => names.add(n));
          break;
        case 'syncStrip':
          names.add('SYNC');
          break;
        case 'syncRate':
          names.add(norm(c.label)).add('SYNC');
          params.push(c.rate, c.sync, c.division);
          break;
        default:
          names.add(norm(c.label));
          params.push(c.param);
      }
    }
    for (const p of params) for (const o of ParamDisplayMetaTable[p]?.enumLabels ?? []) names.add(norm(o));
    byModule.set(norm(m.title), names);
    panel.add(norm(m.title));
    names.forEach((n) => panel.add(n));
  }
  for (const meta of Object.values(ParamDisplayMetaTable)) for (const o of meta.enumLabels ?? []) panel.add(norm(o));
  for (const c of viewCaptions(srcDir)) panel.add(norm(c));
  // The language buttons, drawn from the languages' codes.
  panel.add('EN').add('JA');
  for (const t of EffectTypeTable) {
    effects.add(norm(t.name));
    for (const k of t.knobs) {
      effects.add(norm(k.label)).add(norm(`${t.name} ${k.label}`));
      for (const o of k.enumOptions ?? []) effects.add(norm(o));
    }
  }
  const words = new Set<string>();
  for (const n of [...panel, ...effects]) for (const w of n.split(' ')) words.add(w);
  return { panel, byModule, effects, words };
}

/**
 * Upper-case words that are no control: the standards, systems and units the manual names, and
 * the MKS-80's own buttons and settings. A panel name must never be added here.
 */
const kNotControls = new Set(
  ['MIDI', 'CC', 'JACK', 'ALSA', 'USB', 'VST', 'VST3', 'PDF', 'BPM', 'CPU', 'OK', 'MKS', 'APR', 'BBD', 'EXECUTE', 'III', 'II', 'I',
    'GPL', 'UI', 'IN', 'OUT', 'EG', 'X11', 'SE', 'HTML', 'LFO', 'VCO', 'VCF', 'VCA', 'HPF', 'ENV', 'EQ', 'BS', 'PAD', 'BAS', 'ORG', 'YYYYMMDD', 'HHMMSS', 'MS', 'HZ', 'DB', 'FX', 'ASCII', 'Q', 'KB', 'MB', 'GB'],
);

function upperWords(text: string): string[] {
  return [...text.matchAll(/(?<![\w-])[A-Z][A-Z0-9]*(?:-[A-Z0-9]+)*(?![\w-])/g)].map((m) => m[0]).filter((w) => w.length >= 2);
}

function panelNameKnown(v: Vocabulary, phrase: string): boolean {
  const n = norm(phrase);
  if (v.panel.has(n)) return true;
  // "MIXER SYNC", "VCO-2 TUNE": a module's title, then one of its own names.
  for (const [title, names] of v.byModule) {
    if (n.startsWith(`${title} `) && names.has(n.slice(title.length + 1))) return true;
  }
  return false;
}

/** A shown text as the manual may write it: one space for any run of space, no closing ellipsis. */
const shownForm = (s: string) => s.replace(/\s+/g, ' ').replace(/\s*(…|\.\.\.)$/, '').trim();

/** The window's own texts (its menu and the Preferences dialog, in English only), mnemonics dropped. */
function windowTexts(gtkDir: string): string[] {
  const out: string[] = [];
  for (const file of ['GtkAppWindow.cpp', 'GtkDialogs.cpp']) {
    const text = readFileSync(join(gtkDir, file), 'utf8');
    for (const m of text.matchAll(/"((?:_?[A-Z][a-z]*)(?: [A-Za-z0-9()]+)*(?:\.\.\.)?)"/g)) out.push(m[1].replace(/_/g, ''));
  }
  return out;
}

/**
 * What a reader of the manual in `lang` can find on the screen: the page's message table in that
 * language, the captions the page draws the same in both (its menus' titles, its buttons) and the
 * program window's own texts.
 */
export function shownTexts(
  lang: 'en' | 'ja',
  srcDir = join(dirname(fileURLToPath(import.meta.url)), '../src'),
  gtkDir = join(dirname(fileURLToPath(import.meta.url)), '../../platform/gtk'),
): Set<string> {
  const out = new Set<string>();
  for (const text of Object.values(UiTexts)) out.add(shownForm(text[lang]));
  for (const c of viewCaptions(srcDir)) out.add(shownForm(c));
  for (const c of windowTexts(gtkDir)) out.add(shownForm(c));
  return out;
}

/**
 * Names of menus, entries, buttons and dialogs: each <span class="ui"> (a path's steps split at
 * "›") must be shown in the manual's language, and no text of the page's message table may appear
 * in its other language (a Japanese reader looks for 名前を付けて保存…, not "Save as…").
 */
export function checkUiNames(html: string, lang: 'en' | 'ja', shown: Set<string> = shownTexts(lang)): string[] {
  const problems: string[] = [];
  for (const m of html.matchAll(/<span class="ui">([\s\S]*?)<\/span>/g)) {
    for (const step of textOf(m[1]).split('›')) {
      if (!shown.has(shownForm(step))) problems.push(`"${shownForm(step)}" is not shown by the page in ${lang === 'ja' ? 'Japanese' : 'English'}`);
    }
  }
  const other = lang === 'ja' ? 'en' : 'ja';
  const body = textOf(html.replace(/<code>[\s\S]*?<\/code>/g, ' ').replace(/<title>[\s\S]*?<\/title>/g, ' ')).replace(/\s+/g, ' ');
  for (const text of Object.values(UiTexts)) {
    const foreign = shownForm(text[other]);
    if (foreign === shownForm(text[lang]) || foreign.length < 4 || foreign.includes('{')) continue;
    const at = new RegExp(`(?<![\\p{L}\\p{N}])${foreign.replace(/[.*+?^${}()|[\]\\]/g, '\\$&')}(?![\\p{L}\\p{N}])`, 'u');
    if (at.test(body)) problems.push(`"${foreign}" is how the page writes it in the other language; here it is "${shownForm(text[lang])}"`);
  }
  return problems;
}

/** Every problem in one built manual (empty when it tells the page as it is). */
export function checkManual(html: string, lang: 'en' | 'ja', v: Vocabulary = pageVocabulary(), shown: Set<string> = shownTexts(lang)): string[] {
  const problems: string[] = checkUiNames(html, lang, shown);
  for (const m of html.matchAll(/<span class="ctl">([\s\S]*?)<\/span>/g)) {
    const name = textOf(m[1]);
    if (!panelNameKnown(v, name)) problems.push(`"${name}" is no control of the panel`);
  }
  for (const m of html.matchAll(/<span class="fx">([\s\S]*?)<\/span>/g)) {
    const name = textOf(m[1]);
    if (!v.effects.has(norm(name))) problems.push(`"${name}" is no effect or effect knob`);
  }
  const text = textOf(html.replace(/<title>[\s\S]*?<\/title>/g, ' '));
  const body = textOf(html.replace(/<code>[\s\S]*?<\/code>/g, ' ').replace(/<title>[\s\S]*?<\/title>/g, ' '));
  for (const w of new Set(upperWords(body))) {
    const n = norm(w);
    if (!v.words.has(n) && !v.panel.has(n) && !v.effects.has(n) && !kNotControls.has(w) && !kNotControls.has(w.split('-')[0])) {
      problems.push(`"${w}" is no name on the panel`);
    }
  }
  if (/\b[A-Za-z]+- [A-Z][a-z]/.test(body)) problems.push(`a name is broken at its dash: "${body.match(/\b[A-Za-z]+- [A-Z][a-z]+/)![0]}"`);
  if (lang === 'ja') {
    for (const s of spacesBetweenJapanese(text)) problems.push(`a space between two Japanese characters: "${s}"`);
    for (const s of spacesAfterJapanesePunctuation(text)) problems.push(`a space after Japanese punctuation: "${s}"`);
  }
  return problems;
}

/** The hints' switch positions against the positions each switch really has. */
export function checkHintModes(): string[] {
  const problems: string[] = [];
  const check = (where: string, labels: readonly string[] | undefined, modes: Array<{ label: string }> | undefined) => {
    if (!modes || !labels) return;
    // Written exactly as the switch writes it ("Split-1", not "SPLIT 1"); a label's line break is a space.
    const written = (s: string) => s.replace(/\s+/g, ' ').trim();
    const have = new Set(labels.map(written));
    for (const m of modes) if (!have.has(written(m.label))) problems.push(`${where}: position "${m.label}" is not written ${labels.map(written).join(', ')}`);
  };
  for (const [param, entry] of Object.entries(ParamHints)) {
    const labels = ParamDisplayMetaTable[Number(param)]?.enumLabels;
    check(`${entry.en.fullName}`, labels, entry.en.modes);
    check(`${entry.en.fullName} (ja)`, labels, entry.ja?.modes);
  }
  for (const t of EffectTypeTable) {
    for (const k of t.knobs) {
      const entry = KeyHints[k.hintKey];
      if (!entry) {
        problems.push(`${t.name} ${k.label.replace(/\n/g, ' ')}: no hint`);
        continue;
      }
      if (!entry.ja) problems.push(`${t.name} ${k.label.replace(/\n/g, ' ')}: no Japanese hint`);
      check(`${t.name} ${k.label}`, k.enumOptions, entry.en.modes);
      check(`${t.name} ${k.label} (ja)`, k.enumOptions, entry.ja?.modes);
    }
  }
  return problems;
}
