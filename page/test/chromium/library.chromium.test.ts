// The preset bar in Chromium against FakeHost's library: the patch menu's order and columns,
// loads and steps through a folder, tone menus and badges, the link toggle, a failed load, and
// the keyboard. Screenshots of the menu in columns and of a tone badge are kept.
import { readdirSync } from 'node:fs';
import { basename, dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import type { Page } from 'playwright-core';
import { keepScreenshot, openSession, type Session } from './browser';
import { loadDumps, type FakeHost } from './fakeHost';
import type { LibraryEntry, LibraryScript } from './fakeLibraryPeer';
import { dragVertically, indexOfName, startView, surfaceShown } from './viewSession';

const dumps = loadDumps();
let s: Session;

beforeEach(async () => {
  s = await openSession();
});
afterEach(async () => {
  await s?.close();
});

const bass = Array.from({ length: 30 }, (_, k): LibraryEntry => ({ name: `Bass ${String(k + 1).padStart(2, '0')}`, path: `Bass/Bass ${String(k + 1).padStart(2, '0')}.mvp` }));
const library: LibraryEntry[] = [
  ...bass,
  { name: 'Glass', path: 'Pads/Glass.mvp' },
  { name: 'Airy', path: 'Pads/Airy.mvp', isWhole: true },
  { name: 'Night Drive', path: '- Ren Okada/Night Drive.mvp' },
  { name: 'Sunrise', path: 'Sunrise.mvp' },
];

const toneParams: [number, number] = [indexOfName(dumps, 'Upper VCF Cutoff'), indexOfName(dumps, 'Lower VCF Cutoff')];
const start = (script: LibraryScript = {}) => startView(s, dumps, { library: { library, toneParams, ...script } });

const presetActions = (host: FakeHost) => host.peer.presetActions.map((a) => ({ ...a }));
const topLevelRows = (page: Page) =>
  page.locator('[data-testid="library-menu"][data-level="0"] li').evaluateAll((lis) =>
    lis.map((li) => (li.tagName === 'HR' || li.getAttribute('role') === 'separator' || li.classList.contains('MuiDivider-root') ? '---' : (li.textContent ?? '').trim())),
  );

async function openPatchMenu(host: FakeHost) {
  await s.page.getByTestId('patch-box').click();
  await s.page.locator('[data-testid="library-menu"][data-level="0"]').waitFor();
  await host.settled();
}

async function choosePatch(host: FakeHost, folder: string | null, name: string) {
  await openPatchMenu(host);
  if (folder) await s.page.locator(`[data-folder="${folder}"]`).hover();
  await s.page.getByRole('menuitem', { name, exact: true }).click();
  await host.settled();
  await expect.poll(() => s.page.getByTestId('patch-name').innerText()).toContain(name);
}

describe('patch menu', () => {
  it('orders folders, artist folders between dividers, entries and Init last; a 30-patch folder opens in 3 columns', async () => {
    const host = await start();
    await openPatchMenu(host);
    expect(presetActions(host)).toEqual([{ operation: 'refreshLibrary' }]);
    expect(await topLevelRows(s.page)).toEqual(['Bass', 'Pads', '---', 'Ren Okada', '---', 'Sunrise', 'Init']);
    await s.page.locator('[data-folder="Bass"]').hover();
    const sub = s.page.locator('[data-testid="library-menu"][data-level="1"]');
    await sub.waitFor();
    expect(await sub.getAttribute('data-columns')).toBe('3');
    const box = (await sub.boundingBox())!;
    expect(box.width).toBeLessThanOrEqual(640);
    expect(box.y + box.height).toBeLessThanOrEqual(760);
    await keepScreenshot(s.page, 'patch-menu-columns');
    // Hovering a sibling closes the open submenu and opens its own.
    await s.page.locator('[data-folder="Pads"]').hover();
    await expect.poll(() => s.page.locator('[data-testid="library-menu"][data-level="1"] li').allInnerTexts()).toEqual(['Airy', 'Glass']);
  });

  it('loads the chosen patch, shows its folder, and steps through the folder wrapping at both ends', async () => {
    const host = await start();
    await choosePatch(host, 'Bass', 'Bass 30');
    expect(await s.page.getByTestId('patch-folder').innerText()).toBe('Bass');
    await s.page.getByTestId('patch-next').click();
    await expect.poll(() => s.page.getByTestId('patch-name').innerText()).toBe('Bass 01');
    await s.page.getByTestId('patch-prev').click();
    await expect.poll(() => s.page.getByTestId('patch-name').innerText()).toBe('Bass 30');
    await host.settled();
    const loads = presetActions(host).filter((a) => a.operation === 'loadPatch').map((a) => a.path);
    expect(loads).toEqual(['Bass/Bass 30.mvp', 'Bass/Bass 01.mvp', 'Bass/Bass 30.mvp']);
    // An artist folder is named without its mark; a patch alone at the top steps to Init and back.
    await choosePatch(host, '- Ren Okada', 'Night Drive');
    expect(await s.page.getByTestId('patch-folder').innerText()).toBe('Ren Okada');
    expect(await s.page.getByTestId('patch-next').isDisabled()).toBe(true);
  });

  it('a failed load shows its text and keeps the name, the edit and its mark', async () => {
    const host = await start({ loadErrors: { 'Pads/Glass.mvp': 'Failed to parse JSON: /home/user/Documents/Morva-7/Pads/Glass.mvp' } });
    await choosePatch(host, 'Bass', 'Bass 02');
    const cutoff = toneParams[0];
    await dragVertically(s.page, s.page.locator(`[data-module-id="param:upper:vcf.cutoff"]`).getByRole('slider'));
    await expect.poll(() => s.page.getByTestId('dirty-mark').count()).toBe(1);
    await host.settled();
    const edited = host.messages('SPVFUI').filter((m) => m.msg.paramIdx === cutoff).at(-1)!.msg.value;
    await openPatchMenu(host);
    await s.page.locator('[data-folder="Pads"]').hover();
    await s.page.getByRole('menuitem', { name: 'Glass', exact: true }).click();
    const dialog = s.page.getByRole('dialog');
    await expect.poll(() => dialog.innerText()).toContain('Failed to parse JSON: /home/user/Documents/Morva-7/Pads/Glass.mvp');
    expect(await dialog.innerText()).toContain('Preset error');
    await dialog.getByRole('button', { name: 'OK' }).click();
    expect(await s.page.getByTestId('patch-name').innerText()).toBe('Bass 02*');
    const shown = await s.page.locator(`[data-module-id="param:upper:vcf.cutoff"]`).getByRole('slider').getAttribute('aria-valuenow');
    expect(Number(shown)).toBeCloseTo(edited as number, 3);
  });

  // Outside a menu the keys go to the host's shortcuts; an open menu keeps them.
  it('an open menu works from the keyboard: the arrows walk and open a folder, Enter loads, Escape closes', async () => {
    const host = await start();
    await openPatchMenu(host);
    expect(await s.page.evaluate(() => document.activeElement?.textContent)).toContain('Bass');
    await s.page.keyboard.press('ArrowDown');
    await s.page.keyboard.press('ArrowRight');
    await s.page.locator('[data-testid="library-menu"][data-level="1"]').waitFor();
    await s.page.keyboard.press('ArrowDown');
    await s.page.keyboard.press('Enter');
    await expect.poll(() => s.page.getByTestId('patch-name').innerText()).toBe('Glass');
    await openPatchMenu(host);
    await s.page.keyboard.press('ArrowRight');
    await s.page.locator('[data-testid="library-menu"][data-level="1"]').waitFor();
    await s.page.keyboard.press('ArrowLeft');
    await expect.poll(() => s.page.locator('[data-testid="library-menu"]').count()).toBe(1);
    await s.page.keyboard.press('Escape');
    await expect.poll(() => s.page.locator('[data-testid="library-menu"]').count()).toBe(0);
    await host.settled();
    expect(presetActions(host).filter((a) => a.operation === 'loadPatch')).toEqual([{ operation: 'loadPatch', path: 'Pads/Glass.mvp' }]);
  });
});

describe('tone tabs', () => {
  it('a tone chosen with L flashes its badge; stepping goes on from it', async () => {
    const host = await start();
    await s.page.getByTestId('tone-menu-upper').click();
    await s.page.locator('[data-folder="Pads"]').hover();
    // Airy is a Whole patch: it offers no lower tone.
    expect(await s.page.getByRole('button', { name: 'Airy lower tone' }).count()).toBe(0);
    await s.page.getByRole('button', { name: 'Glass lower tone' }).click();
    const badge = s.page.getByTestId('tone-tab-upper').getByTestId('tone-badge');
    await expect.poll(() => badge.innerText()).toMatch(/Glass\s*L/);
    await keepScreenshot(s.page, 'tone-badge');
    await s.page.getByTestId('tone-next-upper').click();
    await host.settled();
    const tones = presetActions(host).filter((a) => a.operation === 'loadTone');
    // After Glass's lower tone come the artist folder's tones.
    expect(tones).toEqual([
      { operation: 'loadTone', slot: 'upper', path: 'Pads/Glass.mvp', source: 'lower' },
      { operation: 'loadTone', slot: 'upper', path: '- Ren Okada/Night Drive.mvp', source: 'upper' },
    ]);
    await expect.poll(() => badge.innerText()).toMatch(/Night Drive\s*U/);
  });

  it('shows the link toggle only while both parts hold the same tone, and names its action', async () => {
    const host = await start();
    await choosePatch(host, null, 'Sunrise');
    expect(await s.page.getByTestId('link-toggle').count()).toBe(0);
    await s.page.getByTestId('tone-menu-lower').click();
    await s.page.getByRole('button', { name: 'Sunrise upper tone' }).click();
    await s.page.getByTestId('tone-menu-upper').click();
    await s.page.getByRole('button', { name: 'Sunrise upper tone' }).click();
    const toggle = s.page.getByTestId('link-toggle');
    await toggle.waitFor();
    expect(await toggle.getAttribute('aria-label')).toBe('Unlink Upper/Lower');
    await toggle.click();
    expect(await toggle.getAttribute('aria-label')).toBe('Link Upper/Lower');
    await s.page.getByTestId('tone-next-lower').click();
    await expect.poll(() => s.page.getByTestId('link-toggle').count()).toBe(0);
    await host.settled();
  });

  it('the copy from the other part makes both parts hold the same tone', async () => {
    const host = await start();
    await choosePatch(host, null, 'Sunrise');
    await s.page.getByTestId('tone-menu-lower').click();
    await s.page.getByRole('menuitem', { name: 'Copy from UPPER' }).click();
    await s.page.getByTestId('link-toggle').waitFor();
    await host.settled();
    expect(await s.page.getByTestId('tone-tab-lower').getAttribute('data-editing')).toBe('true');
  });

  it('reorders the collapsed tabs by dragging, and keeps the order in the preferences', async () => {
    const host = await start();
    const from = (await s.page.getByRole('button', { name: 'UPPER TONE (editing)' }).boundingBox())!;
    const to = (await s.page.getByTestId('tone-tab-lower').boundingBox())!;
    const y = from.y + from.height / 2;
    await s.page.mouse.move(from.x + from.width / 2, y);
    await s.page.mouse.down();
    for (let k = 1; k <= 12; k++) {
      await s.page.mouse.move(from.x + from.width / 2 + ((to.x + to.width - from.x) * k) / 12, y);
      await s.page.waitForTimeout(20);
    }
    await s.page.mouse.up();
    const order = () => s.page.locator('[data-testid^="tone-tab-"]').evaluateAll((els) => els.map((e) => e.getAttribute('data-testid')));
    await expect.poll(order).toEqual(['tone-tab-lower', 'tone-tab-upper']);
    await host.settled();
    const prefs = host.appMessages(205).map((m) => JSON.parse(Buffer.from(m.msg.data as string, 'base64').toString('utf8')));
    expect(prefs.at(-1).toneTabOrder).toEqual(['lower', 'upper']);
  });
});

/** Menu rows not wholly inside both their menu's visible box and the window. */
const rowsOutOfSight = (page: Page) =>
  page.evaluate(() => {
    const out: string[] = [];
    document.querySelectorAll('.MuiPaper-root [role^="menuitem"]').forEach((row) => {
      const r = row.getBoundingClientRect();
      const p = row.closest('.MuiPaper-root')!.getBoundingClientRect();
      const top = Math.max(p.top, 0);
      const bottom = Math.min(p.bottom, window.innerHeight);
      const left = Math.max(p.left, 0);
      const right = Math.min(p.right, window.innerWidth);
      if (r.top < top - 0.5 || r.bottom > bottom + 0.5 || r.left < left - 0.5 || r.right > right + 0.5) out.push((row.textContent ?? '').trim());
    });
    return out;
  });

/** The factory library as the program lists it: every folder's patches, by name. */
function factoryLibrary(): LibraryEntry[] {
  const root = join(dirname(fileURLToPath(import.meta.url)), '../../../presets/factory');
  return readdirSync(root, { recursive: true, encoding: 'utf8' })
    .filter((p) => p.endsWith('.mvp'))
    .sort()
    .map((path) => ({ name: basename(path, '.mvp'), path }));
}

describe('menus fit the window', () => {
  const factory = factoryLibrary();
  const sizeOf = (folder: string) => factory.filter((e) => e.path.startsWith(`${folder}/`)).length;

  it.each([
    { width: 1180, height: 760 },
    { width: 910, height: 650 },
  ])('every factory folder opens beside its parent, its arrow pointing there, with every entry in sight at $width × $height', async (size) => {
    const host = await startView(s, dumps, { library: { library: factory, toneParams } }, size);
    expect(sizeOf('- brindlewave')).toBe(110);
    for (const opener of ['patch-box', 'tone-menu-upper', 'tone-menu-lower']) {
      await s.page.getByTestId(opener).click();
      const top = s.page.locator('[data-testid="library-menu"][data-level="0"]');
      await top.waitFor();
      await host.settled();
      const folders = await top.locator('[data-folder]').evaluateAll((rows) => rows.map((r) => r.getAttribute('data-folder')!));
      expect(folders).toContain('- brindlewave');
      for (const folder of folders) {
        await s.page.locator(`[data-folder="${folder}"]`).hover();
        const sub = s.page.locator('[data-testid="library-menu"][data-level="1"]');
        await expect.poll(() => sub.getByRole('menuitem').count()).toBe(sizeOf(folder));
        const where = `${opener} ${folder}`;
        expect(await rowsOutOfSight(s.page), where).toEqual([]);
        const parent = (await top.boundingBox())!;
        const child = (await sub.boundingBox())!;
        const overlap = Math.min(parent.x + parent.width, child.x + child.width) - Math.max(parent.x, child.x);
        expect(overlap, where).toBeLessThanOrEqual(0);
        // The folder's arrow points the way its submenu opened.
        const flipped = await s.page.locator(`[data-folder="${folder}"] svg`).last().evaluate((svg) => getComputedStyle(svg).transform !== 'none');
        expect(flipped ? 'left' : 'right', `${where}: arrow`).toBe(child.x < parent.x ? 'left' : 'right');
        if (folder === '- brindlewave') await keepScreenshot(s.page, `menu-110-${opener}-${size.width}x${size.height}`);
      }
      await s.page.keyboard.press('Escape');
      await expect.poll(() => s.page.locator('[data-testid="library-menu"]').count()).toBe(0);
    }
  });

  it.each([
    { variant: 'synth' as const, width: 1180, height: 760 },
    { variant: 'synth' as const, width: 910, height: 650 },
    { variant: 'fx' as const, width: 900, height: 200 },
  ])('the effect-type menu shows all its entries in the $variant view at $width × $height', async ({ variant, ...size }) => {
    await startView(s, dumps, { variant }, size);
    for (const slot of [0, 4]) {
      await s.page.getByTestId(`slot-type-${slot}`).click();
      await s.page.getByRole('menuitem', { name: 'Delay' }).waitFor();
      await surfaceShown(s.page, '.MuiMenu-paper');
      expect(await s.page.getByRole('menuitem').count()).toBe(13);
      expect(await rowsOutOfSight(s.page), `slot ${slot}`).toEqual([]);
      if (slot === 0) await keepScreenshot(s.page, `type-menu-${variant}-${size.width}x${size.height}`);
      await s.page.keyboard.press('Escape');
      await expect.poll(() => s.page.getByRole('menuitem').count()).toBe(0);
    }
  });
});
