// The built page shown in Chromium with FakeHost as the native side, its initial state sent and
// the view drawn: what the view tests start from.
import type { Locator, Page } from 'playwright-core';
import { builtPageUrl, type Session } from './browser';
import { FakeHost, type Dumps, type HostScript } from './fakeHost';

export async function startView(s: Session, dumps: Dumps, script: HostScript = {}, size = { width: 1180, height: 760 }): Promise<FakeHost> {
  await s.page.setViewportSize(size);
  const host = new FakeHost(s.page, dumps, script);
  await host.install();
  // The update check is answered here, never by the network.
  await s.page.route('**/api/morva-7/version', (r) => r.fulfill({ status: 404, body: '' }));
  await s.page.goto(builtPageUrl());
  await s.page.waitForFunction(() => typeof (window as any).SPVFD === 'function');
  if (script.firstStateAfterRequest) await expect.poll(() => host.appMessages(222).length, { timeout: 10000 }).toBeGreaterThan(0);
  await host.sendInitialState();
  await s.page.locator(`[data-view="${script.variant ?? 'synth'}"]`).waitFor();
  await s.page.evaluate(() => document.fonts.ready);
  // A page that was slow to start asked for its state itself; the answer (the same initial state)
  // lands now, not on top of what the caller sets next.
  await host.settled();
  return host;
}

/** Waits until a menu, popover or dialog has finished fading in, so that a picture shows it whole. */
export async function surfaceShown(page: Page, selector: string): Promise<void> {
  await page.waitForFunction((sel) => {
    const el = document.querySelector(sel);
    if (!el) return false;
    const root = el.closest('.MuiModal-root') ?? el;
    const moving = [root, ...root.querySelectorAll('*')].some((n) => n.getAnimations().some((a) => a.playState === 'running'));
    return !moving && getComputedStyle(el).opacity === '1';
  }, selector);
}

export const spvfui = (host: FakeHost) => host.messages('SPVFUI').map((p) => p.msg as { paramIdx: number; value: number });

/** Drags from the centre of the element: up by `up` pixels, then down by twice that. */
export async function dragVertically(page: Page, el: Locator, up = 30): Promise<void> {
  await el.scrollIntoViewIfNeeded();
  const box = (await el.boundingBox())!;
  const x = box.x + box.width / 2;
  const y = box.y + box.height / 2;
  await page.mouse.move(x, y);
  await page.mouse.down();
  for (const dy of [-up / 3, (-2 * up) / 3, -up, 0, up]) await page.mouse.move(x, y + dy);
  await page.mouse.up();
}

/** The parameter index of a name in the program's own dump. */
export function indexOfName(dumps: Dumps, name: string): number {
  const entry = dumps.schema.find((p) => p.name === name);
  if (!entry) throw new Error(`the dump has no parameter "${name}"`);
  return entry.id;
}
