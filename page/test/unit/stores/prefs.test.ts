import { beforeEach, describe, expect, it, vi } from 'vitest';
import fc from 'fast-check';
import { MsgTag } from '../../../src/bridge/tags';
import {
  defaultLang, initPrefs, kDevPrefsKey, prefsJson, readDevPrefs, usePrefsStore,
} from '../../../src/stores/prefsStore';
import { fuzzParams } from '../fuzz';
import { setUpPage, type Harness } from './harness';

let page: Harness;
const prefs = () => usePrefsStore.getState();
const sent = () => page.texts(MsgTag.UIPrefs);

beforeEach(() => {
  page = setUpPage();
  usePrefsStore.setState({ lang: 'en' });
});

describe('preferences with a host', () => {
  it('sends the whole record, compact and in key order, on each change and not when unchanged', () => {
    prefs().setKnobMode('pickup');
    prefs().setKnobMode('pickup');
    prefs().setLang('fr');
    expect(sent()).toEqual([
      '{"lang":"en","flowOverlayEnabled":true,"tutorialProgress":{"completedLessons":[],"dismissedHints":[]},' +
        '"toneTabOrder":["upper","lower"],"knobMode":"pickup","valueEntryMode":"raw"}',
    ]);
  });

  it('takes only the valid host fields and sends nothing back', () => {
    prefs().hydrateFromHost('{"lang":"fr","knobMode":"pickup"}');
    expect(prefs()).toMatchObject({ lang: 'en', knobMode: 'pickup' });
    prefs().hydrateFromHost('{"toneTabOrder":["lower","lower"],"flowOverlayEnabled":"no","valueEntryMode":"panel"}');
    expect(prefs()).toMatchObject({ toneTabOrder: ['upper', 'lower'], flowOverlayEnabled: true, valueEntryMode: 'panel' });
    prefs().hydrateFromHost('{"tutorialProgress":{"completedLessons":["a",3],"dismissedHints":"x","currentScene":7}}');
    expect(prefs().tutorialProgress).toEqual({ completedLessons: ['a'], dismissedHints: [] });
    expect(sent()).toEqual([]);
  });

  it('logs a text that does not parse and changes nothing', () => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    const before = prefsJson(prefs());
    prefs().hydrateFromHost('{"lang":"ja"');
    expect(error).toHaveBeenCalledWith('[uiPrefsStore] failed to parse host prefs JSON');
    expect(prefsJson(prefs())).toBe(before);
    error.mockRestore();
  });

  it('merges partial tutorial progress and resets it with null', () => {
    prefs().setTutorialProgress({ currentLesson: 'osc', completedLessons: ['intro'] });
    prefs().setTutorialProgress({ currentLesson: undefined });
    expect(prefs().tutorialProgress).toEqual({ completedLessons: ['intro'], dismissedHints: [] });
    prefs().setTutorialProgress(null);
    prefs().setTutorialProgress(null);
    expect(sent()).toHaveLength(3);
  });

  it('never throws on host text and keeps every field valid (seeded)', () => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    fc.assert(
      fc.property(fc.oneof(fc.string(), fc.json(), fc.jsonValue().map((v) => JSON.stringify(v))), (text) => {
        prefs().hydrateFromHost(text);
        const p = prefs();
        expect(['en', 'ja']).toContain(p.lang);
        expect(['jump', 'pickup', 'scaling']).toContain(p.knobMode);
        expect(['panel', 'raw']).toContain(p.valueEntryMode);
        expect(typeof p.flowOverlayEnabled).toBe('boolean');
        expect(Array.isArray(p.tutorialProgress.completedLessons)).toBe(true);
      }),
      fuzzParams('hydrateFromHost'),
    );
    expect(sent()).toEqual([]);
    error.mockRestore();
  });
});

describe('preferences without a host', () => {
  it('start from the development storage entry when its lang is valid, field by field', () => {
    const storage = new Map<string, string>([[kDevPrefsKey, '{"lang":"ja","knobMode":"bogus","valueEntryMode":"panel"}']]);
    initPrefs(false, { getItem: (k) => storage.get(k) ?? null });
    expect(prefs()).toMatchObject({ lang: 'ja', knobMode: 'scaling', valueEntryMode: 'panel' });
    expect(readDevPrefs({ getItem: () => '{"lang":"de"}' })).toBeNull();
    expect(readDevPrefs({ getItem: () => 'not json' })).toBeNull();
  });

  it('write into local storage', () => {
    page = setUpPage({ host: false });
    localStorage.removeItem(kDevPrefsKey);
    prefs().setValueEntryMode('panel');
    expect(JSON.parse(localStorage.getItem(kDevPrefsKey)!).valueEntryMode).toBe('panel');
    expect(page.posted).toEqual([]);
  });

  it('default to Japanese when any preferred language is Japanese', () => {
    expect(defaultLang({ languages: ['en-US', 'JA-jp'], language: 'en-US' })).toBe('ja');
    expect(defaultLang({ languages: [], language: 'ja' })).toBe('ja');
    expect(defaultLang({ languages: ['en'], language: 'fr' })).toBe('en');
  });
});
