// Debian's Chromium through playwright-core: headless, no sandbox (root), no background traffic.
// A test file starts one browser (its first case, in a short temporary folder of its own) and each
// case gets a new empty context in it: a case's storage and pages are its own, and the file pays
// for one browser's start instead of one per case. The file's setup (browserSetup.ts) closes it.
import { mkdtempSync, rmSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { chromium, type Browser as Chromium, type BrowserContext, type Page } from 'playwright-core';

export const chromiumPath = process.env.MV7_CHROMIUM ?? '/usr/bin/chromium';
const here = dirname(fileURLToPath(import.meta.url));
export const builtPage = resolve(process.env.MV7_PAGE_HTML ?? join(here, '../../dist/index.html'));
export const screenshotDir = resolve(process.env.MV7_SCREENSHOT_DIR ?? join(tmpdir(), 'morva7-screenshots'));

// Chromium puts its single-instance socket in its temporary folder, and a Unix socket's path holds
// at most 107 bytes: below a deep checkout the isolated TMPDIR is too long and Chromium aborts at
// start ("Socket path too long"). It gets a short private folder of its own instead.
const kLongestTempDir = 48;

export function chromiumTempDir(): string {
  const base = tmpdir().length <= kLongestTempDir ? tmpdir() : '/tmp';
  return mkdtempSync(join(base, 'mv7-chromium-'));
}

let shared: { chromium: Promise<Chromium>; temp: string } | undefined;

async function sharedChromium(): Promise<Chromium> {
  if (shared) {
    const running = await shared.chromium.catch(() => undefined);
    if (running?.isConnected()) return running;
    // It did not start or it went away: the next case starts a new one.
    await closeSharedChromium();
  }
  const temp = chromiumTempDir();
  const started = chromium.launch({
    executablePath: chromiumPath,
    headless: true,
    args: ['--no-sandbox', '--disable-gpu', '--disable-background-networking', '--disable-component-update', '--disable-sync', '--no-first-run'],
    env: { ...process.env, TMPDIR: temp },
  });
  shared = { chromium: started, temp };
  return started;
}

/** Closes the file's browser, if it started one. */
export async function closeSharedChromium(): Promise<void> {
  const closing = shared;
  shared = undefined;
  if (!closing) return;
  const running = await closing.chromium.catch(() => undefined);
  await running?.close().catch(() => undefined);
  rmSync(closing.temp, { recursive: true, force: true });
}

export interface Browser {
  context: BrowserContext;
  close: () => Promise<void>;
}

/** A new empty context of the given window size in the file's browser. */
export async function launchChromium(options: { width: number; height: number; deviceScaleFactor?: number }): Promise<Browser> {
  const context = await (await sharedChromium()).newContext({
    viewport: { width: options.width, height: options.height },
    deviceScaleFactor: options.deviceScaleFactor ?? 1,
  });
  return { context, close: () => context.close() };
}

export interface Session {
  context: BrowserContext;
  page: Page;
  close: () => Promise<void>;
}

export async function openSession(deviceScaleFactor = 1): Promise<Session> {
  const browser = await launchChromium({ width: 1180, height: 760, deviceScaleFactor });
  const page = await browser.context.newPage();
  return { context: browser.context, page, close: browser.close };
}

// The built page with its module replaced by `moduleText` (or removed when null), written to
// a file of its own; returns its URL.
export function variantOfBuiltPage(moduleText: string | null): string {
  const html = readFileSync(builtPage, 'utf8');
  const start = html.indexOf('<script type="module"');
  const end = html.indexOf('</script>', start) + '</script>'.length;
  if (start < 0 || end < start) throw new Error('the built page has no module script');
  const replaced = html.slice(0, start) + (moduleText === null ? '' : `<script type="module">${moduleText}</script>`) + html.slice(end);
  const dir = mkdtempSync(join(tmpdir(), 'page-variant-'));
  const file = join(dir, 'index.html');
  writeFileSync(file, replaced);
  return pathToFileURL(file).href;
}

export const builtPageUrl = () => pathToFileURL(builtPage).href;

// Page time that moves only when the test runs it on. The installed clock runs with the machine's
// until it is paused, and a pause can only go forward: on a loaded machine seconds can pass between
// the calls, so the pause is set a minute after the clock's own time (nothing runs on the blank
// page meanwhile, and the tests count page time from when their page starts).
export async function installPausedClock(page: Page): Promise<void> {
  await page.clock.install({ time: 0 });
  const now = await page.evaluate(() => Date.now());
  await page.clock.pauseAt(now + 60000);
}

export async function keepScreenshot(page: Page, name: string): Promise<string> {
  mkdirSync(screenshotDir, { recursive: true });
  const path = join(screenshotDir, `${name}.png`);
  await page.screenshot({ path });
  return path;
}
