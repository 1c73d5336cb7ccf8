// A signal-flow line that no curve can draw without running over a control: found on a grid of
// small cells (a shortest path that counts its bends), where every control, caption, readout and
// title it must keep clear of is blocked, and the body of a module is dearer than the gaps between
// the modules, so that the line takes the gaps and crosses a module only through its empty space.
// The path's corners are rounded. Pure: the overlay gives the boxes, the tests give their own.
import type { Box, Side } from './flowGraph';

export type Point = [number, number];

const kStep = 3;
/** How far a line's centre keeps from a control's box. */
const kClearance = 2;
/** A module's border band, where a line runs as cheaply as in the gap beside it. */
const kBorderBand = 3;
/** What a cell inside a module's body costs against one in a gap. */
const kBodyCost = 8;
/** What a bend costs, in cells: few bends read as a drawn line, not a maze. */
const kBendCost = 8;
const kCornerRadius = 6;

const dirs: Point[] = [
  [1, 0],
  [-1, 0],
  [0, 1],
  [0, -1],
];
const sideDir: Record<Side, number> = { right: 0, left: 1, bottom: 2, top: 3 };

class Heap {
  private keys: number[] = [];
  private items: number[] = [];
  get size() {
    return this.items.length;
  }
  push(key: number, item: number) {
    const { keys, items } = this;
    let i = items.length;
    keys.push(key);
    items.push(item);
    while (i > 0) {
      const p = (i - 1) >> 1;
      if (keys[p] <= key) break;
      keys[i] = keys[p];
      items[i] = items[p];
      i = p;
    }
    keys[i] = key;
    items[i] = item;
  }
  pop(): number {
    const { keys, items } = this;
    const top = items[0];
    const lastKey = keys.pop()!;
    const lastItem = items.pop()!;
    const n = items.length;
    if (n > 0) {
      let i = 0;
      for (;;) {
        let c = 2 * i + 1;
        if (c >= n) break;
        if (c + 1 < n && keys[c + 1] < keys[c]) c += 1;
        if (keys[c] >= lastKey) break;
        keys[i] = keys[c];
        items[i] = items[c];
        i = c;
      }
      keys[i] = lastKey;
      items[i] = lastItem;
    }
    return top;
  }
}

/** A line's end: its module's box, the side it leaves or enters by and the point on it it would rather use. */
export interface RouteEnd {
  box: Box;
  side: Side;
  at: Point;
}

/** A cell of detour is worth this many cells of shift along a side. */
const kShiftCost = 1;
/** An end keeps this far from its side's corners. */
const kCorner = 10;

/**
 * The corners of a path from one module's side to another's that keeps clear of `obstacles` and
 * stays inside `bounds`, or null when there is none. Each end may move along its side, away from
 * its preferred point at a cost, where something blocks the way straight out of it. `modules` are
 * the frames a line may cross at a higher cost.
 */
export function routeAround(a: RouteEnd, b: RouteEnd, obstacles: readonly Box[], modules: readonly Box[], bounds: Box): Point[] | null {
  // Most lines find their way close to the two modules: searched there first, then everywhere.
  const near = {
    left: Math.max(bounds.left, Math.min(a.box.left, b.box.left) - kNear),
    top: Math.max(bounds.top, Math.min(a.box.top, b.box.top) - kNear),
    right: Math.min(bounds.right, Math.max(a.box.right, b.box.right) + kNear),
    bottom: Math.min(bounds.bottom, Math.max(a.box.bottom, b.box.bottom) + kNear),
  };
  return search(a, b, obstacles, modules, near) ?? search(a, b, obstacles, modules, bounds);
}

/** How far around the two modules a line is first looked for. */
const kNear = 60;

let buffers = { best: new Float32Array(0), from: new Int32Array(0), done: new Uint8Array(0), cost: new Uint8Array(0) };

function search(a: RouteEnd, b: RouteEnd, obstacles: readonly Box[], modules: readonly Box[], bounds: Box): Point[] | null {
  const cols = Math.max(1, Math.ceil((bounds.right - bounds.left) / kStep) + 1);
  const rows = Math.max(1, Math.ceil((bounds.bottom - bounds.top) / kStep) + 1);
  const cells = cols * rows;
  if (buffers.cost.length < cells)
    buffers = { best: new Float32Array(cells * 4), from: new Int32Array(cells * 4), done: new Uint8Array(cells * 4), cost: new Uint8Array(cells) };
  const cost = buffers.cost.subarray(0, cells).fill(1);
  const mark = (box: Box, inset: number, value: number) => {
    const c0 = Math.max(0, Math.ceil((box.left + inset - bounds.left) / kStep));
    const c1 = Math.min(cols - 1, Math.floor((box.right - inset - bounds.left) / kStep));
    const r0 = Math.max(0, Math.ceil((box.top + inset - bounds.top) / kStep));
    const r1 = Math.min(rows - 1, Math.floor((box.bottom - inset - bounds.top) / kStep));
    for (let r = r0; r <= r1; r++) for (let c = c0; c <= c1; c++) if (cost[r * cols + c] !== 0) cost[r * cols + c] = value;
  };
  for (const m of modules) mark(m, kBorderBand, kBodyCost);
  for (const o of obstacles) mark(o, -kClearance, 0);
  const col = (x: number) => Math.min(cols - 1, Math.max(0, Math.round((x - bounds.left) / kStep)));
  const row = (y: number) => Math.min(rows - 1, Math.max(0, Math.round((y - bounds.top) / kStep)));
  /** The free cells of an end's side, each with its distance (in cells) from the preferred point. */
  const sideCells = (end: RouteEnd): [number, number][] => {
    const { box, side, at } = end;
    const out: [number, number][] = [];
    if (side === 'left' || side === 'right') {
      const c = col(side === 'left' ? box.left : box.right);
      for (let r = row(box.top + kCorner); r <= row(box.bottom - kCorner); r++) out.push([r * cols + c, Math.abs(r - row(at[1]))]);
    } else {
      const r = row(side === 'top' ? box.top : box.bottom);
      for (let c = col(box.left + kCorner); c <= col(box.right - kCorner); c++) out.push([r * cols + c, Math.abs(c - col(at[0]))]);
    }
    return out.filter(([i]) => cost[i] !== 0);
  };
  const starts = sideCells(a);
  const goals = new Map(sideCells(b));
  if (starts.length === 0 || goals.size === 0) return null;
  // The goal side as a range of cells, for a distance that never overestimates.
  const goalCols = [...goals.keys()].map((i) => i % cols);
  const goalRows = [...goals.keys()].map((i) => Math.floor(i / cols));
  const [gc0, gc1, gr0, gr1] = [Math.min(...goalCols), Math.max(...goalCols), Math.min(...goalRows), Math.max(...goalRows)];
  const h = (i: number) => {
    const c = i % cols;
    const r = (i - c) / cols;
    return Math.max(0, gc0 - c, c - gc1) + Math.max(0, gr0 - r, r - gr1);
  };
  // A state is a cell and the direction the line came in by.
  const best = buffers.best.subarray(0, cells * 4).fill(Infinity);
  const from = buffers.from.subarray(0, cells * 4).fill(-1);
  const heap = new Heap();
  const first = sideDir[a.side];
  for (const [i, shift] of starts) {
    best[i * 4 + first] = shift * kShiftCost;
    heap.push(shift * kShiftCost + h(i), i * 4 + first);
  }
  // Entering the target's side means moving against that side's outward direction; the shift
  // along it is paid on arrival.
  const last = sideDir[b.side] ^ 1;
  const done = buffers.done.subarray(0, cells * 4).fill(0);
  let found = -1;
  while (heap.size > 0) {
    const state = heap.pop();
    if (done[state]) continue;
    done[state] = 1;
    const i = state >> 2;
    const d = state & 3;
    const g = best[state];
    // Arrived: on the target's side, come in the right way (its shift along the side paid).
    if (d === last && goals.has(i) && from[state] >= 0) {
      found = state;
      break;
    }
    const c = i % cols;
    const r = (i - c) / cols;
    for (let nd = 0; nd < 4; nd++) {
      if (nd === (d ^ 1)) continue;
      const nc = c + dirs[nd][0];
      const nr = r + dirs[nd][1];
      if (nc < 0 || nr < 0 || nc >= cols || nr >= rows) continue;
      const j = nr * cols + nc;
      if (cost[j] === 0) continue;
      const shift = nd === last ? goals.get(j) : undefined;
      const ng = g + cost[j] + (nd === d ? 0 : kBendCost) + (shift ?? 0) * kShiftCost;
      const ns = j * 4 + nd;
      if (ng < best[ns]) {
        best[ns] = ng;
        from[ns] = state;
        heap.push(ng + h(j), ns);
      }
    }
  }
  if (found < 0) return null;
  const path: Point[] = [];
  for (let st = found; st >= 0; st = from[st]) {
    const i = st >> 2;
    path.push([bounds.left + (i % cols) * kStep, bounds.top + Math.floor(i / cols) * kStep]);
  }
  path.reverse();
  // The grid's ends are snapped: the line starts and ends on the modules' real edges.
  const onEdge = (p: Point, end: RouteEnd): Point => {
    const { box, side } = end;
    return side === 'left' || side === 'right' ? [side === 'left' ? box.left : box.right, p[1]] : [p[0], side === 'top' ? box.top : box.bottom];
  };
  path[0] = onEdge(path[0], a);
  path[path.length - 1] = onEdge(path[path.length - 1], b);
  return corners(path);
}

/** The points where the path turns, with its two ends. */
function corners(path: Point[]): Point[] {
  const out: Point[] = [path[0]];
  for (let i = 1; i < path.length - 1; i++) {
    const [a, b, c] = [out[out.length - 1], path[i], path[i + 1]];
    const straight = (Math.abs(a[0] - b[0]) < 0.5 && Math.abs(b[0] - c[0]) < 0.5) || (Math.abs(a[1] - b[1]) < 0.5 && Math.abs(b[1] - c[1]) < 0.5);
    if (!straight) out.push(b);
  }
  out.push(path[path.length - 1]);
  return out;
}

/** The SVG path of a corner list with rounded corners, and points along it every few px. */
export function roundedPath(corner: readonly Point[]): { d: string; points: Point[] } {
  const parts = [`M ${corner[0][0]} ${corner[0][1]}`];
  const points: Point[] = [];
  const line = (a: Point, b: Point) => {
    const n = Math.max(1, Math.ceil(Math.hypot(b[0] - a[0], b[1] - a[1]) / kStep));
    for (let k = 0; k < n; k++) points.push([a[0] + ((b[0] - a[0]) * k) / n, a[1] + ((b[1] - a[1]) * k) / n]);
  };
  let at = corner[0];
  for (let i = 1; i < corner.length - 1; i++) {
    const [p, c, q] = [corner[i - 1], corner[i], corner[i + 1]];
    const r = Math.min(kCornerRadius, Math.hypot(c[0] - p[0], c[1] - p[1]) / 2, Math.hypot(q[0] - c[0], q[1] - c[1]) / 2);
    const towards = (a: Point, b: Point): Point => {
      const len = Math.hypot(b[0] - a[0], b[1] - a[1]) || 1;
      return [a[0] + ((b[0] - a[0]) * r) / len, a[1] + ((b[1] - a[1]) * r) / len];
    };
    const enter = towards(c, p);
    const leave = towards(c, q);
    line(at, enter);
    parts.push(`L ${enter[0]} ${enter[1]}`, `Q ${c[0]} ${c[1]} ${leave[0]} ${leave[1]}`);
    for (const t of [0.25, 0.5, 0.75]) {
      const u = 1 - t;
      points.push([u * u * enter[0] + 2 * u * t * c[0] + t * t * leave[0], u * u * enter[1] + 2 * u * t * c[1] + t * t * leave[1]]);
    }
    at = leave;
  }
  const end = corner[corner.length - 1];
  line(at, end);
  points.push([...end]);
  parts.push(`L ${end[0]} ${end[1]}`);
  return { d: parts.join(' '), points };
}
