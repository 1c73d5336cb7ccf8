// The control gallery in Chromium: screenshots in both languages for a person to look at, and the
// geometry and canvas checks that jsdom cannot make.
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { build } from 'vite';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { installPausedClock, launchChromium, type Browser } from './browser';

const root = path.resolve(__dirname, '../..');
// Built into this run's own temporary folder, so that runs side by side never share the file.
const galleryDir = fs.mkdtempSync(path.join(os.tmpdir(), 'mv7-gallery-'));
const galleryUrl = (lang: string) => `file://${path.join(galleryDir, 'gallery.html')}#${lang}`;
// Pictures go where the test run keeps its screenshots, else beside the page sources.
const shots = path.resolve(process.env.MV7_SCREENSHOT_DIR ?? path.join(root, 'test-results'));

let browser: Browser;

beforeAll(async () => {
  await build({
    root,
    configFile: path.join(root, 'vite.gallery.config.ts'),
    logLevel: 'warn',
    build: { outDir: galleryDir, emptyOutDir: true },
  });
  fs.mkdirSync(shots, { recursive: true });
  browser = await launchChromium({ width: 1240, height: 1080, deviceScaleFactor: 2 });
  // The gallery's own build and a browser's start: minutes on a loaded machine.
}, 300000);
afterAll(async () => {
  await browser?.close();
  fs.rmSync(galleryDir, { recursive: true, force: true });
});

async function open(
  lang: string,
  size?: { width: number; height: number },
  options: { pausedClock?: boolean } = {},
): Promise<{ page: Page; errors: string[] }> {
  const page = await browser.context.newPage();
  const errors: string[] = [];
  page.on('pageerror', (e) => errors.push(e.message));
  if (options.pausedClock) {
    await installPausedClock(page);
  }
  if (size) await page.setViewportSize(size);
  await page.goto(galleryUrl(lang));
  await page.waitForSelector('[data-gallery]');
  await page.evaluate(() => document.fonts.ready);
  return { page, errors };
}

describe('control gallery', () => {
  it.each(['en', 'ja'])('renders every control in %s and is saved as a screenshot', async (lang) => {
    const { page, errors } = await open(lang);
    await page.screenshot({ path: path.join(shots, `gallery-${lang}.png`), fullPage: true });
    expect(errors).toEqual([]);
    expect(await page.getByRole('slider').count()).toBeGreaterThan(20);
    await page.getByRole('button', { name: 'CUTOFF' }).click();
    const hint = page.getByRole('dialog');
    await expect.poll(() => hint.textContent()).toMatch(lang === 'ja' ? /ローパス/ : /low-pass/);
    await page.screenshot({ path: path.join(shots, `gallery-${lang}-hint.png`), clip: { x: 0, y: 40, width: 620, height: 340 } });
    await hint.click();
    // The value entry popover and a dialog, in their own pictures.
    await page.getByText('0.35', { exact: true }).click();
    await expect.poll(() => page.getByRole('textbox', { name: 'Value' }).inputValue()).toBe('0.35');
    await page.screenshot({ path: path.join(shots, `gallery-${lang}-entry.png`), clip: { x: 0, y: 40, width: 620, height: 340 } });
    await page.keyboard.press('Escape');
    await page.evaluate((ja) => {
      const d = (window as any).galleryStores.dialogs.getState();
      void d.showDialog({
        title: ja ? 'MKS-80 をバルクロードの状態にしてください' : 'Prepare MKS-80 for bulk load',
        content: ja ? '[続行] を押すとファイル選択へ進みます。' : 'Click Continue and pick the file.',
        primary: { text: ja ? '続行' : 'Continue' },
        secondary: { text: ja ? 'キャンセル' : 'Cancel' },
      });
    }, lang === 'ja');
    await page.getByRole('dialog').waitFor();
    await page.screenshot({ path: path.join(shots, `gallery-${lang}-dialog.png`) });
    await page.keyboard.press('Enter');
    await expect.poll(() => page.getByRole('dialog').count()).toBe(0);
    await page.close();
  });

  it('draws the ring over 240° and grows knobs with the interface scale', async () => {
    const sizes: number[] = [];
    for (const size of [{ width: 940, height: 760 }, { width: 1240, height: 1080 }]) {
      const { page } = await open('en', size);
      const knob = page.getByRole('slider', { name: 'CUTOFF' });
      const box = (await knob.boundingBox())!;
      sizes.push(box.width);
      // A 240° arc opening downwards spans 2r across and 1.5r top to bottom.
      const ratio = await knob.evaluate((el) => {
        const track = el.querySelector('svg path') as SVGPathElement;
        const b = track.getBBox();
        return b.height / b.width;
      });
      expect(ratio).toBeCloseTo(0.75, 2);
      await page.close();
    }
    expect(sizes[0]).toBeCloseTo(40, 0);
    expect(sizes[1]).toBeCloseTo(52, 0);
  });

  it('draws the meter sharp, with a red peak line at −0.5 dB and none at −30 dB', async () => {
    // Page time moves only when the test says, so a slow machine cannot let the peaks fall unseen.
    const { page } = await open('en', undefined, { pausedClock: true });
    // A pixel of the meter as drawn on the screen, in device pixels.
    const meter = page.locator('[aria-label="Output level"]').first();
    const probe = async (channel: number, db: number) => {
      const box = await meter.evaluate((el) => {
        const r = el.getBoundingClientRect();
        return { x: r.x + window.scrollX, y: r.y + window.scrollY, width: r.width, height: r.height };
      });
      const clip = { x: Math.floor(box.x), y: Math.floor(box.y), width: Math.ceil(box.width) + 1, height: Math.ceil(box.height) + 1 };
      const png = (await page.screenshot({ clip, fullPage: true, animations: 'disabled' })).toString('base64');
      return page.evaluate(
        async ([data, ch, level, left, top, height]) => {
          const img = new Image();
          img.src = `data:image/png;base64,${data}`;
          await img.decode();
          const canvas = document.createElement('canvas');
          canvas.width = img.width;
          canvas.height = img.height;
          const ctx = canvas.getContext('2d')!;
          ctx.drawImage(img, 0, 0);
          const dpr = window.devicePixelRatio;
          const y = Math.floor((top + height - ((level + 30) / 30) * height) * dpr);
          const x = Math.floor((left + ch * 8 + 3) * dpr);
          const [r, g, b] = ctx.getImageData(x, Math.max(0, Math.min(img.height - 1, y)), 1, 1).data;
          return { r, g, b };
        },
        [png, channel, db, box.x - clip.x, box.y - clip.y, box.height] as const,
      );
    };
    // The scale is drawn at the device pixel ratio.
    expect(await meter.locator('canvas').evaluate((c: HTMLCanvasElement) => c.width / c.getBoundingClientRect().width)).toBe(2);
    const set = (tag: number, db: number) =>
      page.evaluate(([t, v]) => (window as any).galleryStores.controls.getState().updateMeter(t, v), [tag, db] as const);
    await set(0, -0.5);
    await set(0, -20);
    await set(1, -6);
    await set(1, -20);
    // The meter draws at a bounded rate: the last levels are on the canvas within a frame or two.
    await page.clock.runFor(100);
    expect(await probe(0, -0.5)).toMatchObject({ r: 255, g: 82, b: 82 });
    const white = await probe(1, -6);
    expect(Math.min(white.r, white.g, white.b)).toBeGreaterThan(200);
    // A colour stands for a level: a bar at −20 dB is the accent colour up to its top, never red.
    expect(await probe(1, -21)).toMatchObject({ r: 0x4f, g: 0xc3, b: 0xf7 });
    // Nothing at −30 dB: once the peak's hold time has passed, a channel at the floor shows the
    // bare meter background where its peak line was and just above the floor.
    await set(1, -30);
    await page.clock.runFor(3000);
    expect(await probe(1, -6)).toMatchObject({ r: 0x16, g: 0x16, b: 0x16 });
    expect(await probe(1, -29)).toMatchObject({ r: 0x16, g: 0x16, b: 0x16 });
    await page.close();
  });
});
