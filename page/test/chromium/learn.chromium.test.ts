// MIDI learn and the link's port menu in Chromium against FakeHost: targets only on visible
// controls and each over its control, presses that never move a control, the popover from the
// keyboard, a controller captured on the hardware, the toolbar, the knob mode and the port menu.
import type { Page } from 'playwright-core';
import { keepScreenshot, openSession, type Session } from './browser';
import { loadDumps, type FakeHost } from './fakeHost';
import { dragVertically, startView } from './viewSession';

const dumps = loadDumps();
let s: Session;

beforeEach(async () => {
  s = await openSession();
});
afterEach(async () => {
  await s?.close();
});

const learnOps = (host: FakeHost) => host.peer.learnRequests.map((r) => ({ ...r }));
const targetIds = (page: Page) => page.locator('[data-learn-target]').evaluateAll((els) => els.map((e) => e.getAttribute('data-learn-target')!));
const target = (page: Page, id: string) => page.locator(`[data-learn-target="${id}"]`);
const cutoff = 'param:upper:vcf.cutoff';

async function startLearning(expanded = false): Promise<FakeHost> {
  const host = await startView(s, dumps, { library: { inputs: ['USB MIDI 1', 'Busy In'], outputs: ['USB MIDI 1'], busyPorts: ['Busy In'] } }, { width: 1180, height: expanded ? 1000 : 760 });
  if (expanded) {
    await host.samfdText(201, JSON.stringify({ expandedTones: true }));
    await s.page.getByTestId('lower-area').waitFor();
  }
  await s.page.getByTestId('cc-learn-entry').click();
  await s.page.getByTestId('learn-toolbar').waitFor();
  await expect.poll(async () => Number(await s.page.getByTestId('learn-overlay').getAttribute('data-targets'))).toBeGreaterThan(0);
  return host;
}

describe('learn overlay', () => {
  it('on the expanded view puts one box over every control of both parts', async () => {
    const host = await startLearning(true);
    await host.settled();
    expect(learnOps(host)).toEqual([{ op: 'setActive', active: true }]);
    const misplaced = await s.page.evaluate(() => {
      const out: string[] = [];
      document.querySelectorAll('[data-learn-target]').forEach((t) => {
        const id = t.getAttribute('data-learn-target')!;
        const control = document.querySelector(`[data-module-id="${id}"]`);
        if (!control) return out.push(`${id}: no control`);
        const a = t.getBoundingClientRect();
        const b = control.getBoundingClientRect();
        if (Math.abs(a.left + 2 - b.left) > 1 || Math.abs(a.top + 2 - b.top) > 1 || Math.abs(a.width - 4 - b.width) > 1 || Math.abs(a.height - 4 - b.height) > 1) out.push(id);
      });
      return out;
    });
    expect(misplaced).toEqual([]);
    const ids = await targetIds(s.page);
    expect(ids).toContain(cutoff);
    expect(ids).toContain('param:lower:vcf.cutoff');
    // The toolbar hides no control: the patch volume knob stays a target.
    expect(ids).toContain('param:patch-volume');
    await target(s.page, cutoff).click();
    await s.page.evaluate(() => document.querySelector('[data-view]')!.scrollTo(0, 0));
    const popover = (await s.page.getByTestId('learn-popover').boundingBox())!;
    const box = (await target(s.page, cutoff).boundingBox())!;
    expect(popover.y).toBeCloseTo(box.y + box.height + 6, 0);
    await keepScreenshot(s.page, 'learn-expanded');
  });

  it('makes every control of the expanded panel a target: sync buttons, toggle rows, slot bypass and type, the lock', async () => {
    await startLearning(true);
    // Every control of the modules and the bottom row that edits a parameter: not the performance
    // wheels (MIDI), the SysEx and help sections or the learn toolbar; the lower part's copies of
    // the patch-level modules too.
    const untargeted = await s.page.evaluate(() => {
      const targets = new Set([...document.querySelectorAll('[data-learn-target]')].map((t) => t.getAttribute('data-learn-target')));
      const controls = document.querySelectorAll(
        '[data-view="synth"] :is([data-flow-id], [data-testid="bottom-row"]) :is([role="slider"], [role="radiogroup"], button, [role="button"][data-testid^="slot-name-"])',
      );
      const out: string[] = [];
      controls.forEach((c) => {
        if (c.closest('[data-testid="performance-wheels"], [data-testid="help-area"], [data-testid="sysex-section"], [data-testid="learn-toolbar"], [data-learn-target]')) return;
        if (c.closest('[role="radiogroup"]') && c.getAttribute('role') !== 'radiogroup') return;
        // Captions, the modules' copy and paste icons, the type menus' arrows and the chain's clipboard.
        if (c.matches('[data-hint-label], header *, [aria-label$=" type"], [data-testid^="chain-"]:not([data-testid="chain-lock"])')) return;
        const id = c.closest('[data-module-id]')?.getAttribute('data-module-id');
        if (!id || !targets.has(id)) out.push(`${c.getAttribute('aria-label') ?? c.textContent}: ${id ?? 'no identifier'}`);
      });
      return out;
    });
    expect(untargeted).toEqual([]);
    const ids = await targetIds(s.page);
    for (const id of ['param:oversampling', 'param:polyphony', 'param:upper:lfo-1.sync', 'param:lower:lfo-1.sync', 'param:lfo-2-sync', 'param:lower:lfo-2-sync', 'param:lower:glide', 'param:effect-chain-lock', 'effect:slot0:type', 'effect:slot4:bypass']) {
      expect(ids, id).toContain(id);
    }
    await keepScreenshot(s.page, 'learn-bottom-row');
  });

  it("no mark hides a caption, a word or another control: the option buttons, the lock's word, neighbours", async () => {
    await startLearning(true);
    const hidden = await s.page.evaluate(() => {
      // Every word on screen, every clickable control, and the other marks.
      const words: DOMRect[] = [];
      const walker = document.createTreeWalker(document.querySelector('[data-view]')!, NodeFilter.SHOW_TEXT);
      for (let n = walker.nextNode(); n; n = walker.nextNode()) {
        if (!n.textContent?.trim() || n.parentElement?.closest('[data-learn-target]')) continue;
        const range = document.createRange();
        range.selectNodeContents(n);
        for (const r of range.getClientRects()) if (r.width > 0 && r.height > 0) words.push(r);
      }
      const meet = (a: DOMRect, b: DOMRect) => a.left < b.right - 0.5 && b.left < a.right - 0.5 && a.top < b.bottom - 0.5 && b.top < a.bottom - 0.5;
      const chips = [...document.querySelectorAll('[data-learn-target] [data-testid="learn-chip"]')];
      const out: string[] = [];
      chips.forEach((chip) => {
        const id = chip.closest('[data-learn-target]')!.getAttribute('data-learn-target')!;
        const own = document.querySelector(`[data-module-id="${id}"]`)!;
        const c = chip.getBoundingClientRect();
        if (words.some((w) => meet(c, w))) out.push(`${id}: hides a word`);
        // A knob or fader's own body may carry its mark; an option button, a switch or another control may not.
        const controls = [...document.querySelectorAll('[data-view] :is(button, [role="radio"], [role="button"], [role="slider"], [role="combobox"], input)')].filter(
          (el) => !el.closest('[data-learn-target]') && el !== own && !el.contains(own) && !(own.contains(el) && el.getAttribute('role') === 'slider'),
        );
        for (const el of controls) if (meet(c, el.getBoundingClientRect())) out.push(`${id}: hides ${el.getAttribute('aria-label') ?? el.textContent}`);
        if (chips.some((other) => other !== chip && meet(c, other.getBoundingClientRect()))) out.push(`${id}: hides a mark`);
      });
      return out;
    });
    await keepScreenshot(s.page, 'learn-marks');
    expect(hidden).toEqual([]);
  });

  it('offers the hidden tone panel no targets until its tab shows it', async () => {
    await startLearning();
    const parts = async () => new Set((await targetIds(s.page)).filter((id) => /^param:(upper|lower):/.test(id)).map((id) => id.split(':')[1]));
    expect(await parts()).toEqual(new Set(['upper']));
    await s.page.getByTestId('tone-tab-lower').getByRole('button', { name: 'LOWER TONE', exact: true }).click();
    await expect.poll(parts).toEqual(new Set(['lower']));
  });

  it('never moves the control underneath: a press selects, a drag changes nothing, a second click deselects', async () => {
    const host = await startLearning();
    const knob = s.page.locator(`[data-module-id="${cutoff}"]`).getByRole('slider');
    const before = await knob.getAttribute('aria-valuenow');
    await dragVertically(s.page, target(s.page, cutoff), 40);
    await target(s.page, cutoff).dblclick();
    await host.settled();
    expect(host.messages('SPVFUI')).toEqual([]);
    expect(host.messages('BPCFUI')).toEqual([]);
    expect(await knob.getAttribute('aria-valuenow')).toBe(before);
    host.peer.learnRequests.length = 0;
    const resonance = target(s.page, 'param:upper:vcf.resonance');
    await resonance.click();
    await expect.poll(() => resonance.getAttribute('data-state')).toBe('selected');
    await resonance.click();
    await expect.poll(() => resonance.getAttribute('data-state')).toBe('free');
    await host.settled();
    expect(learnOps(host)).toEqual([{ op: 'selectTarget', paramIdx: 30 }, { op: 'selectTarget', paramIdx: null }]);
  });

  it('takes a number from the popover: arrows and Enter, 200 becomes 127, empty does nothing, Escape leaves', async () => {
    const host = await startLearning();
    await target(s.page, cutoff).click();
    const field = s.page.getByTestId('learn-popover').getByRole('spinbutton');
    await expect.poll(() => s.page.evaluate(() => document.activeElement?.getAttribute('aria-label'))).toBe('CC number');
    await s.page.getByTestId('learn-popover').getByRole('button', { name: 'SET' }).click();
    await field.fill('200');
    await s.page.keyboard.press('Enter');
    await expect.poll(() => target(s.page, cutoff).getByTestId('learn-chip').innerText()).toBe('127');
    await target(s.page, cutoff).click();
    await expect.poll(() => field.inputValue()).toBe('127');
    await s.page.keyboard.press('ArrowDown');
    await s.page.keyboard.press('ArrowDown');
    await s.page.keyboard.press('Enter');
    await expect.poll(() => target(s.page, cutoff).getByTestId('learn-chip').innerText()).toBe('125');
    await target(s.page, cutoff).click();
    await s.page.keyboard.press('Escape');
    await expect.poll(() => s.page.getByTestId('learn-popover').count()).toBe(0);
    await host.settled();
    expect(learnOps(host).filter((r) => r.op === 'assign')).toEqual([
      { op: 'assign', paramIdx: 29, cc: 127 },
      { op: 'assign', paramIdx: 29, cc: 125 },
    ]);
    expect(learnOps(host).at(-1)).toEqual({ op: 'selectTarget', paramIdx: null });
  });

  it('shows a controller moved on the hardware, and clears it with its ×', async () => {
    const host = await startLearning();
    await target(s.page, cutoff).click();
    await host.settled();
    await host.peer.moveController(20);
    const chip = target(s.page, cutoff).getByTestId('learn-chip');
    await expect.poll(() => chip.innerText()).toBe('20');
    expect(await target(s.page, cutoff).getAttribute('data-state')).toBe('assigned');
    await target(s.page, cutoff).getByRole('button', { name: 'Clear CC assignment' }).click();
    await expect.poll(() => chip.innerText()).toBe('—');
  });

  it('the toolbar asks for the map files, clears and closes; the knob mode goes into the preferences', async () => {
    const host = await startLearning();
    expect(await s.page.getByTestId('learn-caption').innerText()).toBe('MIDI CC Learn');
    await s.page.getByTestId('knob-mode').click();
    expect(await s.page.getByRole('menuitem').allInnerTexts()).toEqual([
      'Jump\nJump straight to the incoming value',
      'Pickup\nRespond after the knob passes the current value',
      '✓ Scaling\nScale movement relative to the current value',
    ]);
    await s.page.getByRole('menuitem', { name: /Pickup/ }).click();
    await expect.poll(() => s.page.getByTestId('knob-mode').innerText()).toContain('Pickup');
    for (const id of ['learn-save', 'learn-load', 'learn-set-default', 'learn-clear', 'learn-close']) await s.page.getByTestId(id).click();
    await expect.poll(() => s.page.getByTestId('learn-overlay').count()).toBe(0);
    await host.settled();
    expect(learnOps(host).map((r) => r.op)).toEqual(['setActive', 'save', 'load', 'setDefault', 'clearAll', 'setActive']);
    const prefs = host.appMessages(205).map((m) => JSON.parse(Buffer.from(m.msg.data as string, 'base64').toString('utf8')));
    expect(prefs.at(-1).knobMode).toBe('pickup');
    expect(await s.page.getByTestId('cc-learn-entry').isVisible()).toBe(true);
  });
});

describe('link port menu', () => {
  it('marks "(none)", reports a busy port, and sends the unit as a MIDI channel', async () => {
    const host = await startView(s, dumps, { library: { inputs: ['USB MIDI 1', 'Busy In'], outputs: [], busyPorts: ['Busy In'] } });
    await s.page.getByTestId('port-menu').click();
    await s.page.locator('[data-row="in"]').hover();
    const sub = s.page.locator('[data-testid="port-menu-level"][data-level="1"]');
    await sub.waitFor();
    expect(await sub.getByRole('menuitemradio', { checked: true }).innerText()).toBe('(none)');
    await s.page.locator('[data-row="out"]').hover();
    await expect.poll(() => sub.getByRole('menuitem').allInnerTexts()).toEqual(['(no devices)']);
    await s.page.locator('[data-row="in"]').click();
    await sub.getByRole('menuitemradio', { name: 'Busy In' }).click();
    const dialog = s.page.getByRole('dialog');
    await expect.poll(() => dialog.innerText()).toContain('already in use');
    await dialog.getByRole('button', { name: 'OK' }).click();
    await s.page.getByTestId('port-menu').click();
    await s.page.locator('[data-row="unit"]').click();
    expect(await sub.getByRole('menuitemradio', { checked: true }).innerText()).toBe('1');
    await s.page.keyboard.press('ArrowDown');
    await s.page.keyboard.press('ArrowDown');
    await s.page.keyboard.press('Enter');
    await host.settled();
    const selects = host.appMessages(209).map((m) => JSON.parse(Buffer.from(m.msg.data as string, 'base64').toString('utf8')));
    expect(selects).toEqual([{ direction: 'in', name: 'Busy In' }, { direction: 'unit', unit: 2 }]);
    expect(host.appMessages(210)).toHaveLength(2);
    await s.page.getByTestId('port-menu').click();
    expect(await s.page.locator('[data-row="unit"]').innerText()).toContain('3');
    expect(await s.page.locator('[data-row="in"]').innerText()).not.toContain('Busy');
  });
});
