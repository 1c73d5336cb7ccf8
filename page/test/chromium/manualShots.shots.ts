// The user manual's pictures: the built page in Chromium against FakeHost, in both languages,
// written to manual/images. Not a test of the page (the views suites are): run by the build's
// mv7_manual_shots target when the page's look changes, and the pictures are kept in the tree.
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import type { Page } from 'playwright-core';
import { openSession, type Session } from './browser';
import { loadDumps } from './fakeHost';
import type { LibraryEntry } from './fakeLibraryPeer';
import { indexOfName, startView, surfaceShown } from './viewSession';

const dumps = loadDumps();
const outDir = resolve(process.env.MV7_MANUAL_IMAGES ?? join(dirname(fileURLToPath(import.meta.url)), '../../../manual/images'));
const folders = ['Bass', 'Brass & Poly', 'Keys', 'Lead', 'Mallet & Bell', 'Pad', 'Strings', 'Sequence & Arp'];
const library: LibraryEntry[] = folders.flatMap((folder) =>
  Array.from({ length: 6 }, (_, k): LibraryEntry => ({ name: `${folder.split(' ')[0]} ${k + 1}`, path: `${folder}/${folder.split(' ')[0]} ${k + 1}.mvp` })),
);
const toneParams: [number, number] = [indexOfName(dumps, 'Upper VCF Cutoff'), indexOfName(dumps, 'Lower VCF Cutoff')];

let s: Session;
beforeEach(async () => {
  s = await openSession();
});
afterEach(async () => {
  await s?.close();
});

async function shoot(page: Page, name: string, lang: string) {
  await page.evaluate(() => document.fonts.ready);
  await page.screenshot({ path: join(outDir, `${name}-${lang}.png`) });
}

async function setLanguage(page: Page, lang: string) {
  await page.getByRole('radio', { name: lang.toUpperCase() }).first().click();
}

describe.each(['en', 'ja'])('the manual\'s pictures in %s', (lang) => {
  it('the panel, collapsed and expanded', async () => {
    const host = await startView(s, dumps, { library: { library, toneParams } });
    await setLanguage(s.page, lang);
    await shoot(s.page, 'synth-collapsed', lang);
    await s.page.setViewportSize({ width: 1180, height: 1000 });
    await host.samfdText(201, JSON.stringify({ expandedTones: true }));
    await s.page.getByTestId('lower-area').waitFor();
    await shoot(s.page, 'synth-expanded', lang);
  });

  it('the effect type menu and the effect program', async () => {
    await startView(s, dumps);
    await setLanguage(s.page, lang);
    await s.page.getByTestId('slot-type-1').click();
    await surfaceShown(s.page, '.MuiMenu-paper');
    await shoot(s.page, 'chain-type-menu', lang);
    await s.page.keyboard.press('Escape');
    await s.close();
    s = await openSession();
    await startView(s, dumps, { variant: 'fx' }, { width: 900, height: 200 });
    await setLanguage(s.page, lang);
    await shoot(s.page, 'fx-view', lang);
  });

  it('the patch menu', async () => {
    const host = await startView(s, dumps, { library: { library, toneParams } });
    await setLanguage(s.page, lang);
    await s.page.getByTestId('patch-box').click();
    await s.page.locator('[data-testid="library-menu"][data-level="0"]').waitFor();
    await host.settled();
    await s.page.locator('[data-folder="Keys"]').hover();
    await s.page.locator('[data-testid="library-menu"][data-level="1"]').waitFor();
    await surfaceShown(s.page, '[data-testid="library-menu"][data-level="1"]');
    await shoot(s.page, 'library', lang);
  });

  it('learn mode', async () => {
    await startView(s, dumps, { library: { inputs: ['USB MIDI 1'], outputs: ['USB MIDI 1'] } });
    await setLanguage(s.page, lang);
    await s.page.getByTestId('cc-learn-entry').click();
    await s.page.getByTestId('learn-toolbar').waitFor();
    await expect.poll(async () => Number(await s.page.getByTestId('learn-overlay').getAttribute('data-targets'))).toBeGreaterThan(0);
    await shoot(s.page, 'learn', lang);
  });
});
