// Starts Debian's Chromium for one test through playwright-core: headless, no sandbox (root),
// no background traffic, and a new empty profile folder under the test's TMPDIR.
import { mkdtempSync, rmSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { chromium, type BrowserContext, type Page } from 'playwright-core';

export const chromiumPath = process.env.MV7_CHROMIUM ?? '/usr/bin/chromium';
const here = dirname(fileURLToPath(import.meta.url));
export const builtPage = resolve(process.env.MV7_PAGE_HTML ?? join(here, '../../dist/index.html'));
export const screenshotDir = resolve(process.env.MV7_SCREENSHOT_DIR ?? join(tmpdir(), 'morva7-screenshots'));

export interface Session {
  context: BrowserContext;
  page: Page;
  close: () => Promise<void>;
}

export async function openSession(): Promise<Session> {
  const profile = mkdtempSync(join(tmpdir(), 'chromium-profile-'));
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: chromiumPath,
    headless: true,
    args: [
      '--no-sandbox',
      '--disable-gpu',
      '--disable-dev-shm-usage',
      '--disable-background-networking',
      '--disable-component-update',
      '--disable-sync',
      '--no-first-run',
    ],
    viewport: { width: 1180, height: 760 },
  });
  const page = context.pages()[0] ?? (await context.newPage());
  return {
    context,
    page,
    close: async () => {
      await context.close();
      rmSync(profile, { recursive: true, force: true });
    },
  };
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

export async function keepScreenshot(page: Page, name: string): Promise<string> {
  mkdirSync(screenshotDir, { recursive: true });
  const path = join(screenshotDir, `${name}.png`);
  await page.screenshot({ path });
  return path;
}
