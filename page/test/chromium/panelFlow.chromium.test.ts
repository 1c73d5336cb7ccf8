// Over the whole instrument panel at every size a player meets, in both languages, each module
// hovered in turn: the signal-flow labels keep off the controls, readouts and module titles,
// beside their own lines and in the part of the window the panel shows; no line runs over a
// control of a module it does not join; the module's title stays whole beside its copy and paste
// icons, which cover nothing. Windows below the minimum (scrolled) too. The pictures are kept. (Learn targets and
// what stays behind: panelOverlays.chromium.test.ts.)
import type { Page } from 'playwright-core';
import { keepScreenshot } from './browser';
import type { FakeHost } from './fakeHost';
import { flowFaults, stripFaults } from './panelChecks';
import { dumps, kLanguages, kSmallSizes, panelPerCase, setExpanded, table } from './panelSession';
import { indexOfName } from './viewSession';

const panel = panelPerCase();

/** Every module hovered in turn (scrolled into the window where it must be): the faults of the lines each draws. */
async function faultsOfEveryModule(page: Page, host: FakeHost, shot: (id: string) => string | null): Promise<string[]> {
  if ((await page.getByTestId('flow-toggle').getAttribute('aria-pressed')) !== 'true') await page.getByTestId('flow-toggle').click();
  // The conditions that draw the most labelled lines: PWM from LFO-1, the VCF from ENV-1, vibrato, sync 1→2.
  const values: [string, number][] = [['Upper PWM Source', 0.5], ['Upper VCF Env Select', 0], ['AT Mode', 0], ['Upper VCO Sync', 0.5]];
  await host.run(values.map(([n, v]) => `SPVFD(${indexOfName(dumps, n)}, ${v.toFixed(6)})`).join('; '));
  await host.settled();
  // Passive modules (the patch row's) never draw lines: not waited for.
  const modules = await page.locator('[data-flow-id]:not([data-flow-passive])').evaluateAll((els) =>
    els.filter((e) => Number(getComputedStyle(e.closest('[data-testid$="-area"]') ?? e).opacity) > 0).map((e) => e.getAttribute('data-flow-id')!),
  );
  expect(modules.length).toBeGreaterThan(10);
  const faults: string[] = [];
  for (const id of modules) {
    await page.locator(`[data-flow-id="${id}"] header`).hover();
    const drawn = await page
      .getByTestId('flow-overlay')
      .waitFor({ timeout: 2000 })
      .then(() => true)
      .catch(() => false);
    if (!drawn) continue;
    // The module's copy and paste icons show a moment after the pointer came, and the labels
    // move off them: the check is of that settled panel.
    if (await page.locator(`[data-flow-id="${id}"] [data-module-kind]`).count()) await page.locator(`[data-flow-id="${id}"] header button`).first().waitFor();
    await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
    faults.push(...(await flowFaults(page, id.split(':')[0])).map((f) => `${id}: ${f}`));
    faults.push(...(await stripFaults(page, id)).map((f) => `${id} hovered: ${f}`));
    const name = shot(id);
    if (name) await keepScreenshot(page, name);
  }
  return faults;
}

const kShown = ['upper:vca', 'upper:vco-1', 'upper:vcf', 'upper:pwm', 'upper:glide', 'upper:after-touch'];

describe('the signal-flow labels and lines keep off the controls', () => {
  it.each(table)('at %s (%s)', async (name, lang, size) => {
    const host = await panel.start(size, lang);
    const faults = await faultsOfEveryModule(panel.page(), host, (id) => (kShown.includes(id) ? `flow-${name}-${lang}-${id.replace(':', '-')}` : null));
    expect(faults).toEqual([]);
  });

  // One session a size: both languages, collapsed and (where the screen allows) expanded. Up to
  // four passes over the whole panel, each as long as a case above: their time, not one pass's.
  it.each(kSmallSizes.map((size) => [size.name, size] as const))('below the minimum, at %s', async (name, size) => {
    const host = await panel.start(size, 'en');
    const page = panel.page();
    const faults: string[] = [];
    for (const lang of kLanguages) {
      if (lang === 'ja') await page.getByRole('radio', { name: 'JA' }).first().click();
      for (const expanded of (size.screen?.height ?? size.height) >= 1000 ? [false, true] : [false]) {
        await setExpanded({ page }, host, expanded);
        const layout = `${lang}, ${expanded ? 'expanded' : 'collapsed'}`;
        const shot = (id: string) => (kShown.includes(id) ? `flow-small-${name}-${lang}-${expanded ? 'expanded' : 'collapsed'}-${id.replace(':', '-')}` : null);
        faults.push(...(await faultsOfEveryModule(page, host, shot)).map((f) => `${layout}: ${f}`));
      }
    }
    expect(faults).toEqual([]);
  }, 4 * 120000);
});
