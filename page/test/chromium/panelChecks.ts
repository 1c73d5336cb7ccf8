// Geometric checks over the whole instrument or effect panel, run inside the page: each returns
// the faults it finds as short texts (empty when the panel is right), so that one test covers
// every control of every module at a size.
import type { Page } from 'playwright-core';

/** What a musician handles or reads: knobs, sliders, switches, buttons, menus, captions and readouts. */
export const kControlsAndReadouts =
  ':is([role="slider"], [role="radio"], button, [role="button"], [role="combobox"], input, [data-hint-label], .mv7-readout)';

/**
 * The layout's faults: a scrolling view (unless the window is below the minimum); a control, caption or readout outside its module or over
 * another; a text cut or running into another; sliders of a tone row out of line or too short to
 * travel; the knobs of the effect slot's editor not in one row.
 */
export async function layoutFaults(page: Page, options: { scrolls?: boolean } = {}): Promise<string[]> {
  return page.evaluate(({ sel, scrolls }) => {
    const out: string[] = [];
    const view = document.querySelector('[data-view]') as HTMLElement;
    if (!scrolls && (view.scrollHeight > view.clientHeight || view.scrollWidth > view.clientWidth)) out.push(`the view scrolls: ${view.scrollWidth} × ${view.scrollHeight} in ${view.clientWidth} × ${view.clientHeight}`);
    const shown = (el: Element) => {
      const r = el.getBoundingClientRect();
      return r.width > 0 && r.height > 0 && getComputedStyle(el).visibility !== 'hidden' && !el.closest('[aria-hidden="true"]');
    };
    const name = (el: Element) => (el.getAttribute('aria-label') ?? el.textContent ?? '').replace(/\s+/g, ' ').trim().slice(0, 24) || el.tagName;
    const groups: [string, Element][] = [
      ...[...document.querySelectorAll('[data-view] [data-flow-id]')].map((g) => [g.getAttribute('data-flow-id')!, g] as [string, Element]),
      ...[...document.querySelectorAll('[data-testid="bottom-row"] > *, [data-testid="fx-panel"]')].map((g, i) => [`bottom section ${i + 1}`, g] as [string, Element]),
    ];
    for (const [group, g] of groups) {
      if (!shown(g) || Number(getComputedStyle(g.closest('[data-testid$="-area"]') ?? g).opacity) === 0) continue;
      const frame = (g.hasAttribute('data-flow-id') ? g.firstElementChild ?? g : g).getBoundingClientRect();
      const els = [...g.querySelectorAll(sel)].filter(shown);
      for (const el of els) {
        const r = el.getBoundingClientRect();
        if (r.left < frame.left - 0.5 || r.right > frame.right + 0.5 || r.top < frame.top - 0.5 || r.bottom > frame.bottom + 0.5) out.push(`${group}: "${name(el)}" outside its module`);
      }
      for (let i = 0; i < els.length; i++)
        for (let j = i + 1; j < els.length; j++) {
          const [a, b] = [els[i], els[j]];
          if (a.contains(b) || b.contains(a)) continue;
          const [p, q] = [a.getBoundingClientRect(), b.getBoundingClientRect()];
          const w = Math.min(p.right, q.right) - Math.max(p.left, q.left);
          const h = Math.min(p.bottom, q.bottom) - Math.max(p.top, q.top);
          if (w > 1 && h > 1) out.push(`${group}: "${name(a)}" over "${name(b)}"`);
        }
      // Texts: cut by their box, past the module, or into each other.
      const texts: { text: string; r: DOMRect; readout: boolean }[] = [];
      const walker = document.createTreeWalker(g, NodeFilter.SHOW_TEXT);
      for (let n = walker.nextNode(); n; n = walker.nextNode()) {
        const text = n.textContent?.trim();
        const el = n.parentElement!;
        if (!text || el.closest('svg, [aria-hidden="true"], [role="tooltip"]') || !shown(el)) continue;
        const range = document.createRange();
        range.selectNodeContents(n);
        const r = range.getBoundingClientRect();
        if (r.width === 0) continue;
        // Cut: its box scrolls, or an ancestor that clips (a title's ellipsis) is narrower than the text.
        let clipped = (el.scrollWidth > el.clientWidth + 1 || el.scrollHeight > el.clientHeight + 1) && getComputedStyle(el).overflow !== 'visible';
        for (let a: Element | null = el; a && a !== g && !clipped; a = a.parentElement) {
          if (getComputedStyle(a).overflowX === 'visible') continue;
          const box = a.getBoundingClientRect();
          clipped = r.left < box.left - 1 || r.right > box.right + 1;
        }
        if (clipped) out.push(`${group}: "${text}" cut`);
        else if (r.left < frame.left - 1 || r.right > frame.right + 1) out.push(`${group}: "${text}" past the module`);
        texts.push({ text, r, readout: el.closest('.mv7-readout') !== null });
      }
      for (let i = 0; i < texts.length; i++)
        for (let j = i + 1; j < texts.length; j++) {
          const [a, b] = [texts[i].r, texts[j].r];
          const w = Math.min(a.right, b.right) - Math.max(a.left, b.left);
          const h = Math.min(a.bottom, b.bottom) - Math.max(a.top, b.top);
          // Readouts side by side keep a space between them, or they read as one number.
          const apart = texts[i].readout && texts[j].readout ? -3 : 1;
          if (w > apart && h > 0.5 * Math.min(a.height, b.height)) out.push(`${group}: "${texts[i].text}" runs into "${texts[j].text}"`);
        }
    }
    // Module frames keep to their own cells.
    const frames = [...document.querySelectorAll('[data-view] [data-flow-id] > section')].filter(shown);
    for (let i = 0; i < frames.length; i++)
      for (let j = i + 1; j < frames.length; j++) {
        const [p, q] = [frames[i].getBoundingClientRect(), frames[j].getBoundingClientRect()];
        if (Math.min(p.right, q.right) - Math.max(p.left, q.left) > 0.5 && Math.min(p.bottom, q.bottom) - Math.max(p.top, q.top) > 0.5)
          out.push(`the ${frames[i].getAttribute('aria-label')} module's box over ${frames[j].getAttribute('aria-label')}'s`);
      }
    // The sliders of one module are equally tall, with their readouts level.
    document.querySelectorAll('[data-view] [data-flow-id]').forEach((m) => {
      const sliders = [...m.querySelectorAll('[role="slider"][aria-orientation="vertical"]')].filter(shown);
      if (sliders.length < 2) return;
      const h = sliders.map((e) => e.getBoundingClientRect().height);
      const readouts = sliders.map((e) => e.parentElement?.querySelector('.mv7-readout')?.getBoundingClientRect().top ?? NaN);
      if (Math.max(...h) - Math.min(...h) > 1) out.push(`${m.getAttribute('data-flow-id')}: sliders ${h.map(Math.round).join(', ')} px tall`);
      else if (Math.max(...readouts) - Math.min(...readouts) > 1) out.push(`${m.getAttribute('data-flow-id')}: slider readouts not level`);
    });
    // A slot card: switch at the left, menu arrow at the right, both inside the card's border.
    document.querySelectorAll('[data-testid="effect-chain"] [data-slot]').forEach((card) => {
      const c = card.getBoundingClientRect();
      const [dot, arrow] = [card.querySelector('button[aria-pressed]'), card.querySelector('[data-testid^="slot-type-"]')].map((e) => e?.getBoundingClientRect());
      const name = card.querySelector('[data-testid^="slot-name-"]')!.getBoundingClientRect();
      const slot = Number(card.getAttribute('data-slot')) + 1;
      for (const [what, r] of [['switch', dot], ['menu arrow', arrow]] as const)
        if (!r || r.left < c.left + 2 || r.right > c.right - 2 || r.top < c.top + 2 || r.bottom > c.bottom - 2) out.push(`slot ${slot}: the ${what} on or past the card's edge`);
      if (dot && arrow && !(dot.right <= name.left + 0.5 && name.right <= arrow.left + 0.5)) out.push(`slot ${slot}: switch, name and menu arrow not side by side`);
    });
    // The sliders of a tone row stand in one line and each has room to travel.
    document.querySelectorAll('[data-tone-panel] > div').forEach((row, r) => {
      const sliders = [...row.querySelectorAll('[role="slider"][aria-orientation="vertical"]')].filter(shown);
      if (sliders.length === 0 || Number(getComputedStyle(row.closest('[data-testid$="-area"]') ?? row).opacity) === 0) return;
      const part = row.closest('[data-tone-panel]')!.getAttribute('data-tone-panel');
      const tops = sliders.map((s) => s.getBoundingClientRect().top);
      const first = Math.min(...tops);
      sliders.forEach((s, k) => {
        const module = s.closest('[data-flow-id]')?.getAttribute('data-module');
        if (tops[k] > first + 2) out.push(`${part} row ${r + 1}: ${module} ${name(s)} slider ${Math.round(tops[k] - first)} px below the row's line`);
        if (s.getBoundingClientRect().height < 40) out.push(`${part} row ${r + 1}: ${module} ${name(s)} slider only ${Math.round(s.getBoundingClientRect().height)} px tall`);
      });
    });
    // The slot editor's knobs stand in one row.
    const knobs = [...document.querySelectorAll('[data-testid="slot-editor"] [role="slider"]')].filter(shown);
    if (knobs.length > 0) {
      const tops = knobs.map((k) => k.getBoundingClientRect().top);
      knobs.forEach((k, i) => {
        if (Math.abs(tops[i] - tops[0]) > 2) out.push(`slot editor: "${name(k)}" ${Math.round(tops[i] - tops[0])} px off the row`);
      });
    }
    return out;
  }, { sel: kControlsAndReadouts, scrolls: options.scrolls ?? false });
}

/**
 * The signal-flow overlay's faults: a label over a control, caption, readout, envelope graph or
 * module title, a label further than `reach` px from its own line or outside the part of the
 * window the panel shows in (a scrolled view hides the rest), a line through a control of a module
 * it does not join.
 */
export async function flowFaults(page: Page, part: string, reach = 12): Promise<string[]> {
  return page.evaluate(
    ({ sel, part, reach }) => {
      const out: string[] = [];
      // Module titles count as controls: a label over one hides which module it is.
      const controls = [...document.querySelectorAll(`[data-view] ${sel}, [data-view] [role="group"], [data-view] [data-flow-id] header .mv7-fit-text`)]
        .map((c) => ({ c, r: c.getBoundingClientRect(), name: (c.getAttribute('aria-label') ?? c.textContent ?? '').replace(/\s+/g, ' ').trim().slice(0, 24) }))
        .filter(({ r }) => r.width > 0 && r.height > 0);
      const view = document.querySelector('[data-view]')!;
      const v = view.getBoundingClientRect();
      const seen = { left: Math.max(0, v.left), top: Math.max(0, v.top), right: Math.min(innerWidth, v.left + view.clientWidth), bottom: Math.min(innerHeight, v.top + view.clientHeight) };
      document.querySelectorAll('[data-testid="flow-overlay"] [data-flow-edge]').forEach((g) => {
        const key = g.getAttribute('data-flow-edge')!;
        const path = g.querySelector('path') as SVGPathElement;
        const length = path.getTotalLength();
        // Every 2 px along the line: a long routed line sampled coarser seems further from its label than it is.
        const n = Math.max(64, Math.ceil(length / 2));
        const points = Array.from({ length: n + 1 }, (_, i) => path.getPointAtLength((length * i) / n));
        const [from, to] = key.split('>');
        const crossed = new Set<string>();
        for (const { c, r, name } of controls) {
          const module = c.closest('[data-flow-id]')?.getAttribute('data-flow-id');
          if (module === `${part}:${from}` || module === `${part}:${to}` || (to === 'effect-slot-1' && c.closest('[data-testid="effect-chain"] [data-slot="0"]'))) continue;
          if (points.some((p) => p.x > r.left + 1 && p.x < r.right - 1 && p.y > r.top + 1 && p.y < r.bottom - 1)) crossed.add(`${module ?? 'bottom row'} "${name}"`);
        }
        for (const c of crossed) out.push(`line ${key} crosses ${c}`);
        const label = document.querySelector(`[data-flow-label="${key}"]`);
        if (!label) return;
        const l = label.getBoundingClientRect();
        if (l.left < seen.left - 0.5 || l.right > seen.right + 0.5 || l.top < seen.top - 0.5 || l.bottom > seen.bottom + 0.5) out.push(`label "${label.textContent}" outside the panel's visible part`);
        for (const { r, name } of controls)
          if (l.left < r.right - 0.5 && r.left < l.right - 0.5 && l.top < r.bottom - 0.5 && r.top < l.bottom - 0.5) out.push(`label "${label.textContent}" covers "${name}"`);
        const gap = Math.min(...points.map((p) => Math.hypot(Math.max(l.left - p.x, 0, p.x - l.right), Math.max(l.top - p.y, 0, p.y - l.bottom))));
        if (gap > reach) out.push(`label "${label.textContent}" ${Math.round(gap)} px from its line`);
      });
      return out;
    },
    { sel: kControlsAndReadouts, part, reach },
  );
}

/**
 * Learn mode's faults: a control of a module or of the bottom row that edits a parameter but has
 * no learn target (not the performance wheels, which are MIDI, nor the SysEx and help sections),
 * and a target not lying over its control.
 */
export async function learnFaults(page: Page): Promise<string[]> {
  return page.evaluate(() => {
    const out: string[] = [];
    const targets = new Set([...document.querySelectorAll('[data-learn-target]')].map((t) => t.getAttribute('data-learn-target')));
    const controls = document.querySelectorAll(
      '[data-view="synth"] :is([data-flow-id], [data-testid="bottom-row"]) :is([role="slider"], [role="radiogroup"], button, [role="button"][data-testid^="slot-name-"])',
    );
    controls.forEach((c) => {
      const r = c.getBoundingClientRect();
      if (r.width === 0 || Number(getComputedStyle(c.closest('[data-testid$="-area"]') ?? c).opacity) === 0) return;
      if (c.closest('[data-testid="performance-wheels"], [data-testid="help-area"], [data-testid="sysex-section"], [data-learn-target]')) return;
      if (c.closest('[role="radiogroup"]') && c.getAttribute('role') !== 'radiogroup') return;
      // Captions, the modules' copy and paste icons, the type menus' arrows and the chain's clipboard.
      if (c.matches('[data-hint-label], header *, [aria-label$=" type"], [data-testid^="chain-"]:not([data-testid="chain-lock"])')) return;
      const id = c.closest('[data-module-id]')?.getAttribute('data-module-id');
      if (!id || !targets.has(id)) out.push(`${c.closest('[data-flow-id]')?.getAttribute('data-flow-id') ?? 'bottom row'} ${c.getAttribute('aria-label') ?? c.textContent}: ${id ?? 'no identifier'}`);
    });
    document.querySelectorAll('[data-learn-target]').forEach((t) => {
      const id = t.getAttribute('data-learn-target')!;
      const control = document.querySelector(`[data-module-id="${id}"]`);
      if (!control) return out.push(`${id}: a target with no control`);
      const a = t.getBoundingClientRect();
      const b = control.getBoundingClientRect();
      if (Math.abs(a.left + 2 - b.left) > 1 || Math.abs(a.top + 2 - b.top) > 1 || Math.abs(a.width - 4 - b.width) > 1 || Math.abs(a.height - 4 - b.height) > 1) out.push(`${id}: the target is not over its control`);
    });
    return out;
  });
}

/**
 * A hovered module's strip: its title whole (no ellipsis, no text past its box), and its copy and
 * paste icons, once shown, over no text of the title and no control, caption, readout, graph or
 * title of the panel.
 */
export async function stripFaults(page: Page, id: string): Promise<string[]> {
  return page.evaluate(
    ({ id, sel }) => {
      const out: string[] = [];
      const module = document.querySelector(`[data-flow-id="${id}"]`)!;
      const title = module.querySelector('header .mv7-fit-text') as HTMLElement;
      const range = document.createRange();
      range.selectNodeContents(title);
      const text = range.getBoundingClientRect();
      const box = title.getBoundingClientRect();
      if (title.scrollWidth > title.clientWidth + 0.5 || text.right > box.right + 1) out.push(`title "${title.textContent}" cut`);
      const icons = module.querySelector('[data-strip-icons]');
      const r = icons?.getBoundingClientRect();
      if (!icons || !r || r.width === 0) return out;
      const over = (b: DOMRect) => Math.min(r.right, b.right) - Math.max(r.left, b.left) > 0.5 && Math.min(r.bottom, b.bottom) - Math.max(r.top, b.top) > 0.5;
      if (over(text)) out.push(`the icons over its title "${title.textContent}"`);
      document.querySelectorAll(`[data-view] ${sel}, [data-view] [role="group"], [data-view] [data-flow-id] header .mv7-fit-text`).forEach((c) => {
        // The window's resize grip floats over whatever the scrolled panel brings under it.
        if (c === title || icons.contains(c) || c.closest('[data-testid="resize-grip"]')) return;
        const b = c.getBoundingClientRect();
        if (b.width > 0 && over(b)) out.push(`the icons over ${c.closest('[data-flow-id]')?.getAttribute('data-flow-id') ?? 'bottom row'} "${(c.getAttribute('aria-label') ?? c.textContent ?? '').trim().slice(0, 24)}"`);
      });
      return out;
    },
    { id, sel: kControlsAndReadouts },
  );
}
