// Over the whole instrument panel at every size a player meets, in both languages: every control
// of both parts is a learn target; no tooltip or overlay is left behind. The pictures are kept.
// (The signal-flow lines and labels: panelFlow.chromium.test.ts.)
import { keepScreenshot } from './browser';
import { layoutFaults, learnFaults } from './panelChecks';
import { kSizes, panelPerCase, table } from './panelSession';

const panel = panelPerCase();

describe('every control of both parts is a learn target', () => {
  it.each(table)('at %s (%s)', async (name, lang, size) => {
    await panel.start(size, lang);
    const page = panel.page();
    await page.getByTestId('cc-learn-entry').click();
    await expect.poll(async () => Number(await page.getByTestId('learn-overlay').getAttribute('data-targets'))).toBeGreaterThan(0);
    const faults = (await learnFaults(page)).map((f) => `upper: ${f}`);
    faults.push(...(await layoutFaults(page)).map((f) => `learning: ${f}`));
    await keepScreenshot(page, `learn-${name}-${lang}`);
    if (!size.expanded) {
      // The lower part, as the edit target: its panel and its playing controls below.
      await page.getByTestId('tone-tab-lower').getByRole('button', { name: 'LOWER TONE', exact: true }).click();
      await expect.poll(() => page.locator('[data-learn-target^="param:lower:"]').count()).toBeGreaterThan(40);
      faults.push(...(await learnFaults(page)).map((f) => `lower: ${f}`));
    }
    const ids = await page.locator('[data-learn-target]').evaluateAll((els) => els.map((e) => e.getAttribute('data-learn-target')));
    for (const id of ['param:patch-volume', 'param:lower:glide', 'param:lower:bend-range', 'param:lower:lfo-2-sync', 'param:lower:oct-shift']) expect(ids, id).toContain(id);
    expect(faults).toEqual([]);
  });
});

describe('nothing stays behind', () => {
  it('no tooltip is left after Expand or Collapse, while the pointer rests on the button', async () => {
    const host = await panel.start({ name: 'expandable', width: 1180, height: 1000 }, 'en');
    const page = panel.page();
    for (const expanded of [true, false]) {
      await page.getByTestId('expand-toggle').hover();
      await page.getByRole('tooltip').waitFor();
      await page.getByTestId('expand-toggle').click();
      await host.samfdText(201, JSON.stringify({ expandedTones: expanded }));
      await expect.poll(() => page.getByTestId('lower-area').count()).toBe(expanded ? 1 : 0);
      await expect.poll(() => page.getByRole('tooltip').count()).toBe(0);
      // Frames go by with the pointer still there: the tooltip does not come back.
      await page.evaluate(() => new Promise((r) => setTimeout(r, 800)));
      expect(await page.getByRole('tooltip').count()).toBe(0);
      await page.mouse.move(300, 400);
    }
  });

  it('the flow overlay goes when the pointer leaves the window', async () => {
    await panel.start(kSizes[1], 'en');
    const page = panel.page();
    if ((await page.getByTestId('flow-toggle').getAttribute('aria-pressed')) !== 'true') await page.getByTestId('flow-toggle').click();
    await page.locator('[data-flow-id="upper:vco-1"] header').hover();
    await page.getByTestId('flow-overlay').waitFor();
    // What Chromium sends when the pointer crosses the window's edge: an out with nothing beyond.
    await page.evaluate(() => {
      const at = document.querySelector('[data-flow-id="upper:vco-1"] header')!;
      at.dispatchEvent(new PointerEvent('pointerout', { bubbles: true, relatedTarget: null, pointerType: 'mouse' }));
    });
    await expect.poll(() => page.getByTestId('flow-overlay').count()).toBe(0);
  });
});
