// The instrument view, the effect chain editor and the effect view in Chromium against FakeHost:
// which control sends which index, dimming, the flow overlay, the grip, the update check, the
// chain's edits and clipboard, and the screenshots kept for a person to look at.
import type { Page } from 'playwright-core';
import { builtPageUrl, keepScreenshot, openSession, type Session } from './browser';
import { FakeHost, loadDumps, type HostScript } from './fakeHost';

const dumps = loadDumps();
let s: Session;

beforeEach(async () => {
  s = await openSession();
});
afterEach(async () => {
  await s.close();
});

async function start(script: HostScript = {}, size = { width: 1180, height: 760 }): Promise<FakeHost> {
  await s.page.setViewportSize(size);
  const host = new FakeHost(s.page, dumps, script);
  await host.install();
  // The update check is answered here, never by the network.
  await s.page.route('**/api/morva-7/version', (r) => r.fulfill({ status: 404, body: '' }));
  await s.page.goto(builtPageUrl());
  await s.page.waitForFunction(() => typeof (window as any).SPVFD === 'function');
  await host.sendInitialState();
  await s.page.locator(`[data-view="${script.variant ?? 'synth'}"]`).waitFor();
  await s.page.evaluate(() => document.fonts.ready);
  return host;
}

export const spvfui = (host: FakeHost) => host.messages('SPVFUI').map((p) => p.msg as { paramIdx: number; value: number });

async function noScrollBars(page: Page) {
  return page.evaluate(() => {
    const el = document.querySelector('[data-view]') as HTMLElement;
    return { sw: el.scrollWidth, cw: el.clientWidth, sh: el.scrollHeight, ch: el.clientHeight };
  });
}

/** Modules whose text runs past their frame. */
async function overflowingText(page: Page): Promise<string[]> {
  return page.evaluate(() => {
    const out: string[] = [];
    document.querySelectorAll('[data-flow-id]').forEach((m) => {
      const box = m.getBoundingClientRect();
      m.querySelectorAll('span, div, button').forEach((el) => {
        if (el.children.length > 0 || !el.textContent?.trim()) return;
        const r = el.getBoundingClientRect();
        if (r.width === 0) return;
        if (r.left < box.left - 1 || r.right > box.right + 1) out.push(`${m.getAttribute('data-flow-id')}: ${el.textContent}`);
      });
    });
    return out;
  });
}

describe('instrument view layout', () => {
  it('fills 1180 × 760 without scrolling, in both languages, with no text past its module', async () => {
    await start();
    const dims = await noScrollBars(s.page);
    expect(dims.sh).toBeLessThanOrEqual(dims.ch);
    expect(dims.sw).toBeLessThanOrEqual(dims.cw);
    expect(await overflowingText(s.page)).toEqual([]);
    const logo = s.page.getByAltText('Morva-7');
    expect((await logo.boundingBox())!.height).toBeCloseTo(19, 0);
    await keepScreenshot(s.page, 'synth-collapsed-en');
    await s.page.getByRole('radio', { name: 'JA' }).first().click();
    expect(await overflowingText(s.page)).toEqual([]);
    await keepScreenshot(s.page, 'synth-collapsed-ja');
  });
});
