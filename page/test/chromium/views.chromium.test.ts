// The instrument view, the effect chain editor and the effect view in Chromium against FakeHost:
// which control sends which index, dimming, the flow overlay, the grip, the update check, the
// chain's edits and clipboard, and the screenshots kept for a person to look at.
import type { Page } from 'playwright-core';
import { builtPageUrl, keepScreenshot, openSession, type Session } from './browser';
import { FakeHost, loadDumps, type HostScript } from './fakeHost';
import { indexOfName, spvfui, startView, surfaceShown } from './viewSession';

const dumps = loadDumps();
/** What a musician handles or reads as a control: knobs, sliders, switches, buttons, menus, the envelope editors and the captions. */
const kControlSelector = '[data-view] :is([role="slider"], [role="radio"], button, [role="button"], [role="combobox"], input, [role="group"], [data-hint-label])';
let s: Session;

beforeEach(async () => {
  s = await openSession();
});
afterEach(async () => {
  await s?.close();
});

const start = (script: HostScript = {}, size = { width: 1180, height: 760 }) => startView(s, dumps, script, size);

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

  it('expanded at its minimum, 1180 × 1000, shows both panels without scrolling, in both languages', async () => {
    const host = await start({}, { width: 1180, height: 1000 });
    await host.samfdText(201, JSON.stringify({ expandedTones: true }));
    await s.page.getByTestId('lower-area').waitFor();
    await expect.poll(async () => (await noScrollBars(s.page)).sh).toBeLessThanOrEqual(1000);
    const dims = await noScrollBars(s.page);
    expect(dims.sw).toBeLessThanOrEqual(dims.cw);
    // The bottom row ends inside the window, and the tone panels keep sliders and knobs usable.
    const bottom = (await s.page.getByTestId('bottom-row').boundingBox())!;
    expect(bottom.y + bottom.height).toBeLessThanOrEqual(1000);
    const knob = (await s.page.locator('[data-flow-id="lower:vcf"] [role="slider"]').first().boundingBox())!;
    expect(knob.height).toBeGreaterThanOrEqual(18);
    expect(await overflowingText(s.page)).toEqual([]);
    await keepScreenshot(s.page, 'synth-expanded-min-en');
    await s.page.getByRole('radio', { name: 'JA' }).first().click();
    expect((await noScrollBars(s.page)).sh).toBeLessThanOrEqual(1000);
    expect(await overflowingText(s.page)).toEqual([]);
    await keepScreenshot(s.page, 'synth-expanded-min-ja');
  });

  it.each([
    ['synth', { width: 1180, height: 760 }],
    ['fx', { width: 900, height: 200 }],
  ] as const)('a drag across the %s view selects no text', async (variant, size) => {
    await start({ variant }, size);
    await s.page.mouse.move(4, 4);
    await s.page.mouse.down();
    await s.page.mouse.move(size.width - 30, size.height - 30, { steps: 8 });
    await s.page.mouse.up();
    expect(await s.page.evaluate(() => window.getSelection()?.toString() ?? '')).toBe('');
    expect(await s.page.evaluate(() => getComputedStyle(document.body).userSelect)).toBe('none');
  });
});

/**
 * Captions and readouts that are cut (their text wider than their box, or past their module) or
 * that run into another text of the same module or of the bottom row.
 */
async function cutOrCrowdedText(page: Page): Promise<string[]> {
  return page.evaluate(() => {
    const out: string[] = [];
    const groups = document.querySelectorAll('[data-view] [data-flow-id], [data-testid="bottom-row"] > *');
    groups.forEach((g) => {
      const frame = g.getBoundingClientRect();
      const name = g.getAttribute('data-flow-id') ?? 'bottom row';
      const texts: { text: string; r: DOMRect }[] = [];
      const walker = document.createTreeWalker(g, NodeFilter.SHOW_TEXT);
      for (let n = walker.nextNode(); n; n = walker.nextNode()) {
        const text = n.textContent?.trim();
        const el = n.parentElement!;
        if (!text || el.closest('svg, [aria-hidden="true"], [role="tooltip"]')) continue;
        const range = document.createRange();
        range.selectNodeContents(n);
        const r = range.getBoundingClientRect();
        if (r.width === 0 || getComputedStyle(el).visibility === 'hidden') continue;
        if (el.scrollWidth > el.clientWidth + 1 && getComputedStyle(el).overflow !== 'visible') out.push(`${name}: "${text}" cut`);
        else if (r.left < frame.left - 1 || r.right > frame.right + 1) out.push(`${name}: "${text}" past the module`);
        texts.push({ text, r });
      }
      for (let i = 0; i < texts.length; i++)
        for (let j = i + 1; j < texts.length; j++) {
          const a = texts[i].r;
          const b = texts[j].r;
          const w = Math.min(a.right, b.right) - Math.max(a.left, b.left);
          const h = Math.min(a.bottom, b.bottom) - Math.max(a.top, b.top);
          // Lines of one readout may touch by their fonts' spacing; text that runs together overlaps.
          if (w > 1 && h > 0.5 * Math.min(a.height, b.height)) out.push(`${name}: "${texts[i].text}" runs into "${texts[j].text}"`);
        }
    });
    return out;
  });
}

describe('captions and readouts fit', () => {
  it.each(['en', 'ja'])('at the minimum size, 910 × 650 (%s)', async (lang) => {
    await start({}, { width: 910, height: 650 });
    if (lang === 'ja') await s.page.getByRole('radio', { name: 'JA' }).first().click();
    await keepScreenshot(s.page, `synth-minimum-${lang}`);
    expect(await cutOrCrowdedText(s.page)).toEqual([]);
  });

  // The panel grows its controls and texts with the window: scale 1.5 at 1390 × 788, 2 at 1540 × 816.
  it.each([
    [1.5, { width: 1390, height: 788 }],
    [2, { width: 1540, height: 816 }],
  ])('at interface scale %d, in both languages', async (scale, size) => {
    await start({}, size);
    await keepScreenshot(s.page, `synth-scale-${scale}-en`);
    expect(await cutOrCrowdedText(s.page)).toEqual([]);
    await s.page.getByRole('radio', { name: 'JA' }).first().click();
    await keepScreenshot(s.page, `synth-scale-${scale}-ja`);
    expect(await cutOrCrowdedText(s.page)).toEqual([]);
  });
});

const slotType = (slot: number) => 117 + 9 * slot;

describe('effect chain editor', () => {
  it('Delay in an empty slot writes its type and defaults as gestures; the type menu is kept as a picture', async () => {
    const host = await start();
    await s.page.getByTestId('slot-type-1').click();
    await s.page.getByRole('menuitem', { name: 'Delay' }).waitFor();
    await surfaceShown(s.page, '.MuiMenu-paper');
    await keepScreenshot(s.page, 'chain-type-menu');
    await s.page.getByRole('menuitem', { name: 'Delay' }).click();
    await host.settled();
    const writes = new Map(spvfui(host).map((m) => [m.paramIdx, m.value]));
    expect(writes.get(slotType(1))).toBeCloseTo(4 / 15, 9);
    const v = (p: number) => writes.get(slotType(1) + 1 + p);
    expect([v(0), v(1), v(2), v(3), v(4), v(5), v(6), v(7)]).toEqual([0, 0.5455, 0.7707, 0, 0.4, 0.7738, 0.5, 0.3]);
    expect(host.messages('BPCFUI')).toHaveLength(9);
    expect(host.messages('EPCFUI')).toHaveLength(9);
    // One Time knob, the synced one, reading 1/8.
    const editor = s.page.getByTestId('slot-editor');
    expect(await editor.getByRole('slider', { name: 'Time' }).count()).toBe(1);
    expect(await editor.getByRole('slider', { name: 'Time' }).getAttribute('aria-valuetext')).toBe('1/8');
  });

  // A real pointer drag in small steps: the drag starts after 5 px and follows the pointer.
  it('slot 1 dropped on 4 rewrites slots 1–4 as gestures and moves the selection from 3 to 2', async () => {
    const host = await start();
    for (let s0 = 0; s0 < 5; s0++) await host.run(`SPVFD(${slotType(s0)}, ${((s0 + 1) / 15).toFixed(6)})`);
    await s.page.getByTestId('slot-name-2').click();
    const from = (await s.page.getByTestId('slot-name-0').boundingBox())!;
    const to = (await s.page.getByTestId('slot-name-3').boundingBox())!;
    host.posted.length = 0;
    await s.page.mouse.move(from.x + from.width / 2, from.y + from.height / 2);
    await s.page.mouse.down();
    for (let k = 1; k <= 12; k++) {
      await s.page.mouse.move(from.x + from.width / 2 + ((to.x - from.x) * k) / 12, from.y + from.height / 2);
      await s.page.waitForTimeout(20);
    }
    await s.page.mouse.up();
    await host.settled();
    const types = new Map(spvfui(host).filter((m) => [0, 1, 2, 3, 4].some((k) => m.paramIdx === slotType(k))).map((m) => [m.paramIdx, Math.round(m.value * 15)]));
    expect([0, 1, 2, 3].map((k) => types.get(slotType(k)))).toEqual([2, 3, 4, 1]);
    expect(types.has(slotType(4))).toBe(false);
    expect(host.messages('SPVFUI')).toHaveLength(40);
    expect(host.messages('BPCFUI')).toHaveLength(40);
    expect(await s.page.locator('[data-slot="1"]').getAttribute('data-selected')).toBe('true');
  });

  it('Alt+arrows on a focused slot move it one place with the same writes as a drag, kept from the host and announced', async () => {
    const host = await start();
    for (let s0 = 0; s0 < 5; s0++) await host.run(`SPVFD(${slotType(s0)}, ${((s0 + 1) / 15).toFixed(6)})`);
    await s.page.getByTestId('slot-name-2').click();
    await s.page.getByTestId('slot-name-0').focus();
    await host.settled();
    host.posted.length = 0;
    await s.page.keyboard.press('Alt+ArrowRight');
    await host.settled();
    const types = () => new Map(spvfui(host).filter((m) => [0, 1, 2, 3, 4].some((k) => m.paramIdx === slotType(k))).map((m) => [m.paramIdx, Math.round(m.value * 15)]));
    expect([...types()].sort((x, y) => x[0] - y[0])).toEqual([[slotType(0), 2], [slotType(1), 1]]);
    expect(host.messages('SPVFUI')).toHaveLength(20);
    expect(host.messages('BPCFUI')).toHaveLength(20);
    expect(host.messages('EPCFUI')).toHaveLength(20);
    // The moved effect keeps the focus; selection stays on its slot; nothing went to the host window.
    expect(await s.page.evaluate(() => document.activeElement?.getAttribute('data-testid'))).toBe('slot-name-1');
    expect(await s.page.locator('[data-slot="2"]').getAttribute('data-selected')).toBe('true');
    expect(await s.page.getByTestId('chain-announcement').innerText()).toBe('Synth Chorus moved from slot 1 to slot 2');
    // Further right, then back: the edges go no further.
    host.posted.length = 0;
    for (const key of ['Alt+ArrowRight', 'Alt+ArrowRight', 'Alt+ArrowRight', 'Alt+ArrowRight']) await s.page.keyboard.press(key);
    await host.settled();
    expect(await s.page.evaluate(() => document.activeElement?.getAttribute('data-testid'))).toBe('slot-name-4');
    expect(await s.page.getByTestId('slot-name-4').innerText()).toBe('Synth Chorus');
    expect(host.messages('SPVFUI')).toHaveLength(60);
    expect(await s.page.locator('[data-slot="1"]').getAttribute('data-selected')).toBe('true');
    expect(host.appMessages(212)).toHaveLength(0);
    // Any other key on the card still reaches the host: notes keep playing.
    await s.page.keyboard.press('KeyA');
    await expect.poll(() => host.appMessages(212).length).toBe(2);
  });

  it('a pasted chain of three slots changes slots 1–3 only; a module document is refused', async () => {
    const host = await start();
    const chain = JSON.stringify({ format: 'morva7-effect-chain', version: 1, slots: [1, 2, 3].map((t) => ({ type: t, bypass: false, params: [0.5, 2, 'x'] })) });
    // The button says how a paste went for about a second: every state it shows is kept, so a
    // slow machine cannot miss it.
    await s.page.getByTestId('chain-paste').evaluate((el) => {
      const seen: string[] = [];
      (window as unknown as { pasteFeedback: string[] }).pasteFeedback = seen;
      const note = () => seen.push(`${el.getAttribute('data-feedback')}:${el.textContent}`);
      new MutationObserver(note).observe(el, { subtree: true, childList: true, characterData: true, attributes: true });
    });
    const feedback = () => s.page.evaluate(() => (window as unknown as { pasteFeedback: string[] }).pasteFeedback);
    await s.page.getByTestId('chain-paste').click();
    await host.samfdText(217, chain);
    await expect.poll(feedback).toContain('done:Pasted');
    await host.settled();
    const touched = new Set(spvfui(host).map((m) => m.paramIdx));
    expect([...touched].every((i) => (i >= 117 && i < 144) || (i >= 163 && i <= 165))).toBe(true);
    expect(spvfui(host).find((m) => m.paramIdx === 119)!.value).toBe(1);
    host.posted.length = 0;
    await s.page.getByTestId('chain-paste').click();
    await host.samfdText(217, '{"format":"morva7-module","version":1,"slots":[{"type":1,"params":[]}]}');
    await expect.poll(feedback).toContain('refused:Paste');
    await host.settled();
    expect(host.messages('SPVFUI')).toHaveLength(0);
  });

  it('type 15 reads "— slot n: Off —"', async () => {
    const host = await start();
    await host.run(`SPVFD(${slotType(2)}, 1.000000)`);
    await s.page.getByTestId('slot-name-2').click();
    expect(await s.page.getByTestId('slot-name-2').innerText()).toBe('Off');
    expect(await s.page.getByTestId('slot-editor').innerText()).toBe('— slot 3: Off —');
  });
});

describe('update check', () => {
  it('with no web service built in, the page asks no server and shows no badge', async () => {
    const requests: string[] = [];
    s.page.on('request', (r) => {
      if (/^(https?|wss?):/.test(r.url())) requests.push(r.url());
    });
    const host = new FakeHost(s.page, dumps, {});
    await host.install();
    await s.page.goto(builtPageUrl());
    await s.page.waitForFunction(() => typeof (window as any).SPVFD === 'function');
    await host.sendInitialState();
    await s.page.locator('[data-view="synth"]').waitFor();
    await s.page.locator('header[data-update-check="answered"]').waitFor();
    await host.settled();
    expect(await s.page.getByTestId('update-badge').count()).toBe(0);
    expect(requests).toEqual([]);
  });
});

describe('signal flow', () => {
  it('VCO-1 hovered: no hard-sync line with sync Off, one with 1→2; nothing with the overlay off', async () => {
    const host = await start();
    const flowOn = await s.page.getByTestId('flow-toggle').getAttribute('aria-pressed');
    if (flowOn !== 'true') await s.page.getByTestId('flow-toggle').click();
    await s.page.locator('[data-flow-id="upper:vco-1"] header').hover();
    await s.page.getByTestId('flow-overlay').waitFor();
    expect(await s.page.locator('[data-kind="sync"] path').count()).toBe(0);
    await host.run('SPVFD(62, 0.500000)');
    await expect.poll(() => s.page.locator('[data-kind="sync"] path').count()).toBe(2);
    await keepScreenshot(s.page, 'flow-overlay');
    await s.page.getByTestId('flow-toggle').click();
    await s.page.locator('[data-flow-id="upper:vco-1"] header').hover();
    expect(await s.page.locator('[data-testid="flow-overlay"] path').count()).toBe(0);
  });
});

describe('signal flow: gating, labels, dimming and the amp line', () => {
  const flowOn = async () => {
    if ((await s.page.getByTestId('flow-toggle').getAttribute('aria-pressed')) !== 'true') await s.page.getByTestId('flow-toggle').click();
  };
  const edges = () => s.page.locator('[data-testid="flow-overlay"] [data-flow-edge]').evaluateAll((els) => els.map((e) => e.getAttribute('data-flow-edge')).sort());
  const frameOpacity = (id: string) => s.page.locator(`[data-flow-id="${id}"]`).evaluate((e) => getComputedStyle(e).opacity);
  const [env1Dynamics, env2Dynamics] = [indexOfName(dumps, 'Upper ENV1 Dynamics'), indexOfName(dumps, 'Upper ENV2 Dynamics')];

  it('DYNAMICS On reaches both envelopes; a rest on its control dims the rest and follows a changed value', async () => {
    const host = await start();
    await flowOn();
    // Option 0 is On for the envelopes' dynamics switches.
    await host.run(`SPVFD(${env1Dynamics}, 0.000000); SPVFD(${env2Dynamics}, 0.000000)`);
    await s.page.locator('[data-flow-id="upper:dynamics"] header').hover();
    await expect.poll(edges).toEqual(['dynamics>env-1', 'dynamics>env-2']);
    await s.page.locator('[data-flow-id="upper:dynamics"]').getByRole('slider', { name: 'TIME' }).hover();
    await expect.poll(() => frameOpacity('upper:vcf')).toBe('0.35');
    expect([await frameOpacity('upper:env-1'), await frameOpacity('upper:env-2')]).toEqual(['1', '1']);
    // Only the borders of the linked modules light up; their content keeps its colours.
    const linked = await s.page.locator('[data-flow-linked]').evaluateAll((els) => els.map((e) => e.closest('[data-flow-id]')!.getAttribute('data-flow-id')).sort());
    expect(linked).toEqual(['upper:dynamics', 'upper:env-1', 'upper:env-2']);
    expect(await s.page.locator('[data-flow-id="upper:env-1"] *').evaluateAll((els) => els.filter((e) => getComputedStyle(e).filter !== 'none').length)).toBe(0);
    await keepScreenshot(s.page, 'flow-dynamics-rest');
    // ENV-2's switch turned Off while resting: ENV-2 dims, its line goes.
    await host.run(`SPVFD(${env2Dynamics}, 1.000000)`);
    await expect.poll(() => frameOpacity('upper:env-2')).toBe('0.35');
    await expect.poll(edges).toEqual(['dynamics>env-1']);
  });

  it('a lit border ends with the hover: every module looks as before, after leaving one and after leaving the window', async () => {
    await start();
    await flowOn();
    const looks = () =>
      s.page.locator('[data-flow-id] > section').evaluateAll((els) => els.map((e) => `${e.getAttribute('aria-label')} ${getComputedStyle(e).borderTopColor} ${getComputedStyle(e.parentElement!).opacity}`));
    const before = await looks();
    // Rests on the controls of several modules, each lighting its own and its neighbours' borders.
    for (const [module, control] of [['vcf', 'FREQ'], ['env-1', 'KEY FOLLOW'], ['lfo-1', 'DELAY']]) {
      await s.page.locator(`[data-flow-id="upper:${module}"]`).getByRole('slider', { name: control }).hover();
      await expect.poll(() => s.page.locator('[data-flow-linked]').count()).toBeGreaterThan(1);
    }
    // Off the modules, onto the panel's margin.
    await s.page.mouse.move(4, 300);
    await expect.poll(() => s.page.locator('[data-flow-linked]').count()).toBe(0);
    // The dimmed modules fade back in 150 ms.
    await expect.poll(looks).toEqual(before);
    // Again, then out of the window (what Chromium sends as the pointer crosses its edge).
    await s.page.locator('[data-flow-id="upper:vco-1"]').getByRole('slider').first().hover();
    await expect.poll(() => s.page.locator('[data-flow-linked]').count()).toBeGreaterThan(1);
    await s.page.evaluate(() => document.querySelector('[data-flow-id="upper:vco-1"] [role="slider"]')!.dispatchEvent(new PointerEvent('pointerout', { bubbles: true, relatedTarget: null, pointerType: 'mouse' })));
    await expect.poll(() => s.page.locator('[data-flow-linked]').count()).toBe(0);
    // The dimmed modules fade back in 150 ms.
    await expect.poll(looks).toEqual(before);
  });

  it('shows the connection labels, and the amp line ends on the first effect slot', async () => {
    await start();
    await flowOn();
    await s.page.locator('[data-flow-id="upper:vca"] header').hover();
    await s.page.getByTestId('flow-overlay').waitFor();
    const labels = await s.page.locator('[data-flow-label]').evaluateAll((els) =>
      els.map((e) => {
        const r = e.getBoundingClientRect();
        return { text: e.textContent, shown: r.width > 0 && r.height > 0 && r.left >= 0 && r.right <= window.innerWidth && getComputedStyle(e).visibility === 'visible' };
      }),
    );
    expect(labels).toEqual(expect.arrayContaining([{ text: 'VCA LFO-1 amount (tremolo)', shown: true }, { text: 'VCA envelope (fixed)', shown: true }]));
    const end = await s.page.locator('[data-flow-edge="vca>effect-slot-1"] path').first().getAttribute('d');
    const [x, y] = end!.split(' ').slice(-2).map(Number);
    const slot = (await s.page.locator('[data-slot="0"]').boundingBox())!;
    expect(x).toBeGreaterThanOrEqual(slot.x);
    expect(x).toBeLessThanOrEqual(slot.x + slot.width);
    expect(y).toBeCloseTo(slot.y, 0);
    await keepScreenshot(s.page, 'flow-labels');
  });

  it('no connection label covers a control or its caption', async () => {
    const host = await start();
    await flowOn();
    await host.run(`SPVFD(${indexOfName(dumps, 'Upper VCO Sync')}, 0.500000)`);
    const covered: string[] = [];
    for (const module of ['vca', 'vco-1', 'vco-2', 'vcf', 'lfo-1', 'env-1', 'env-2', 'pwm']) {
      await s.page.locator(`[data-flow-id="upper:${module}"] header`).hover();
      await expect.poll(() => s.page.locator(`[data-flow-edge^="${module}>"], [data-flow-edge$=">${module}"]`).count()).toBeGreaterThan(0);
      if (module === 'vca') await keepScreenshot(s.page, 'flow-labels-vca');
      if (module === 'vco-1') await keepScreenshot(s.page, 'flow-labels-vco-1');
      if (module === 'vcf') await keepScreenshot(s.page, 'flow-labels-vcf');
      const hits = await s.page.evaluate((sel) => {
        const controls = [...document.querySelectorAll(sel)].map((c) => ({ name: c.getAttribute('aria-label') ?? c.textContent ?? '', r: c.getBoundingClientRect() }));
        const out: string[] = [];
        document.querySelectorAll('[data-flow-label]').forEach((label) => {
          const l = label.getBoundingClientRect();
          for (const c of controls) {
            const r = c.r;
            if (r.width === 0 || r.height === 0) continue;
            if (l.left < r.right && r.left < l.right && l.top < r.bottom && r.top < l.bottom) out.push(`"${label.textContent}" covers "${c.name}"`);
          }
        });
        return out;
      }, kControlSelector);
      covered.push(...hits.map((h) => `${module}: ${h}`));
    }
    expect(covered).toEqual([]);
  });

  it('comes back after a hint popover whose label the host removed while it was open', async () => {
    const host = await start({}, { width: 1180, height: 1000 });
    await flowOn();
    await host.samfdText(201, JSON.stringify({ expandedTones: true }));
    await s.page.getByTestId('lower-area').waitFor();
    await s.page.locator('[data-flow-id="lower:vcf"] [data-hint-label]').first().click();
    await s.page.getByRole('dialog').waitFor();
    await host.samfdText(201, JSON.stringify({ expandedTones: false }));
    await expect.poll(() => s.page.getByTestId('lower-area').count()).toBe(0);
    await expect.poll(() => s.page.getByRole('dialog').count()).toBe(0);
    await s.page.locator('[data-flow-id="upper:vco-1"] header').hover();
    await expect.poll(() => s.page.getByTestId('flow-overlay').count()).toBe(1);
  });
});

describe('effect view and dialogs', () => {
  it('the effect view fills 900 × 200 without lock, learn, grip or resize requests', async () => {
    const host = await start({ variant: 'fx' }, { width: 900, height: 200 });
    const dims = await noScrollBars(s.page);
    expect(dims.sh).toBeLessThanOrEqual(dims.ch);
    expect(dims.sw).toBeLessThanOrEqual(dims.cw);
    for (const id of ['chain-lock', 'cc-learn-entry', 'resize-grip']) expect(await s.page.getByTestId(id).count()).toBe(0);
    expect(await s.page.getByAltText('Morva-7 FX').count()).toBe(1);
    await keepScreenshot(s.page, 'fx-view');
    expect(host.appMessages(100)).toHaveLength(0);
  });

  it('About lists the native libraries and the packages; Escape closes it', async () => {
    await start();
    await s.page.getByTestId('maker-caption').click();
    await s.page.getByTestId('about-packages').waitFor();
    await surfaceShown(s.page, '.MuiDialog-paper');
    const native = await s.page.getByTestId('about-native').innerText();
    for (const name of ['RtAudio', 'RtMidi', 'nlohmann-json', 'VST 3 interfaces', 'stb_image_write', 'GTK', 'WebKitGTK']) expect(native).toContain(name);
    const packages = await s.page.getByTestId('about-packages').innerText();
    expect(packages).toContain('zustand');
    expect(packages).not.toContain('@babel/');
    await keepScreenshot(s.page, 'about');
    await s.page.keyboard.press('Escape');
    await expect.poll(() => s.page.getByTestId('about-packages').count()).toBe(0);
  });

  it.each(['en', 'ja'])('in the effect program (%s) About fits 900 × 200, names the effect and its licence, and closes', async (lang) => {
    await start({ variant: 'fx' }, { width: 900, height: 200 });
    await s.page.getByRole('radio', { name: lang.toUpperCase() }).first().click();
    await s.page.getByTestId('maker-caption').click();
    await surfaceShown(s.page, '.MuiDialog-paper');
    const paper = (await s.page.locator('.MuiDialog-paper').boundingBox())!;
    expect(paper.x).toBeGreaterThanOrEqual(0);
    expect(paper.y).toBeGreaterThanOrEqual(0);
    expect(paper.x + paper.width).toBeLessThanOrEqual(900);
    expect(paper.y + paper.height).toBeLessThanOrEqual(200);
    expect(await s.page.locator('#about-title').innerText()).toMatch(/^Morva-7 FX v/);
    const close = s.page.getByRole('button', { name: lang === 'en' ? 'Close' : '閉じる' });
    const box = (await close.boundingBox())!;
    expect(box.y + box.height).toBeLessThanOrEqual(200);
    // The licence is the first thing under the title, in sight without scrolling.
    const licence = s.page.getByTestId('about-license');
    expect(await licence.innerText()).toContain('GPL-3.0-or-later');
    expect((await licence.boundingBox())!.y).toBeLessThan(200);
    await keepScreenshot(s.page, `about-fx-${lang}`);
    await close.click();
    await expect.poll(() => s.page.locator('.MuiDialog-paper').count()).toBe(0);
  });

  it('in the effect program, a message box fits 900 × 200 whole, in the chosen language', async () => {
    const host = await start({ variant: 'fx' }, { width: 900, height: 200 });
    const path = '/usr/share/doc/Morva-7/Morva-7-Manual-en.pdf';
    for (const [lang, reason, title, ok, words] of [
      ['en', 'noOpener', 'Manual not opened', 'OK', 'no application for PDF files answered.'],
      ['ja', 'noOpener', 'マニュアルを開けません', 'OK', 'PDF ファイルを開くアプリケーションが応答しませんでした。'],
      ['ja', 'notFound', 'マニュアルを開けません', 'OK', '/usr/share/doc/Morva-7 に入っています。'],
    ] as const) {
      await s.page.getByRole('radio', { name: lang.toUpperCase() }).first().click();
      await host.samfdText(203, JSON.stringify({ operation: 'openManualPdf', status: 'error', reason, path, message: `English: ${reason}` }));
      await surfaceShown(s.page, '.MuiDialog-paper');
      const paper = (await s.page.locator('.MuiDialog-paper').boundingBox())!;
      expect(paper.y).toBeGreaterThanOrEqual(0);
      expect(paper.y + paper.height).toBeLessThanOrEqual(200);
      expect(await s.page.locator('.MuiDialogTitle-root').innerText()).toBe(title);
      const content = s.page.locator('.MuiDialogContent-root');
      expect(await content.innerText()).toContain(words);
      // Whole: the message needs no scrolling and no line of it is under the box's edge.
      const fit = await content.evaluate((el) => ({ scroll: el.scrollHeight, client: el.clientHeight }));
      expect(fit.scroll, `${lang} ${reason}`).toBeLessThanOrEqual(fit.client);
      const button = (await s.page.getByRole('button', { name: ok }).boundingBox())!;
      expect(button.y + button.height).toBeLessThanOrEqual(200);
      await keepScreenshot(s.page, `fx-message-${lang}-${reason}`);
      await s.page.getByRole('button', { name: ok }).click();
      await expect.poll(() => s.page.locator('.MuiDialog-paper').count()).toBe(0);
    }
  });

  it('the grip asks at most once a frame, never twice for one size, and never below the minimum', async () => {
    const host = await start({}, { width: 1180, height: 1000 });
    await host.samfdText(201, JSON.stringify({ expandedTones: true }));
    await s.page.getByTestId('lower-area').waitFor();
    await keepScreenshot(s.page, 'synth-expanded-en');
    const [x0, y0] = [1168, 988];
    await host.settled();
    host.posted.length = 0;
    // Pointer events dispatched within one task fall into one frame; then two frames pass.
    const moveInOneFrame = (moves: [number, number][], how: 'down' | 'move' | 'up' = 'move') =>
      s.page.evaluate(
        async ({ moves, how }) => {
          const el = document.querySelector('[data-testid="resize-grip"]')!;
          const event = (type: string, [x, y]: [number, number]) =>
            new PointerEvent(type, { bubbles: true, pointerId: 1, pointerType: 'mouse', isPrimary: true, buttons: how === 'up' ? 0 : 1, clientX: x, clientY: y, screenX: x, screenY: y });
          if (how === 'down') el.dispatchEvent(event('pointerdown', moves[0]));
          for (const m of moves) el.dispatchEvent(event('pointermove', m));
          if (how === 'up') el.dispatchEvent(event('pointerup', moves[moves.length - 1]));
          await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
        },
        { moves, how },
      );
    const sizes = async () => {
      await host.settled();
      const out = host.appMessages(100).map((p) => {
        const b = Buffer.from(p.msg.data as string, 'base64');
        return [b.readInt32LE(0), b.readInt32LE(4)];
      });
      host.posted.length = 0;
      return out;
    };
    await moveInOneFrame([[x0, y0]], 'down');
    expect(await sizes()).toEqual([]);
    // Wider and upwards: the height stays at the expanded minimum.
    await moveInOneFrame([[x0 + 10, y0 - 50], [x0 + 20, y0 - 100], [x0 + 30, y0 - 300]]);
    expect(await sizes()).toEqual([[1210, 1000]]);
    await moveInOneFrame([[x0 + 30, y0 - 400], [x0 + 30, y0 - 10]]);
    expect(await sizes()).toEqual([]);
    await moveInOneFrame([[x0 + 40, y0 + 60]]);
    expect(await sizes()).toEqual([[1220, 1060]]);
    await moveInOneFrame([[x0 + 40, y0 + 60]], 'up');
    expect(await sizes()).toEqual([]);
  });

  it('the grip stops on a move without a button, a cancel or a lost capture, and selects no text', async () => {
    const host = await start();
    const [x0, y0] = [1168, 748];
    await host.settled();
    // Synthetic pointer events as Chromium sends them when the release happened outside the window.
    const send = (steps: [type: string, x: number, y: number, buttons: number][]) =>
      s.page.evaluate(async (steps) => {
        const el = document.querySelector('[data-testid="resize-grip"]')!;
        for (const [type, x, y, buttons] of steps) {
          el.dispatchEvent(new PointerEvent(type, { bubbles: true, pointerId: 1, pointerType: 'mouse', isPrimary: true, button: type === 'pointermove' ? -1 : 0, buttons, clientX: x, clientY: y, screenX: x, screenY: y }));
          await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
        }
      }, steps);
    const sizes = async () => {
      await host.settled();
      const out = host.appMessages(100).map((p) => {
        const b = Buffer.from(p.msg.data as string, 'base64');
        return [b.readInt32LE(0), b.readInt32LE(4)];
      });
      host.posted.length = 0;
      return out;
    };
    for (const ending of [
      ['pointermove', x0 + 200, y0 + 200, 0],
      ['pointercancel', x0 + 20, y0 + 20, 0],
      ['lostpointercapture', x0 + 20, y0 + 20, 0],
    ] as [string, number, number, number][]) {
      host.posted.length = 0;
      await send([['pointerdown', x0, y0, 1], ['pointermove', x0 + 20, y0 + 20, 1]]);
      expect(await sizes()).toEqual([[1200, 780]]);
      // After the end, the mouse moving (as it would with a stale drag) changes nothing.
      await send([ending, ['pointermove', x0 + 300, y0 + 100, 1], ['pointermove', x0 - 400, y0 - 300, 0]]);
      expect(await sizes(), ending[0]).toEqual([]);
      expect(await s.page.evaluate(() => document.body.style.userSelect), ending[0]).not.toBe('none');
    }
    // A real drag from the grip across the whole panel selects nothing.
    await s.page.mouse.move(x0, y0);
    await s.page.mouse.down();
    for (const [x, y] of [[900, 600], [400, 300], [5, 5]]) await s.page.mouse.move(x, y, { steps: 4 });
    expect(await s.page.evaluate(() => window.getSelection()?.toString() ?? '')).toBe('');
    await s.page.mouse.up();
  });
});
