// The learnable controls on screen: every registered module whose identifier names a parameter
// and whose element is visible, with its box (grown by 2 px) relative to the overlay's container.
import { paramIndexForModuleId } from '../params/moduleIds';
import type { RegisteredModule } from '../stores/moduleRegistryStore';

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

export function computeLearnTargets(
  modules: ReadonlyMap<string, RegisteredModule>,
  container: HTMLElement,
  win: Window = window,
): LearnTargetBox[] {
  const visible = visibilityChecker(win);
  const origin = container.getBoundingClientRect();
  const out: LearnTargetBox[] = [];
  for (const [id, { element }] of modules) {
    const paramIdx = paramIndexForModuleId(id);
    if (paramIdx === null || !visible(element)) continue;
    const box = elementBox(element);
    if (!box) continue;
    out.push({
      id,
      paramIdx,
      rect: {
        left: box.left - origin.left + container.scrollLeft - kGrowPx,
        top: box.top - origin.top + container.scrollTop - kGrowPx,
        width: box.width + 2 * kGrowPx,
        height: box.height + 2 * kGrowPx,
      },
    });
  }
  return out;
}
