// The user manual's pictures: the built page in Chromium against FakeHost, in both languages, with
// the real factory library (presets/factory), written to MV7_MANUAL_IMAGES with a manifest
// (shots.json) naming the page they were taken from (its SHA-256) and the library's folders. Run by
// the build (manual/CMakeLists.txt) whenever the page or the library changes; each shot first checks
// that the page shows what the manual's caption says, so a picture that would mislead fails the build.
import { createHash } from 'node:crypto';
import { readdirSync, readFileSync, writeFileSync } from 'node:fs';
import { basename, dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import type { Page } from 'playwright-core';
import { builtPage, openSession, type Session } from './browser';
import { loadDumps } from './fakeHost';
import type { LibraryEntry } from './fakeLibraryPeer';
import { indexOfName, startView, surfaceShown } from './viewSession';

const here = dirname(fileURLToPath(import.meta.url));
const dumps = loadDumps();
const outDir = resolve(process.env.MV7_MANUAL_IMAGES ?? join(here, '../../../build/release/manual/images'));
const factoryRoot = join(here, '../../../presets/factory');

/** The factory library as the program lists it after its first start: every folder's patches. */
export function factoryLibrary(): LibraryEntry[] {
  return readdirSync(factoryRoot, { recursive: true, encoding: 'utf8' })
    .filter((p) => p.endsWith('.mvp'))
    .sort()
    .map((path) => ({ name: basename(path, '.mvp'), path }));
}
const library = factoryLibrary();
const folders = [...new Set(library.map((e) => e.path.split('/')[0]))].sort();
/** The folder the patch-menu picture opens: the first that is not an artist's. */
const shownFolder = folders.find((f) => !f.startsWith('- '))!;
const toneParams: [number, number] = [indexOfName(dumps, 'Upper VCF Cutoff'), indexOfName(dumps, 'Lower VCF Cutoff')];
const taken: string[] = [];

let s: Session;
beforeEach(async () => {
  s = await openSession();
});
afterEach(async () => {
  await s?.close();
});
afterAll(() => {
  if (taken.length !== 12) return;
  const manifest = {
    page: createHash('sha256').update(readFileSync(builtPage)).digest('hex'),
    pictures: [...taken].sort(),
    library: { folders, patches: library.length, shownFolder },
  };
  writeFileSync(join(outDir, 'shots.json'), JSON.stringify(manifest, null, 2) + '\n');
});

async function shoot(page: Page, name: string, lang: string, around?: string[]) {
  await page.evaluate(() => document.fonts.ready);
  let clip: { x: number; y: number; width: number; height: number } | undefined;
  if (around) {
    // Only the part of the window that holds these elements, with a margin.
    const boxes = await Promise.all(around.map(async (sel) => (await page.locator(sel).first().boundingBox())!));
    const view = page.viewportSize()!;
    const x = Math.max(0, Math.min(...boxes.map((b) => b.x)) - 12);
    const y = Math.max(0, Math.min(...boxes.map((b) => b.y)) - 12);
    const right = Math.min(view.width, Math.max(...boxes.map((b) => b.x + b.width)) + 12);
    const bottom = Math.min(view.height, Math.max(...boxes.map((b) => b.y + b.height)) + 12);
    clip = { x, y, width: right - x, height: bottom - y };
  }
  await page.screenshot({ path: join(outDir, `${name}-${lang}.png`), clip });
  taken.push(`${name}-${lang}.png`);
}

async function setLanguage(page: Page, lang: string) {
  await page.getByRole('radio', { name: lang.toUpperCase() }).first().click();
}

/** The pointer rests outside the panel and the signal-flow overlay has let every module go. */
async function pointerAway(page: Page) {
  await page.mouse.move(1, 1);
  await page.waitForFunction(
    () =>
      document.querySelectorAll('[data-flow-edge]').length === 0 &&
      [...document.querySelectorAll<HTMLElement>('[data-flow-id]')].every((el) => el.style.opacity === ''),
  );
}

describe.each(['en', 'ja'])("the manual's pictures in %s", (lang) => {
  it('the panel, collapsed and expanded, with no module dimmed', async () => {
    const host = await startView(s, dumps, { library: { library, toneParams } });
    await setLanguage(s.page, lang);
    await pointerAway(s.page);
    await shoot(s.page, 'synth-collapsed', lang);
    await s.page.setViewportSize({ width: 1180, height: 1000 });
    await host.samfdText(201, JSON.stringify({ expandedTones: true }));
    await s.page.getByTestId('lower-area').waitFor();
    await pointerAway(s.page);
    await shoot(s.page, 'synth-expanded', lang);
  });

  it('the effect type menu and the effect program', async () => {
    await startView(s, dumps);
    await setLanguage(s.page, lang);
    await s.page.getByTestId('slot-type-1').click();
    await surfaceShown(s.page, '.MuiMenu-paper');
    await shoot(s.page, 'chain-type-menu', lang, ['.MuiMenu-paper', '[data-testid="effect-chain"]']);
    await s.page.keyboard.press('Escape');
    await s.close();
    s = await openSession();
    await startView(s, dumps, { variant: 'fx' }, { width: 900, height: 200 });
    await setLanguage(s.page, lang);
    // A reverb in the first slot, so the slot editor shows its knobs.
    await s.page.getByTestId('slot-type-1').click();
    await surfaceShown(s.page, '.MuiMenu-paper');
    await s.page.getByRole('menuitem', { name: 'Reverb' }).click();
    await expect.poll(() => s.page.locator('.MuiMenu-paper').count()).toBe(0);
    await pointerAway(s.page);
    await shoot(s.page, 'fx-view', lang);
  });

  it('the patch menu, with the factory library', async () => {
    const host = await startView(s, dumps, { library: { library, toneParams } });
    await setLanguage(s.page, lang);
    await s.page.getByTestId('patch-box').click();
    const top = s.page.locator('[data-testid="library-menu"][data-level="0"]');
    await top.waitFor();
    await host.settled();
    // The menu lists the factory's folders, the artists' among them.
    const listed = await top.locator('[data-folder]').evaluateAll((rows) => rows.map((r) => r.getAttribute('data-folder')!));
    expect([...listed].sort()).toEqual(folders);
    await s.page.locator(`[data-folder="${shownFolder}"]`).hover();
    const sub = s.page.locator('[data-testid="library-menu"][data-level="1"]');
    await sub.waitFor();
    await surfaceShown(s.page, '[data-testid="library-menu"][data-level="1"]');
    await expect.poll(() => sub.getByRole('menuitem').count()).toBe(library.filter((e) => e.path.startsWith(`${shownFolder}/`)).length);
    await shoot(s.page, 'library', lang, ['[data-testid="patch-box"]', '[data-testid="library-menu"][data-level="0"]', '[data-testid="library-menu"][data-level="1"]']);
  });

  it('learn mode, with every target marked', async () => {
    await startView(s, dumps, { library: { inputs: ['USB MIDI 1'], outputs: ['USB MIDI 1'] } });
    await setLanguage(s.page, lang);
    await s.page.getByTestId('cc-learn-entry').click();
    await s.page.getByTestId('learn-toolbar').waitFor();
    await expect.poll(async () => Number(await s.page.getByTestId('learn-overlay').getAttribute('data-targets'))).toBeGreaterThan(0);
    await pointerAway(s.page);
    await shoot(s.page, 'learn', lang);
  });
});
