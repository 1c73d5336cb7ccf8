import { describe, expect, it } from 'vitest';
import { P } from '../../../src/params/paramIds';
import { UiTexts, type UiTextKey } from '../../../src/texts/uiTexts';
import { KeyHints, ParamHints } from '../../../src/texts/hintTexts';
import { fillPlaceholders, hasHint, hintFor, t, textIn } from '../../../src/texts/i18n';
import { usePrefsStore } from '../../../src/stores/prefsStore';

const placeholders = (s: string) => [...s.matchAll(/\{(\w+)\}/g)].map((m) => m[1]).sort();
const hasJapanese = (s: string) => /[\u3040-\u30ff\u4e00-\u9fff]/.test(s);

describe('message table', () => {
  it('has exactly 127 keys, each in both languages with the same placeholders', () => {
    const keys = Object.keys(UiTexts) as UiTextKey[];
    expect(keys).toHaveLength(127);
    // The host's own reason is English: a Japanese text leaves it out and points to the log.
    const englishReason: UiTextKey[] = ['midiLearnSetDefaultFailed'];
    for (const k of keys) {
      expect(UiTexts[k].en.length, k).toBeGreaterThan(0);
      expect(UiTexts[k].ja.length, k).toBeGreaterThan(0);
      const en = placeholders(UiTexts[k].en).filter((p) => !(englishReason.includes(k) && p === 'message'));
      expect(placeholders(UiTexts[k].ja), k).toEqual(en);
    }
  });

  it('fills the placeholders it has variables for and keeps the others', () => {
    expect(textIn('en', 'sysexImportCompleteContent', { p: 3 })).toBe('Wrote 3 patches.\nFolder: {patchDir}');
    expect(textIn('ja', 'sysexImportCompleteContent', { p: 3, patchDir: '/x' })).toBe('パッチを 3 件書き出しました。\nフォルダ: /x');
    expect(fillPlaceholders('{a}{b}{a}', { a: 1 })).toBe('1{b}1');
    expect(textIn('en', 'dialogOk')).toBe('OK');
  });

  it('speaks the language chosen at the moment of the call', () => {
    usePrefsStore.setState({ lang: 'ja' });
    expect(t('dialogCancel')).toBe('キャンセル');
    usePrefsStore.setState({ lang: 'en' });
    expect(t('dialogCancel')).toBe('Cancel');
  });
});

describe('hints', () => {
  it('has 70 parameter and 79 key entries (every effect knob has one), every one written in both languages', () => {
    expect(Object.keys(ParamHints)).toHaveLength(70);
    expect(Object.keys(KeyHints)).toHaveLength(79);
    for (const [key, entry] of [...Object.entries(ParamHints), ...Object.entries(KeyHints)]) {
      expect(entry.ja, key).toBeDefined();
      for (const rec of [entry.en, entry.ja!]) {
        expect(rec.fullName.length, key).toBeGreaterThan(0);
        expect(rec.description.length, key).toBeGreaterThan(0);
        for (const p of rec.description) expect(p.length, key).toBeGreaterThan(10);
      }
      expect(hasJapanese(entry.ja!.description.join('')), key).toBe(true);
      expect(entry.ja!.modes?.length ?? 0, key).toBe(entry.en.modes?.length ?? 0);
    }
  });

  it('keeps the given texts', () => {
    const vcoSync = hintFor(P.VCOSync, 'en')!;
    expect(vcoSync.fullName).toBe('VCO Sync (hard-sync direction)');
    expect(vcoSync.modes?.map((m) => m.label)).toEqual(['1→2', 'Off', '2→1']);
    expect(hintFor(P.EffectChainLock, 'en')!.description[0]).toContain('Patch Volume is not locked.');
    expect(hintFor('patch', 'en')!.description).toHaveLength(2);
  });

  it('says that each part plays up to the POLYPHONY setting in every key mode', () => {
    const keyMode = hintFor(P.KeyMode, 'en')!;
    expect(keyMode.fullName).toBe('Key Mode (Patch layering)');
    expect(keyMode.modes?.map((m) => m.label)).toEqual(['Whole', 'Dual', 'Split-1', 'Split-2']);
    const all = [...keyMode.description, ...keyMode.modes!.map((m) => m.desc)].join(' ');
    expect(all).toContain('POLYPHONY');
    expect(all).not.toMatch(/\b[48][- ]voice|\b4 voices/);
  });

  it('finds a lower-part parameter through its upper twin and leaves others plain', () => {
    expect(hintFor(P.VCFCutoff + 49, 'ja')).toBe(ParamHints[P.VCFCutoff].ja);
    expect(hintFor(P.LowerBendRange, 'en')).toBe(ParamHints[P.BendRange].en);
    expect(hasHint('fx.delay.feedback')).toBe(true);
    expect(hasHint('fx.delay.nothing')).toBe(false);
    expect(hasHint('toString')).toBe(false);
    expect(hasHint(P.RevSelect)).toBe(false);
    expect(hasHint(130)).toBe(false);
  });
});
