// The whole instrument panel measured at every size a player meets, in both languages: nothing
// scrolls, no control, caption or readout leaves its module or lies over another, no text is cut,
// sliders stand in line with room to travel, the effect knobs stand in one row; the effect
// program's panel too. Windows below the minimum (a small screen at interface scale 2) keep their
// smallest layout and scroll it, and a wheel that scrolls them never turns a knob that slides under
// the pointer. The pictures are kept. (Flow: panelFlow.chromium.test.ts; learn:
// panelOverlays.chromium.test.ts.)
import { kGesturePauseMs } from '../../src/controls/logic/wheelGesture';
import { kCollapsedNeeds, kExpandedNeeds } from '../../src/stores/fittingScale';
import { keepScreenshot, openSession, type Session } from './browser';
import type { FakeHost } from './fakeHost';
import { layoutFaults } from './panelChecks';
import { dumps, kLanguages, kChain, kSmallSizes, setExpanded, slotType, startPanel, table, type Size } from './panelSession';
import { indexOfName, spvfui, startView } from './viewSession';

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

describe('below the minimum the panel keeps its smallest layout and scrolls', () => {
  // One session a size: both languages, collapsed and (where the screen allows) expanded. The
  // content keeps the smallest layout's size (910 × 582; 910 × 1000 expanded) and nothing in it
  // overlaps or is cut.
  it.each(kSmallSizes.map((size) => [size.name, size] as const))('at %s', async (name, size) => {
    const host = await start(size, 'en');
    const faults: string[] = [];
    for (const lang of kLanguages) {
      if (lang === 'ja') await s!.page.getByRole('radio', { name: 'JA' }).first().click();
      // Expanding needs a screen the expanded minimum fits on: a short screen refuses it.
      for (const expanded of (size.screen?.height ?? size.height) >= 1000 ? [false, true] : [false]) {
        await setExpanded(s!, host, expanded);
        const layout = `${lang}, ${expanded ? 'expanded' : 'collapsed'}`;
        const content = await s!.page.getByTestId('synth-content').evaluate((e) => [e.getBoundingClientRect().width, e.getBoundingClientRect().height]);
        const wanted = [Math.max(910, size.width), Math.max(expanded ? 1000 : 582, size.height)];
        if (content.some((v, i) => Math.abs(v - wanted[i]) > 1)) faults.push(`${layout}: the content is ${content.join(' × ')}, not ${wanted.join(' × ')}`);
        faults.push(...(await layoutFaults(s!.page, { scrolls: true })).map((f) => `${layout}: ${f}`));
        await keepScreenshot(s!.page, `panel-${name}-${lang}-${expanded ? 'expanded' : 'collapsed'}`);
      }
    }
    expect(faults).toEqual([]);
  });

  it('a wheel gesture begun over the panel scrolls it past a knob and changes nothing; one begun on the knob turns it', async () => {
    const host = await start(kSmallSizes[0], 'en');
    const page = s!.page;
    const tune = page.locator('[data-flow-id="upper:vco-2"] [role="slider"][aria-label="TUNE"]');
    const fine = indexOfName(dumps, 'Upper VCO2 Fine');
    // The knob's column brought into the window (the content is wider too), then a point straight
    // above the knob that no control takes the wheel at: where the pointer rests.
    const at = await tune.evaluate((knob) => {
      const view = knob.closest('[data-view]')!;
      view.scrollLeft = knob.getBoundingClientRect().left - innerWidth / 2;
      const r = knob.getBoundingClientRect();
      const x = r.left + r.width / 2;
      const takers = '[role="slider"], [role="radiogroup"], [role="radio"], button, input';
      for (let y = Math.floor(r.top) - 2; y > 0; y--) {
        const el = document.elementFromPoint(x, y);
        if (el && !el.closest(takers)) return { x, y, below: r.top + r.height / 2 - y };
      }
      return null;
    });
    expect(at).not.toBeNull();
    // Every notch's target is noted: the knob must really pass under the pointer.
    await page.evaluate(() => {
      const w = window as unknown as { __onKnob: number };
      w.__onKnob = 0;
      const knob = document.querySelector('[data-flow-id="upper:vco-2"] [role="slider"][aria-label="TUNE"]')!;
      window.addEventListener('wheel', (e) => (w.__onKnob += knob.contains(e.target as Node) ? 1 : 0), { capture: true });
    });
    const view = page.locator('[data-view]');
    const scrollTop = () => view.evaluate((v) => v.scrollTop);
    const before = await tune.getAttribute('aria-valuenow');
    await page.mouse.move(at!.x, at!.y);
    // Notch by notch, each once the page has moved (a smooth scroll takes a few frames), until
    // the knob has passed the pointer or the page can go no further. Each notch carries the time
    // a hand turning the wheel gives it, 120 ms after the one before, however long a busy
    // machine takes to deliver it and scroll: the gesture is one the player made without pausing.
    const input = await page.context().newCDPSession(page);
    const notchGap = 0.12;
    expect(notchGap * 1000).toBeLessThan(kGesturePauseMs);
    let notchTime = Date.now() / 1000;
    for (let scrolled = 0; scrolled < at!.below + 40; ) {
      await input.send('Input.dispatchMouseEvent', { type: 'mouseWheel', x: at!.x, y: at!.y, deltaX: 0, deltaY: 30, timestamp: notchTime });
      notchTime += notchGap;
      const moved = await view
        .evaluate((v, from) => new Promise<boolean>((done) => {
          const until = performance.now() + 5000;
          const look = () => (v.scrollTop > from ? done(true) : performance.now() > until ? done(false) : requestAnimationFrame(look));
          look();
        }), scrolled);
      if (!moved) break;
      scrolled = await scrollTop();
    }
    await input.detach();
    expect(await scrollTop()).toBeGreaterThan(at!.below);
    expect(await page.evaluate(() => (window as unknown as { __onKnob: number }).__onKnob)).toBeGreaterThan(0);
    await host.settled();
    expect(spvfui(host).filter((m) => m.paramIdx === fine)).toEqual([]);
    expect(await tune.getAttribute('aria-valuenow')).toBe(before);

    // The pointer put on the knob: a new gesture, which turns it and leaves the page where it is.
    const top = await scrollTop();
    const box = (await tune.boundingBox())!;
    await page.mouse.move(box.x + box.width / 2 + 6, box.y + box.height / 2);
    await page.mouse.wheel(0, -30);
    await expect.poll(() => spvfui(host).filter((m) => m.paramIdx === fine).length).toBe(1);
    expect(await scrollTop()).toBe(top);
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

