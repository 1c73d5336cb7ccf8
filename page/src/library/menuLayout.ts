// Where a library menu level goes and how wide it is: pure numbers, so the menus' placement is
// tested without a browser.
import type { TreeNode } from './libraryTree';

export const kMenuRowPx = 26;
export const kMenuDividerPx = 9;
export const kMenuWidthPx = 290;
export const kMenuWideMaxPx = 640;
const kMarginPx = 4;

export interface LevelLayout {
  columns: number;
  width: number;
  maxHeight: number;
  /** Rows per column when the level is laid out in columns. */
  rows: number;
  /** The height the level will take, for placing it before it is drawn. */
  height: number;
}

export interface Viewport {
  width: number;
  height: number;
}

/** A level of entries only takes 2 columns above 14 entries and 3 above 28. */
export function levelLayout(nodes: readonly TreeNode[], extraRows: number, view: Viewport): LevelLayout {
  const onlyEntries = nodes.length > 0 && nodes.every((n) => n.kind === 'entry');
  const n = nodes.length;
  const columns = onlyEntries ? (n > 28 ? 3 : n > 14 ? 2 : 1) : 1;
  const width = columns > 1 ? Math.min(kMenuWideMaxPx, 0.9 * view.width) : kMenuWidthPx;
  const maxHeight = 0.88 * view.height;
  const rows = Math.ceil(Math.max(n, 1) / columns);
  const dividers = nodes.filter((x) => x.kind === 'divider').length;
  const natural = columns > 1 ? rows * kMenuRowPx : (Math.max(n, 1) - dividers + extraRows) * kMenuRowPx + dividers * kMenuDividerPx;
  return { columns, width, maxHeight, rows, height: Math.min(maxHeight, natural + 8) };
}

export interface Box {
  left: number;
  top: number;
  right: number;
  bottom: number;
}

const clampTop = (top: number, height: number, view: Viewport) =>
  Math.max(kMarginPx, Math.min(top, view.height - kMarginPx - height));

/** An element's box on the screen. */
export function boxOf(el: Element): Box {
  const r = el.getBoundingClientRect();
  return { left: r.left, top: r.top, right: r.right, bottom: r.bottom };
}

/** The first level: below its anchor, aligned to its left edge (or right edge when leftward). */
export function placeTopLevel(anchor: Box, layout: LevelLayout, leftward: boolean, view: Viewport): { left: number; top: number } {
  let left = leftward ? anchor.right - layout.width : anchor.left;
  left = Math.max(kMarginPx, Math.min(left, view.width - kMarginPx - layout.width));
  return { left, top: clampTop(anchor.bottom + 2, layout.height, view) };
}

/** A submenu: beside its row, to the right (or left when leftward), on the other side when it does not fit. */
export function placeSubmenu(row: Box, layout: LevelLayout, leftward: boolean, view: Viewport): { left: number; top: number } {
  const right = row.right;
  const left = row.left - layout.width;
  const fitsRight = right + layout.width <= view.width - kMarginPx;
  const fitsLeft = left >= kMarginPx;
  let x = leftward ? (fitsLeft || !fitsRight ? left : right) : fitsRight || !fitsLeft ? right : left;
  x = Math.max(kMarginPx, Math.min(x, view.width - kMarginPx - layout.width));
  return { left: x, top: clampTop(row.top - 4, layout.height, view) };
}
