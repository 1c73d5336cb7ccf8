// The whole instrument panel measured at every size a player meets, in both languages: nothing
// scrolls, no control, caption or readout leaves its module or lies over another, no text is cut,
// sliders stand in line with room to travel, the effect knobs stand in one row; the effect
// program's panel too. The pictures are kept. (Flow: panelFlow.chromium.test.ts; learn:
// panelOverlays.chromium.test.ts.)
import { kCollapsedNeeds, kExpandedNeeds } from '../../src/stores/fittingScale';
import { keepScreenshot, openSession, type Session } from './browser';
import type { FakeHost } from './fakeHost';
import { layoutFaults } from './panelChecks';
import { dumps, kLanguages, kChain, slotType, startPanel, table, type Size } from './panelSession';
import { startView } from './viewSession';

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

describe('the panel fits', () => {
  it.each(table)('at %s (%s)', async (name, lang, size) => {
    await start(size, lang);
    const faults: string[] = [];
    // The eight-knob chorus, then the reverb: both editors keep their knobs in one row.
    for (const slot of [0, 4]) {
      await s!.page.getByTestId(`slot-name-${slot}`).click();
      await s!.page.mouse.move(0, 0);
      faults.push(...(await layoutFaults(s!.page)).map((f) => `slot ${slot + 1} shown: ${f}`));
      await keepScreenshot(s!.page, `panel-${name}-${lang}-slot${slot + 1}`);
    }
    expect(faults).toEqual([]);
  });
});

describe('the panel fits at every height its scale is read from', () => {
  // A window wide enough for scale 8, at each height the scale is read from and halfway between:
  // the height alone picks the scale, and the panel measured for it must not scroll. Windows up
  // to 5000 px high draw slowly on a loaded machine, hence the longer time allowed.
  const layouts = [
    ['collapsed', kCollapsedNeeds],
    ['expanded', kExpandedNeeds],
  ] as const;
  it.each(layouts.flatMap(([layout, needs]) => kLanguages.map((lang) => [layout, lang, needs] as const)))(
    '%s (%s)',
    async (layout, lang, needs) => {
      const expanded = layout === 'expanded';
      const heights = needs.flatMap(([, h], i) => (i + 1 < needs.length ? [h, Math.round((h + needs[i + 1][1]) / 2)] : [h, h + 100]));
      await start({ name: layout, width: 1180, height: expanded ? 1000 : 760, expanded }, lang);
      const faults: string[] = [];
      for (const height of heights.filter((h) => h >= (expanded ? 1000 : 650))) {
        await s!.page.setViewportSize({ width: 3400, height });
        // The scale follows a resize a frame later: read once the view has kept its size for a frame.
        const view = await s!.page.evaluate(async (h) => {
          const v = document.querySelector('[data-view]') as HTMLElement;
          const read = () => ({ sw: v.scrollWidth, sh: v.scrollHeight, cw: v.clientWidth, ch: v.clientHeight });
          const frame = () => new Promise((r) => requestAnimationFrame(r));
          let last = '';
          for (;;) {
            await frame();
            const now = read();
            if (now.ch === h && JSON.stringify(now) === last) return now;
            last = JSON.stringify(now);
          }
        }, height);
        if (view.sh > view.ch || view.sw > view.cw) faults.push(`at 3400 × ${height}: the view scrolls, ${view.sw} × ${view.sh}`);
      }
      expect(faults).toEqual([]);
    },
    240000,
  );
});

describe('the effect program fits', () => {
  it.each(kLanguages)('at 900 × 200 with every slot filled (%s)', async (lang) => {
    s = await openSession();
    const host = await startView(s, dumps, { variant: 'fx' }, { width: 900, height: 200 });
    await host.run(kChain.map((type, slot) => `SPVFD(${slotType(slot)}, ${(type / 15).toFixed(6)})`).join('; '));
    if (lang === 'ja') await s.page.getByRole('radio', { name: 'JA' }).first().click();
    const faults: string[] = [];
    for (const slot of [0, 4]) {
      await s.page.getByTestId(`slot-name-${slot}`).click();
      await s.page.mouse.move(0, 0);
      await host.settled();
      faults.push(...(await layoutFaults(s.page)).map((f) => `slot ${slot + 1} shown: ${f}`));
      await keepScreenshot(s.page, `panel-fx-${lang}-slot${slot + 1}`);
    }
    expect(faults).toEqual([]);
  });
});

