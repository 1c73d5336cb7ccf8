// Over the whole instrument panel at every size a player meets, in both languages: the
// signal-flow labels keep off the controls and readouts and beside their own lines, lines take the
// gaps between modules; every control of both parts is a learn target; no tooltip or overlay is left
// behind. The pictures are kept.
import { keepScreenshot, type Session } from './browser';
import type { FakeHost } from './fakeHost';
import { flowFaults, layoutFaults, learnFaults } from './panelChecks';
import { dumps, kSizes, startPanel, table, type Size } from './panelSession';
import { indexOfName } from './viewSession';

let s: Session | undefined;
afterEach(async () => {
  await s?.close();
  s = undefined;
});

async function start(size: Size, lang: 'en' | 'ja'): Promise<FakeHost> {
  const started = await startPanel(size, lang);
  s = started.s;
  return started.host;
}

describe('the signal-flow labels and lines keep off the controls', () => {
  it.each(table)('at %s (%s)', async (name, lang, size) => {
    const host = await start(size, lang);
    const page = s!.page;
    if ((await page.getByTestId('flow-toggle').getAttribute('aria-pressed')) !== 'true') await page.getByTestId('flow-toggle').click();
    // The conditions that draw the most labelled lines: PWM from LFO-1, the VCF from ENV-1, vibrato, sync 1→2.
    const values: [string, number][] = [['Upper PWM Source', 0.5], ['Upper VCF Env Select', 0], ['AT Mode', 0], ['Upper VCO Sync', 0.5]];
    await host.run(values.map(([n, v]) => `SPVFD(${indexOfName(dumps, n)}, ${v.toFixed(6)})`).join('; '));
    await host.settled();
    const modules = await page.locator('[data-flow-id]').evaluateAll((els) =>
      els.filter((e) => Number(getComputedStyle(e.closest('[data-testid$="-area"]') ?? e).opacity) > 0).map((e) => e.getAttribute('data-flow-id')!),
    );
    const faults: string[] = [];
    for (const id of modules) {
      await page.locator(`[data-flow-id="${id}"] header`).hover();
      const drawn = await page
        .getByTestId('flow-overlay')
        .waitFor({ timeout: 2000 })
        .then(() => true)
        .catch(() => false);
      if (!drawn) continue;
      faults.push(...(await flowFaults(page, id.split(':')[0])).map((f) => `${id}: ${f}`));
      if (['upper:vca', 'upper:vco-1', 'upper:vcf', 'upper:pwm'].includes(id)) await keepScreenshot(page, `flow-${name}-${lang}-${id.replace(':', '-')}`);
    }
    expect(modules.length).toBeGreaterThan(10);
    expect(faults).toEqual([]);
  });
});

describe('every control of both parts is a learn target', () => {
  it.each(table)('at %s (%s)', async (name, lang, size) => {
    await start(size, lang);
    const page = s!.page;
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
    const host = await start({ name: 'expandable', width: 1180, height: 1000 }, 'en');
    const page = s!.page;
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
    await start(kSizes[1], 'en');
    const page = s!.page;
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
