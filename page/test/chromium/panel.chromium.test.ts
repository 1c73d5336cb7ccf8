// The whole instrument panel measured at every size a player meets, in both languages: nothing
// scrolls, no control, caption or readout leaves its module or lies over another, no text is cut,
// sliders stand in line with room to travel, the effect knobs stand in one row; the effect
// program's panel too. The pictures are kept. (Flow and learn: panelOverlays.chromium.test.ts.)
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

