// The manual's build-time checks: names that are not on the page, menu entries not written as the
// page writes them in the manual's language, switch positions a switch does not have (or writes
// otherwise), a knob label broken at its dash, a stray space in Japanese and a printed line that
// begins where Japanese may not all stop the build, and the real manuals pass.
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { buildManual, checkedManual, effectReference } from '../../../build-tools/manual';
import { checkHintModes, checkManual, forbiddenLineStarts, joinJapaneseLines, pageVocabulary, shownTexts, textOf } from '../../../build-tools/manualChecks';

const vocabulary = pageVocabulary();
const shown = { en: shownTexts('en'), ja: shownTexts('ja') };
const page = (body: string) => `<html><head><title>t</title></head><body>${body}</body></html>`;

describe('the manual names only what the page has', () => {
  it.each([
    ['a control the panel does not have', '<p>The pitch of LOW and HI is set by FINE.</p>', '"FINE"'],
    ['a switch position written the wrong way round', '<p>MIXER <span class="ctl">SYNC</span> <span class="ctl">1←2</span> makes VCO-2 the master.</p>', '"1←2"'],
    ['a control under the wrong module', '<p>Turn <span class="ctl">VCO-1 TUNE</span>.</p>', '"VCO-1 TUNE"'],
    ['an effect knob no effect has', '<p>The <span class="fx">Reverb Size</span> knob.</p>', '"Reverb Size"'],
    ['a knob name broken at its dash', '<p>Pre- Delay sets the gap.</p>', 'broken at its dash'],
  ])('%s is reported', (_, body, expected) => {
    expect(checkManual(page(body), 'en', vocabulary, shown.en).join('\n')).toContain(expected);
  });

  // Menus, buttons and dialogs by the texts the page shows in the manual's language.
  it.each([
    ['ja', 'a menu entry named in English', '<p><b>Save as…</b> で保存します。</p>', '"Save as" is how the page writes it in the other language; here it is "名前を付けて保存"'],
    ['ja', 'a menu path with an English entry', '<p><span class="ui">Import › From MKS-80…</span> を選びます。</p>', '"From MKS-80" is not shown by the page in Japanese'],
    ['en', 'an entry the menu does not have', '<p>Choose <span class="ui">Import › From Disk…</span>.</p>', '"From Disk" is not shown by the page in English'],
    ['en', 'a button written otherwise than on the page', '<p>The knob mode <span class="ui">Pick-up</span>.</p>', '"Pick-up" is not shown'],
    ['en', 'a Japanese entry in the English manual', '<p>Choose Import › 実機 MKS-80 から受信….</p>', 'is how the page writes it in the other language'],
  ] as const)('%s: %s is reported', (lang, _, body, expected) => {
    expect(checkManual(page(body), lang, vocabulary, shown[lang]).join('\n')).toContain(expected);
  });

  it.each([
    ['ja', '<p><span class="ui">Import › 実機 MKS-80 から受信…</span>、<span class="ui">File › Preferences</span>、<span class="ui">Jump</span>。</p>'],
    ['en', '<p><span class="ui">Dump › Send a .mid file to MKS-80…</span>, <span class="ui">File › Preferences</span>, <span class="ui">Restore only part of the MKS-80 memory?</span></p>'],
  ] as const)('menu and dialog names the %s page shows pass', (lang, body) => {
    expect(checkManual(page(body), lang, vocabulary, shown[lang])).toEqual([]);
  });

  it.each([
    '<p>Set <span class="ctl">MIXER SYNC</span> to <span class="ctl">2→1</span>; the LOW and HI ranges of VCO-2 are tuned by <span class="ctl">VCO-2 TUNE</span>.</p>',
    '<p>The <span class="fx">Reverb Decay</span> of <span class="fx">Plate</span>; EFFECT LOCK, SET DEFAULT, CC Learn.</p>',
  ])('names the page has pass: %s', (body) => {
    expect(checkManual(page(body), 'en', vocabulary, shown.en)).toEqual([]);
  });

  it('every switch position a hint lists is one its switch has, and every effect knob has a hint in both languages', () => {
    expect(checkHintModes()).toEqual([]);
  });

  it('the effect reference gives each knob its name whole, its range and what it does', () => {
    for (const lang of ['en', 'ja'] as const) {
      const rows = [...effectReference(lang).matchAll(/<tr><td>([^<]*)<\/td><td>([^<]*)<\/td><td>([^<]*)<\/td><\/tr>/g)];
      expect(rows.length).toBeGreaterThan(60);
      for (const [, knob, range, what] of rows) {
        expect(knob, lang).not.toMatch(/-\s|\n/);
        expect(range, `${knob} (${lang})`).not.toBe('');
        expect(what.length, `${knob} (${lang})`).toBeGreaterThan(15);
      }
      expect(effectReference(lang)).toContain('<td>Pre-Delay</td><td>0 … 200 ms</td>');
    }
  });
});

describe('Japanese text', () => {
  it('a line break between two Japanese characters is joined without a space, one before a Latin word is kept', () => {
    const joined = joinJapaneseLines('<p>クロス・モジュレーションと\n  ハード・シンクを<b>備え</b>\n<b>た</b> 2 つ\nVCO で\n組み合わされ</p>');
    expect(textOf(joined)).toBe('\u2029クロス・モジュレーションとハード・シンクを備えた 2 つ\nVCO で組み合わされ\u2029');
  });

  it('a space left between two Japanese characters or after Japanese punctuation is reported', () => {
    expect(checkManual(page('<p>アッパーと ロワー</p>'), 'ja', vocabulary, shown.ja)).toEqual(['a space between two Japanese characters: "アッパーと ロワー"']);
    expect(checkManual(page('<p>LFO-2、 Sync モード</p>'), 'ja', vocabulary, shown.ja)).toEqual(['a space after Japanese punctuation: "LFO-2、 Sync モード"']);
    expect(checkManual(page('<p>アッパーとロワーの 2 つ（VCO-1、VCO-2）。MIDI で</p>'), 'ja', vocabulary, shown.ja)).toEqual([]);
  });

  it('a source line break after Japanese punctuation is joined whatever follows', () => {
    expect(textOf(joinJapaneseLines('<p>LFO-2、\n  <b>Sync</b> モード。\nMIDI で</p>'))).toBe('\u2029LFO-2、Sync モード。MIDI で\u2029');
  });

  it.each([
    ['the long vowel mark', 'ポリフォニック・シンセサイザ\nーです。', ['フォニック・シンセサイザ/ーです。']],
    ['a small kana', 'らかなコンサート・ホ\nール。\n一方のパートや別のパ\nッチに写せます。', ['らかなコンサート・ホ/ール。', '一方のパートや別のパ/ッチに写せます。']],
    ['closing punctuation after indent', 'ボイス\n  、ノブ', ['ボイス/、ノブ']],
    ['lines that may start so', 'コンサート・\nホール\nLFO-2\n（VCO-1）\n\n', []],
  ])('a printed line beginning with %s', (_, printed, expected) => {
    expect(forbiddenLineStarts(printed)).toEqual(expected);
  });
});

it.each(['en', 'ja'] as const)('the %s manual as written passes every check', (lang) => {
  const source = readFileSync(join(__dirname, `../../../../manual/${lang}/manual.html`), 'utf8');
  expect(() => checkedManual(source, lang)).not.toThrow();
  // The build stops on a name the page does not have.
  expect(() => checkedManual(source.replace('</body>', '<p>VCO-2 LOW is set by FINE.</p></body>'), lang)).toThrow(/"FINE" is no name on the panel/);
  expect(buildManual(source, lang, undefined, 'file:///pictures/')).toContain('src="file:///pictures/library-');
});
