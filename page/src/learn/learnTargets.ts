// The learnable controls on screen: every registered module whose identifier names a parameter
// and whose element is visible, with its box (grown by 2 px) relative to the overlay's container.
import { paramIndexForModuleId } from '../params/moduleIds';
import type { RegisteredModule } from '../stores/moduleRegistryStore';
import { placeChips, type Area } from './chipPlacement';

export interface LearnRect {
  left: number;
  top: number;
  width: number;
  height: number;
}
export interface LearnTargetBox {
  id: string;
  paramIdx: number;
  rect: LearnRect;
  /** The centre of the controller chip, from the box's top left corner. */
  chip: { x: number; y: number };
}

const kGrowPx = 2;

/** Visibility of elements, each ancestor's style read once per computation. */
export function visibilityChecker(win: Window = window): (el: Element) => boolean {
  const known = new Map<Element, boolean>();
  const visible = (el: Element | null): boolean => {
    if (!el || el === el.ownerDocument.body || el === el.ownerDocument.documentElement) return true;
    const cached = known.get(el);
    if (cached !== undefined) return cached;
    const style = win.getComputedStyle(el);
    const own = style.display !== 'none' && style.visibility !== 'hidden' && !(style.opacity !== '' && Number(style.opacity) === 0);
    const result = own && visible(el.parentElement);
    known.set(el, result);
    return result;
  };
  return (el) => el.isConnected && visible(el);
}

const isEmpty = (r: DOMRect) => r.width <= 0 || r.height <= 0;

/** The element's box, or the union of its descendants' non-empty boxes; null when all are empty. */
export function elementBox(el: Element): DOMRect | null {
  const own = el.getBoundingClientRect();
  if (!isEmpty(own)) return own;
  let left = Infinity;
  let top = Infinity;
  let right = -Infinity;
  let bottom = -Infinity;
  el.querySelectorAll('*').forEach((child) => {
    const r = child.getBoundingClientRect();
    if (isEmpty(r)) return;
    left = Math.min(left, r.left);
    top = Math.min(top, r.top);
    right = Math.max(right, r.right);
    bottom = Math.max(bottom, r.bottom);
  });
  return left < right && top < bottom ? new DOMRect(left, top, right - left, bottom - top) : null;
}

const kControls = 'button, [role="radio"], [role="button"], [role="slider"], [role="combobox"], input';
const area = (r: DOMRect): Area => ({ left: r.left, top: r.top, right: r.right, bottom: r.bottom });

/** The boxes of every word shown in the container, outside the learn layer. */
function wordAreas(container: HTMLElement): Area[] {
  const out: Area[] = [];
  const doc = container.ownerDocument;
  const walker = doc.createTreeWalker(container, NodeFilter.SHOW_TEXT);
  const range = doc.createRange();
  if (typeof range.getClientRects !== 'function') return out;
  for (let n = walker.nextNode(); n; n = walker.nextNode()) {
    if (!n.textContent?.trim() || n.parentElement?.closest('[data-testid="learn-overlay"]')) continue;
    range.selectNodeContents(n);
    for (const r of range.getClientRects()) if (r.width > 0 && r.height > 0) out.push(area(r));
  }
  return out;
}

/** What a target's chip must leave visible: every word, and every control but its own knob or fader. */
function chipObstacles(container: HTMLElement, elements: readonly Element[]): (i: number) => Area[] {
  const words = wordAreas(container);
  const controls = [...container.querySelectorAll(kControls)].filter((el) => !el.closest('[data-testid="learn-overlay"]'));
  const boxes = controls.map((el) => area(el.getBoundingClientRect())).map((b, k) => ({ b, el: controls[k] }));
  return (i) => {
    const own = elements[i];
    const others = boxes.filter(({ el }) => el !== own && !el.contains(own) && !(own.contains(el) && el.getAttribute('role') === 'slider'));
    return [...words, ...others.map(({ b }) => b)];
  };
}

export function computeLearnTargets(
  modules: ReadonlyMap<string, RegisteredModule>,
  container: HTMLElement,
  win: Window = window,
): LearnTargetBox[] {
  const visible = visibilityChecker(win);
  const origin = container.getBoundingClientRect();
  const found: { id: string; paramIdx: number; element: Element; box: DOMRect }[] = [];
  for (const [id, { element }] of modules) {
    const paramIdx = paramIndexForModuleId(id);
    if (paramIdx === null || !visible(element)) continue;
    const box = elementBox(element);
    if (box) found.push({ id, paramIdx, element, box });
  }
  const left = origin.left - container.scrollLeft;
  const top = origin.top - container.scrollTop;
  const bounds = { left, top, right: left + Math.max(container.scrollWidth, origin.width), bottom: top + Math.max(container.scrollHeight, origin.height) };
  const chips = placeChips(
    found.map((f) => area(f.box)),
    chipObstacles(
      container,
      found.map((f) => f.element),
    ),
    bounds,
  );
  return found.map(({ id, paramIdx, box }, i) => ({
    id,
    paramIdx,
    rect: {
      left: box.left - origin.left + container.scrollLeft - kGrowPx,
      top: box.top - origin.top + container.scrollTop - kGrowPx,
      width: box.width + 2 * kGrowPx,
      height: box.height + 2 * kGrowPx,
    },
    chip: { x: chips[i][0] - box.left + kGrowPx, y: chips[i][1] - box.top + kGrowPx },
  }));
}
