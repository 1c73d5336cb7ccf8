// Where a library menu level goes and how wide it is: pure numbers, so the menus' placement is
// tested without a browser.
import type { TreeNode } from './libraryTree';

export const kMenuRowPx = 26;
/** The row height of a level that would not fit in the window at the usual height. */
export const kMenuDenseRowPx = 22;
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
  /** The height of one row. */
  rowPx: number;
  /** The height the level will take, for placing it before it is drawn. */
  height: number;
}

export interface Viewport {
  width: number;
  height: number;
}

/** Narrowest column of a level laid out in more than three columns, or squeezed beside its parent. */
export const kMenuColumnMinPx = 150;

/**
 * How tightly a level is laid out: its row height and the share of the window's height it may
 * take. A submenu tries them in order until it fits beside its parent: the usual rows in 88 % of
 * the height, then the whole height, then dense rows in the whole height.
 */
export interface Density {
  rowPx: number;
  wholeHeight: boolean;
}
export const kDensities: readonly Density[] = [
  { rowPx: kMenuRowPx, wholeHeight: false },
  { rowPx: kMenuRowPx, wholeHeight: true },
  { rowPx: kMenuDenseRowPx, wholeHeight: true },
];
const kDensest = kDensities[kDensities.length - 1];

/**
 * A level of entries only takes 2 columns above 14 entries and 3 above 28, and more when its rows
 * would not fit in the height `density` allows: every entry is shown, none scrolled out of sight.
 * `room` is the width it may take (beside its parent); the level keeps to it while its columns
 * stay at least `kMenuColumnMinPx` wide.
 */
export function levelLayout(
  nodes: readonly TreeNode[],
  extraRows: number,
  view: Viewport,
  room = view.width - 2 * kMarginPx,
  density: Density = kDensities[0],
): LevelLayout {
  const onlyEntries = nodes.length > 0 && nodes.every((n) => n.kind === 'entry');
  const n = nodes.length;
  const rowPx = density.rowPx;
  const maxHeight = density.wholeHeight ? view.height - 2 * kMarginPx : 0.88 * view.height;
  const rowsThatFit = Math.max(1, Math.floor((maxHeight - 8) / rowPx));
  const byCount = n > 28 ? 3 : n > 14 ? 2 : 1;
  const columns = onlyEntries ? Math.max(byCount, Math.ceil(n / rowsThatFit)) : 1;
  const wanted = columns > 3 ? columns * kMenuColumnMinPx : columns > 1 ? Math.min(kMenuWideMaxPx, 0.9 * view.width) : kMenuWidthPx;
  const width = Math.min(wanted, view.width - 2 * kMarginPx, Math.max(room, columns * kMenuColumnMinPx));
  const rows = Math.ceil(Math.max(n, 1) / columns);
  const dividers = nodes.filter((x) => x.kind === 'divider').length;
  const natural = columns > 1 ? rows * rowPx : (Math.max(n, 1) - dividers + extraRows) * rowPx + dividers * kMenuDividerPx;
  return { columns, width, maxHeight, rows, rowPx, height: Math.min(maxHeight, natural + 8) };
}

/** The narrowest a submenu of these nodes can be laid out within the window. */
export const narrowestWidth = (nodes: readonly TreeNode[], view: Viewport) => levelLayout(nodes, 0, view, 0, kDensest).width;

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

/**
 * The first level: below its anchor, aligned to its left edge (or right edge when leftward). When
 * its widest submenu (`besideWidth`) would fit on neither side of it, it moves along as little as
 * makes room for that submenu on one side, so that no submenu has to cover it.
 */
export function placeTopLevel(anchor: Box, layout: LevelLayout, leftward: boolean, view: Viewport, besideWidth = 0): { left: number; top: number } {
  const lowest = kMarginPx;
  const highest = view.width - kMarginPx - layout.width;
  const clamp = (x: number) => Math.max(lowest, Math.min(x, highest));
  let left = clamp(leftward ? anchor.right - layout.width : anchor.left);
  const roomRight = highest - left;
  const roomLeft = left - lowest;
  if (besideWidth > roomRight && besideWidth > roomLeft) {
    const forRight = clamp(highest - besideWidth);
    const forLeft = clamp(lowest + besideWidth);
    left = Math.abs(forRight - left) <= Math.abs(forLeft - left) ? forRight : forLeft;
  }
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

/**
 * A submenu's layout and place: beside its row on the side it prefers, at the loosest density
 * that fits there or on the other side (narrower columns within the room, then the window's whole
 * height, then dense rows) rather than over its parent.
 */
export function fitSubmenu(nodes: readonly TreeNode[], row: Box, leftward: boolean, view: Viewport): { layout: LevelLayout; left: number; top: number } {
  const roomRight = view.width - kMarginPx - row.right;
  const roomLeft = row.left - kMarginPx;
  const room = Math.max(roomRight, roomLeft);
  let layout = levelLayout(nodes, 0, view);
  for (const density of kDensities) {
    layout = levelLayout(nodes, 0, view, undefined, density);
    if (layout.width > room) layout = levelLayout(nodes, 0, view, room, density);
    if (layout.width <= room) break;
  }
  const goRight = layout.width <= roomRight && (!leftward || layout.width > roomLeft);
  const goLeft = layout.width <= roomLeft && (leftward || layout.width > roomRight);
  if (goRight || goLeft) {
    const left = goRight ? row.right : row.left - layout.width;
    return { layout, left, top: clampTop(row.top - 4, layout.height, view) };
  }
  return { layout, ...placeSubmenu(row, layout, leftward, view) };
}
