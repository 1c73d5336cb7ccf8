// Builds the user manual's HTML for one language: the hand-written chapters (manual/<lang>/manual.html)
// with the control and effect references drawn from the page's own panel tables, effect table and
// hint texts, so the manual and the panel's hints never disagree; the names it uses are checked against
// the page (manualChecks.ts) and the build stops on any that is not there. Run by the build (manual/CMakeLists.txt)
// through vite-node:  MV7_MANUAL_LANG=en MV7_MANUAL_SOURCE=… MV7_MANUAL_OUT=… vite-node build-tools/manual.ts
import { readdirSync, readFileSync, writeFileSync } from 'node:fs';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { masterModules, patchModules, toneRows, type ControlSpec, type ModuleSpec } from '../src/view/synth/panelTables';
import { KeyHints, ParamHints, type HintEntry, type HintRecord } from '../src/texts/hintTexts';
import { EffectTypeTable, type EffectKnob } from '../src/effects/effectTypes';
import { P } from '../src/params/paramIds';
import { checkHintModes, checkManual, joinJapaneseLines } from './manualChecks';

type Lang = 'en' | 'ja';

const kMarkers = {
  controls: '<!-- generated: control reference -->',
  effects: '<!-- generated: effect reference -->',
} as const;

const kFactoryRoot = join(dirname(fileURLToPath(import.meta.url)), '../../presets/factory');

/** The factory library's folders with their patch counts; an artist's folder starts with "- ". */
export function factoryFolders(root = kFactoryRoot): Array<{ name: string; patches: number; artist: boolean }> {
  return readdirSync(root, { withFileTypes: true })
    .filter((e) => e.isDirectory())
    .map((e) => ({
      name: e.name.replace(/^- /, ''),
      patches: readdirSync(join(root, e.name), { recursive: true, encoding: 'utf8' }).filter((p) => p.endsWith('.mvp')).length,
      artist: e.name.startsWith('- '),
    }))
    .filter((f) => f.patches > 0)
    .sort((a, b) => a.name.localeCompare(b.name, 'en'));
}

/** The factory library as the text names it: its size, its folders by kind and the artists' folders. */
function factoryText(source: string, lang: Lang, root?: string): string {
  const folders = factoryFolders(root);
  const list = (artist: boolean) =>
    folders
      .filter((f) => f.artist === artist)
      .map((f) => escapeHtml(f.name) + (artist ? (lang === 'ja' ? `（${f.patches}）` : ` (${f.patches})`) : ''))
      .join(lang === 'ja' ? '、' : ', ');
  return source
    .replace('<!-- generated: factory count -->', String(folders.reduce((n, f) => n + f.patches, 0)))
    .replace('<!-- generated: factory folders -->', list(false))
    .replace('<!-- generated: artist folders -->', list(true));
}

export function escapeHtml(text: string): string {
  return text.replace(/[&<>"']/g, (c) => ({ '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;', "'": '&#39;' })[c]!);
}

function pick(entry: HintEntry | undefined, lang: Lang): HintRecord | undefined {
  if (!entry) return undefined;
  return lang === 'ja' && entry.ja ? entry.ja : entry.en;
}

/** The parameters a panel control edits, in the order a reader meets them. */
function controlParams(control: ControlSpec): Array<{ param: number; label: string }> {
  switch (control.kind) {
    case 'slider':
    case 'knob':
    case 'selector':
      return [{ param: control.param, label: control.label }];
    case 'syncRate':
      return [
        { param: control.rate, label: control.label },
        { param: control.sync, label: 'SYNC' },
        { param: control.division, label: 'SYNC' },
      ];
    case 'envelope': {
      const base = control.env === 1 ? P.Env1Attack : P.Env2Attack;
      const dynamics = control.env === 1 ? P.Env1DynamicsOn : P.Env2DynamicsOn;
      return [
        { param: base, label: 'A' },
        { param: base + 1, label: 'D' },
        { param: base + 2, label: 'S' },
        { param: base + 3, label: 'R' },
        { param: base + 4, label: 'KEY FOLLOW' },
        { param: dynamics, label: 'DYNAMICS' },
      ];
    }
    case 'syncStrip':
      return [{ param: P.VCOSync, label: 'SYNC' }];
  }
}

function hintHtml(record: HintRecord): string {
  const paragraphs = record.description.map((p) => `<p>${escapeHtml(p)}</p>`).join('');
  const modes = record.modes?.length
    ? `<dl class="modes">${record.modes.map((m) => `<dt>${escapeHtml(m.label)}</dt><dd>${escapeHtml(m.desc)}</dd>`).join('')}</dl>`
    : '';
  return paragraphs + modes;
}

function moduleHtml(module: ModuleSpec, lang: Lang): string {
  const seen = new Set<number>();
  const rows: string[] = [];
  for (const control of module.controls) {
    for (const { param, label } of controlParams(control)) {
      if (seen.has(param)) continue;
      seen.add(param);
      const record = pick(ParamHints[param], lang);
      if (!record) continue;
      rows.push(
        `<div class="control"><h4><span class="label">${escapeHtml(label.replace(/\n/g, ' '))}</span> ${escapeHtml(record.fullName)}</h4>${hintHtml(record)}</div>`,
      );
    }
  }
  return `<section class="module"><h3>${escapeHtml(module.title)}</h3>${rows.join('')}</section>`;
}

export function controlReference(lang: Lang): string {
  const tone = toneRows.flatMap((row) => row.cells.flatMap((cell) => cell.modules));
  const heading = lang === 'ja' ? ['トーン・パネル', 'パッチとマスター'] : ['The tone panel', 'Patch and master'];
  return [
    `<h3 class="group">${heading[0]}</h3>`,
    ...tone.map((m) => moduleHtml(m, lang)),
    `<h3 class="group">${heading[1]}</h3>`,
    ...[...patchModules, ...masterModules].map((m) => moduleHtml(m, lang)),
  ].join('\n');
}

/** A knob's label on one line: "Pre-\nDelay" is Pre-Delay, "Low\nGain" Low Gain. */
export function knobName(label: string): string {
  return label.replace(/-\n/g, '-').replace(/\n/g, ' ');
}

function knobRange(knob: EffectKnob): string {
  if (knob.enumOptions) return knob.enumOptions.join(' / ');
  if (knob.min === undefined || knob.max === undefined) return '';
  return `${knob.min} … ${knob.max}${knob.unit ? ` ${knob.unit}` : ''}`;
}

export function effectReference(lang: Lang): string {
  const head = lang === 'ja' ? ['つまみ', '範囲', '説明'] : ['Knob', 'Range', 'What it does'];
  return EffectTypeTable.filter((type) => type.id !== 0)
    .map((type) => {
      const rows = type.knobs
        .map((knob) => {
          const record = pick(KeyHints[knob.hintKey], lang);
          // Japanese sentences end in their own space-carrying full stop: nothing goes between them.
          const gap = lang === 'ja' ? '' : ' ';
          const text = record ? [...record.description, ...(record.modes ?? []).map((m) => `${m.label}: ${m.desc}`)].join(gap) : '';
          return `<tr><td>${escapeHtml(knobName(knob.label))}</td><td>${escapeHtml(knobRange(knob))}</td><td>${escapeHtml(text)}</td></tr>`;
        })
        .join('');
      return `<section class="effect"><h3>${escapeHtml(type.name)}</h3><table><thead><tr><th>${head[0]}</th><th>${head[1]}</th><th>${head[2]}</th></tr></thead><tbody>${rows}</tbody></table></section>`;
    })
    .join('\n');
}

/**
 * The whole manual: the chapters with both references in place of their markers, Japanese lines
 * joined without a space. `baseHref` (the source's folder) lets the built file, written elsewhere,
 * find the style sheet; `imagesHref` is the folder of the pictures the build took.
 */
export function buildManual(source: string, lang: Lang, baseHref?: string, imagesHref?: string): string {
  for (const marker of Object.values(kMarkers)) {
    if (!source.includes(marker)) throw new Error(`the manual's source has no "${marker}"`);
  }
  let html = factoryText(source, lang).replace(kMarkers.controls, controlReference(lang)).replace(kMarkers.effects, effectReference(lang));
  if (lang === 'ja') html = joinJapaneseLines(html);
  if (baseHref) html = html.replace('<head>', `<head>\n<base href="${escapeHtml(baseHref)}">`);
  if (imagesHref) html = html.replace(/src="images\//g, `src="${escapeHtml(imagesHref)}`);
  return html;
}

/** The built manual, or an error listing every name or text that does not match the page. */
export function checkedManual(source: string, lang: Lang, baseHref?: string, imagesHref?: string): string {
  const html = buildManual(source, lang, baseHref, imagesHref);
  const problems = [...checkHintModes(), ...checkManual(html, lang)];
  if (problems.length > 0) throw new Error(`the ${lang} manual does not match the page:\n  ${problems.join('\n  ')}`);
  return html;
}

function main(): void {
  const lang = process.env.MV7_MANUAL_LANG;
  const source = process.env.MV7_MANUAL_SOURCE;
  const out = process.env.MV7_MANUAL_OUT;
  if ((lang !== 'en' && lang !== 'ja') || !source || !out) {
    throw new Error('MV7_MANUAL_LANG (en or ja), MV7_MANUAL_SOURCE and MV7_MANUAL_OUT name the manual to build');
  }
  const images = process.env.MV7_MANUAL_IMAGES;
  const imagesHref = images ? pathToFileURL(resolve(images)).href + '/' : undefined;
  writeFileSync(out, checkedManual(readFileSync(source, 'utf8'), lang, pathToFileURL(dirname(resolve(source))).href + '/', imagesHref));
}

if (process.env.MV7_MANUAL_OUT) main();
