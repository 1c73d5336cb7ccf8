// Where the learn popover goes: below its target (6 px away), else above, right or left, whichever
// fits first; always kept 8 px inside the window.
export interface Rect {
  left: number;
  top: number;
  width: number;
  height: number;
}

export const kPopoverGapPx = 6;
export const kPopoverMarginPx = 8;

export function placePopover(target: Rect, size: { width: number; height: number }, view: { width: number; height: number }): { left: number; top: number; side: 'bottom' | 'top' | 'right' | 'left' } {
  const g = kPopoverGapPx;
  const m = kPopoverMarginPx;
  const centreX = target.left + target.width / 2 - size.width / 2;
  const centreY = target.top + target.height / 2 - size.height / 2;
  const candidates = [
    { side: 'bottom' as const, left: centreX, top: target.top + target.height + g, fits: target.top + target.height + g + size.height <= view.height - m },
    { side: 'top' as const, left: centreX, top: target.top - g - size.height, fits: target.top - g - size.height >= m },
    { side: 'right' as const, left: target.left + target.width + g, top: centreY, fits: target.left + target.width + g + size.width <= view.width - m },
    { side: 'left' as const, left: target.left - g - size.width, top: centreY, fits: target.left - g - size.width >= m },
  ];
  const chosen = candidates.find((c) => c.fits) ?? candidates[0];
  const clamp = (v: number, extent: number, limit: number) => Math.max(m, Math.min(v, limit - m - extent));
  return { side: chosen.side, left: clamp(chosen.left, size.width, view.width), top: clamp(chosen.top, size.height, view.height) };
}
