// The manual's build-time checks: names that are not on the page, switch positions a switch does
// not have, a knob label broken at its dash and a stray space in Japanese all stop the build, and
// the real manuals pass.
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { buildManual, checkedManual, effectReference } from '../../../build-tools/manual';
import { checkHintModes, checkManual, joinJapaneseLines, pageVocabulary, textOf } from '../../../build-tools/manualChecks';

const vocabulary = pageVocabulary();
const page = (body: string) => `<html><head><title>t</title></head><body>${body}</body></html>`;

describe('the manual names only what the page has', () => {
  it.each([
    ['a control the panel does not have', '<p>The pitch of LOW and HI is set by FINE.</p>', '"FINE"'],
    ['a switch position written the wrong way round', '<p>MIXER <span class="ctl">SYNC</span> <span class="ctl">1←2</span> makes VCO-2 the master.</p>', '"1←2"'],
    ['a control under the wrong module', '<p>Turn <span class="ctl">VCO-1 TUNE</span>.</p>', '"VCO-1 TUNE"'],
    ['an effect knob no effect has', '<p>The <span class="fx">Reverb Size</span> knob.</p>', '"Reverb Size"'],
    ['a knob name broken at its dash', '<p>Pre- Delay sets the gap.</p>', 'broken at its dash'],
  ])('%s is reported', (_, body, expected) => {
    expect(checkManual(page(body), 'en', vocabulary).join('\n')).toContain(expected);
  });

  it.each([
    '<p>Set <span class="ctl">MIXER SYNC</span> to <span class="ctl">2→1</span>; the LOW and HI ranges of VCO-2 are tuned by <span class="ctl">VCO-2 TUNE</span>.</p>',
    '<p>The <span class="fx">Reverb Decay</span> of <span class="fx">Plate</span>; EFFECT LOCK, SET DEFAULT, CC Learn.</p>',
  ])('names the page has pass: %s', (body) => {
    expect(checkManual(page(body), 'en', vocabulary)).toEqual([]);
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

  it('a space left between two Japanese characters is reported', () => {
    expect(checkManual(page('<p>アッパーと ロワー</p>'), 'ja', vocabulary)).toEqual(['a space between two Japanese characters: "アッパーと ロワー"']);
    expect(checkManual(page('<p>アッパーとロワーの 2 つ</p>'), 'ja', vocabulary)).toEqual([]);
  });
});

it.each(['en', 'ja'] as const)('the %s manual as written passes every check', (lang) => {
  const source = readFileSync(join(__dirname, `../../../../manual/${lang}/manual.html`), 'utf8');
  expect(() => checkedManual(source, lang)).not.toThrow();
  // The build stops on a name the page does not have.
  expect(() => checkedManual(source.replace('</body>', '<p>VCO-2 LOW is set by FINE.</p></body>'), lang)).toThrow(/"FINE" is no name on the panel/);
  expect(buildManual(source, lang, undefined, 'file:///pictures/')).toContain('src="file:///pictures/library-');
});
