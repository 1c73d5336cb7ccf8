// Over the whole instrument panel at every size a player meets, in both languages: the
// signal-flow labels keep off the controls, readouts and module titles and beside their own
// lines, and lines take the gaps between modules. The pictures are kept. (Learn targets and what stays behind:
// panelOverlays.chromium.test.ts.)
import { keepScreenshot } from './browser';
import { flowFaults } from './panelChecks';
import { dumps, panelPerCase, table } from './panelSession';
import { indexOfName } from './viewSession';

const panel = panelPerCase();

describe('the signal-flow labels and lines keep off the controls', () => {
  it.each(table)('at %s (%s)', async (name, lang, size) => {
    const host = await panel.start(size, lang);
    const page = panel.page();
    if ((await page.getByTestId('flow-toggle').getAttribute('aria-pressed')) !== 'true') await page.getByTestId('flow-toggle').click();
    // The conditions that draw the most labelled lines: PWM from LFO-1, the VCF from ENV-1, vibrato, sync 1→2.
    const values: [string, number][] = [['Upper PWM Source', 0.5], ['Upper VCF Env Select', 0], ['AT Mode', 0], ['Upper VCO Sync', 0.5]];
    await host.run(values.map(([n, v]) => `SPVFD(${indexOfName(dumps, n)}, ${v.toFixed(6)})`).join('; '));
    await host.settled();
    // Passive modules (the patch row's) never draw lines: not waited for.
    const modules = await page.locator('[data-flow-id]:not([data-flow-passive])').evaluateAll((els) =>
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
      // The module's copy and paste icons show a moment after the pointer came, and the labels
      // move off them: the check is of that settled panel.
      if (await page.locator(`[data-flow-id="${id}"] [data-module-kind]`).count())
        await page.locator(`[data-flow-id="${id}"] header button`).first().waitFor();
      await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
      faults.push(...(await flowFaults(page, id.split(':')[0])).map((f) => `${id}: ${f}`));
      if (['upper:vca', 'upper:vco-1', 'upper:vcf', 'upper:pwm'].includes(id)) await keepScreenshot(page, `flow-${name}-${lang}-${id.replace(':', '-')}`);
    }
    expect(modules.length).toBeGreaterThan(10);
    expect(faults).toEqual([]);
  });
});
