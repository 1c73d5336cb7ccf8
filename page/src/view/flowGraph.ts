// The signal-flow graph of one part: audio, modulation and sync connections between modules, each
// with its hover label and, where it has one, the condition on the part's current values.
import { P } from '../params/paramIds';
import { getDisplayMeta } from '../params/displayMeta';
import { roundedPath, type RouteEnd } from './flowRoute';

export type FlowKind = 'audio' | 'mod' | 'sync';

/** Reads an enumerated parameter (upper index) of the part as an option index. */
export type OptionReader = (upper: number, options: number) => number;

export interface FlowEdge {
  from: string;
  to: string;
  kind: FlowKind;
  label?: string;
  when?: (opt: OptionReader) => boolean;
  /** Sideways shift of the line (the two hard-sync lines). */
  offset?: number;
  /** Leaves the source downward (vca → first effect slot). */
  down?: boolean;
}

const labels = (upper: number) => getDisplayMeta(upper).enumLabels ?? [];
const n = (upper: number) => labels(upper).length || 2;
/** The option index of a label in a parameter's label list (the lists decide, not the order). */
const at = (upper: number, label: string) => {
  const i = labels(upper).indexOf(label);
  if (i < 0) throw new Error(`parameter ${upper} has no option "${label}"`);
  return i;
};
const is = (upper: number, label: string) => (opt: OptionReader) => opt(upper, n(upper)) === at(upper, label);
const isNot = (upper: number, label: string) => (opt: OptionReader) => opt(upper, n(upper)) !== at(upper, label);

export const FlowGraph: readonly FlowEdge[] = [
  { from: 'vco-1', to: 'mixer', kind: 'audio' },
  { from: 'vco-2', to: 'mixer', kind: 'audio' },
  { from: 'mixer', to: 'hpf', kind: 'audio' },
  { from: 'hpf', to: 'vcf', kind: 'audio' },
  { from: 'vcf', to: 'vca', kind: 'audio' },
  { from: 'vca', to: 'effect-slot-1', kind: 'audio', down: true },
  { from: 'lfo-1', to: 'vco-mod', kind: 'mod', label: 'LFO-1 amount' },
  { from: 'lfo-1', to: 'pwm', kind: 'mod', label: 'PWM source = LFO', when: is(P.PWMSource, 'LFO-1') },
  { from: 'lfo-1', to: 'vcf', kind: 'mod', label: 'VCF LFO-1 amount' },
  { from: 'lfo-1', to: 'vca', kind: 'mod', label: 'VCA LFO-1 amount (tremolo)' },
  { from: 'env-1', to: 'vco-mod', kind: 'mod', label: 'ENV-1 amount' },
  { from: 'env-1', to: 'pwm', kind: 'mod', label: 'PWM source = ENV', when: is(P.PWMSource, 'ENV-1') },
  { from: 'env-1', to: 'vcf', kind: 'mod', label: 'VCF env select = ENV-1', when: is(P.VCFEnvSelect, 'ENV-1') },
  { from: 'env-1', to: 'vco-1', kind: 'mod', label: 'XMOD ENV depth' },
  { from: 'env-2', to: 'vcf', kind: 'mod', label: 'VCF env select = ENV-2', when: is(P.VCFEnvSelect, 'ENV-2') },
  { from: 'env-2', to: 'vca', kind: 'mod', label: 'VCA envelope (fixed)' },
  { from: 'vco-mod', to: 'vco-1', kind: 'mod', when: isNot(P.VCO1ModMode, 'OFF') },
  { from: 'vco-mod', to: 'vco-2', kind: 'mod', when: isNot(P.VCO2ModMode, 'OFF') },
  { from: 'pwm', to: 'vco-1', kind: 'mod', label: 'pulse width' },
  { from: 'pwm', to: 'vco-2', kind: 'mod', label: 'pulse width' },
  { from: 'key-follow', to: 'vco-1', kind: 'mod', label: '1V/oct', when: isNot(P.VCOKeyFollowSel, 'VCO-2') },
  { from: 'key-follow', to: 'vco-2', kind: 'mod', label: '1V/oct', when: isNot(P.VCOKeyFollowSel, 'VCO-1') },
  { from: 'key-follow', to: 'pwm', kind: 'mod', label: 'PWM source = KBD', when: is(P.PWMSource, 'KBD') },
  { from: 'vco-2', to: 'vco-1', kind: 'mod', label: 'cross modulation' },
  { from: 'dynamics', to: 'env-1', kind: 'mod', when: is(P.Env1DynamicsOn, 'On') },
  { from: 'dynamics', to: 'env-2', kind: 'mod', when: is(P.Env2DynamicsOn, 'On') },
  { from: 'glide', to: 'vco-1', kind: 'mod', label: 'portamento' },
  { from: 'glide', to: 'vco-2', kind: 'mod', label: 'portamento' },
  { from: 'glide', to: 'vcf', kind: 'mod', label: 'portamento (key follow)' },
  { from: 'pitch-bend', to: 'vco-1', kind: 'mod' },
  { from: 'pitch-bend', to: 'vco-2', kind: 'mod' },
  { from: 'after-touch', to: 'vco-1', kind: 'mod', label: 'LFO-2 vibrato', when: is(P.LFO2Mode, 'VCO') },
  { from: 'after-touch', to: 'vco-2', kind: 'mod', label: 'LFO-2 vibrato', when: is(P.LFO2Mode, 'VCO') },
  { from: 'after-touch', to: 'vcf', kind: 'mod', label: 'LFO-2 cutoff', when: is(P.LFO2Mode, 'VCF') },
  { from: 'vco-1', to: 'vco-2', kind: 'sync', label: 'hard sync (1 → 2)', when: is(P.VCOSync, '1→2'), offset: -20 },
  { from: 'vco-2', to: 'vco-1', kind: 'sync', label: 'hard sync (2 → 1)', when: is(P.VCOSync, '2→1'), offset: -20 },
];

/** The parameters the conditions read (upper indices): the overlay recomputes when one changes. */
export const flowGatingParams: readonly number[] = [
  P.PWMSource, P.VCFEnvSelect, P.VCO1ModMode, P.VCO2ModMode, P.VCOKeyFollowSel, P.Env1DynamicsOn, P.Env2DynamicsOn, P.LFO2Mode, P.VCOSync,
];

/** The connections touching a module whose condition holds. */
export function activeEdges(module: string, opt: OptionReader): FlowEdge[] {
  return FlowGraph.filter((e) => (e.from === module || e.to === module) && (!e.when || e.when(opt)));
}

export interface Box {
  left: number;
  top: number;
  right: number;
  bottom: number;
}
export type Side = 'left' | 'right' | 'top' | 'bottom';

const cx = (b: Box) => (b.left + b.right) / 2;
const cy = (b: Box) => (b.top + b.bottom) / 2;

/** The side of the source facing the target (the larger distance decides) and the target's opposite side. */
export function facingSides(a: Box, b: Box): [Side, Side] {
  const dx = cx(b) - cx(a);
  const dy = cy(b) - cy(a);
  if (Math.abs(dx) >= Math.abs(dy)) return dx >= 0 ? ['right', 'left'] : ['left', 'right'];
  return dy >= 0 ? ['bottom', 'top'] : ['top', 'bottom'];
}

const direction: Record<Side, [number, number]> = { left: [-1, 0], right: [1, 0], top: [0, -1], bottom: [0, 1] };

/** A point on a side, `shift` from its centre (positive: down or right), kept 10 px from the corners. */
function anchor(b: Box, side: Side, shift: number): [number, number] {
  const corner = 10;
  switch (side) {
    case 'left':
    case 'right': {
      const y = Math.min(b.bottom - corner, Math.max(b.top + corner, cy(b) + shift));
      return [side === 'left' ? b.left : b.right, y];
    }
    default: {
      const x = Math.min(b.right - corner, Math.max(b.left + corner, cx(b) + shift));
      return [x, side === 'top' ? b.top : b.bottom];
    }
  }
}

/** Adjacent modules: a horizontal pair (side by side) or a vertical one (stacked), else none. */
function adjacency(a: Box, b: Box): 'horizontal' | 'vertical' | null {
  const horizontal = Math.abs(cy(a) - cy(b)) < 50 && Math.max(a.left, b.left) - Math.min(a.right, b.right) < 30 && Math.min(a.right, b.right) - Math.max(a.left, b.left) < 6;
  if (horizontal) return 'horizontal';
  const vertical = Math.abs(cx(a) - cx(b)) < 50 && Math.max(a.top, b.top) - Math.min(a.bottom, b.bottom) < 30 && Math.min(a.bottom, b.bottom) - Math.max(a.top, b.top) < 6;
  return vertical ? 'vertical' : null;
}

export interface PlacedEdge {
  edge: FlowEdge;
  a: Box;
  b: Box;
}

export interface EdgeLine {
  edge: FlowEdge;
  d: string;
  /** The arrow's tip and its direction. */
  end: [number, number];
  dir: [number, number];
  /** The middle of the line. */
  mid: [number, number];
  /** Points along the line, start to end, where its label may go. */
  points: [number, number][];
}

const kLinePoints = 33;

function samples(at: (t: number) => [number, number]): [number, number][] {
  return Array.from({ length: kLinePoints }, (_, i) => at(i / (kLinePoints - 1)));
}

function segment(p0: [number, number], p1: [number, number]): [number, number][] {
  return samples((t) => [p0[0] + (p1[0] - p0[0]) * t, p0[1] + (p1[1] - p0[1]) * t]);
}

function straightLine(p: PlacedEdge, pair: 'horizontal' | 'vertical'): EdgeLine {
  const { a, b, edge } = p;
  const offset = edge.offset ?? 0;
  if (pair === 'horizontal') {
    // 10 px above the higher of the two bottom edges.
    const y = Math.min(a.bottom, b.bottom) - 10 + offset;
    const rightward = cx(b) >= cx(a);
    const x0 = rightward ? a.right - 14 : a.left + 14;
    const x1 = rightward ? b.left + 14 : b.right - 14;
    return { edge, d: `M ${x0} ${y} L ${x1} ${y}`, end: [x1, y], dir: [rightward ? 1 : -1, 0], mid: [(x0 + x1) / 2, y], points: segment([x0, y], [x1, y]) };
  }
  const x = Math.min(a.right, b.right) - 10 + offset;
  const downward = cy(b) >= cy(a);
  const y0 = downward ? a.bottom - 14 : a.top + 14;
  const y1 = downward ? b.top + 14 : b.bottom - 14;
  return { edge, d: `M ${x} ${y0} L ${x} ${y1}`, end: [x, y1], dir: [0, downward ? 1 : -1], mid: [x, (y0 + y1) / 2], points: segment([x, y0], [x, y1]) };
}

function curve(edge: FlowEdge, p0: [number, number], s0: Side, p1: [number, number], s1: Side, hug = false): EdgeLine {
  const d0 = direction[s0];
  const d1 = direction[s1];
  const forward = Math.abs(d0[0] !== 0 ? p1[0] - p0[0] : p1[1] - p0[1]);
  // A hugging curve leaves and enters close to the modules' edges, through the gaps between them.
  const reach = hug ? kHugReach : Math.min(120, Math.max(60, forward / 2));
  const opposite = d0[0] === -d1[0] && d0[1] === -d1[1];
  const side = opposite && !hug ? Math.max(0, 1 - forward / 120) * 30 : 0;
  const sx = d0[1] !== 0 ? side : 0;
  const sy = d0[0] !== 0 ? side : 0;
  const c0 = [p0[0] + d0[0] * reach + sx, p0[1] + d0[1] * reach + sy];
  const c1 = [p1[0] + d1[0] * reach + sx, p1[1] + d1[1] * reach + sy];
  const bezier = (t: number): [number, number] => {
    const [a, b, c, d] = [(1 - t) ** 3, 3 * t * (1 - t) ** 2, 3 * t * t * (1 - t), t ** 3];
    return [a * p0[0] + b * c0[0] + c * c1[0] + d * p1[0], a * p0[1] + b * c0[1] + c * c1[1] + d * p1[1]];
  };
  const d = `M ${p0[0]} ${p0[1]} C ${c0[0]} ${c0[1]} ${c1[0]} ${c1[1]} ${p1[0]} ${p1[1]}`;
  return { edge, d, end: p1, dir: [-d1[0], -d1[1]], mid: bezier(0.5), points: samples(bezier) };
}

const kHugReach = 10;

/** How badly a line's points run over controls; a layout picks the route that crosses fewest. */
export type CrossingCost = (points: readonly [number, number][], edge: FlowEdge) => number;

/** A path around the controls from a side of one module to a side of another (near the given points), as its corners; null when there is none. */
export type Router = (from: RouteEnd, to: RouteEnd, edge: FlowEdge) => [number, number][] | null;

/**
 * The lines of the shown connections. Adjacent modules are joined straight; the others by a curve
 * between side anchors: on each side of a module the k-th outgoing line sits 8 + 14k px from the
 * side's centre in the positive direction and the k-th incoming one as far in the negative
 * direction, ordered by where their other ends lie, so that lines sharing a side do not cross.
 * With a crossing cost, a curve that would run over controls takes the least crossed of a few
 * routes instead, each close along the gaps between the modules: between the facing sides, under
 * or over the row, or between the rows. When every one of those crosses a control, `route` finds
 * a path around them (through the gaps between the modules, across a module only where it is
 * empty); only where there is none does the plain curve stay.
 */
export function layoutEdges(placed: readonly PlacedEdge[], crossing?: CrossingCost, route?: Router): EdgeLine[] {
  const sides = placed.map((p) => {
    if (!p.edge.down && adjacency(p.a, p.b)) return null;
    return p.edge.down ? (['bottom', 'top'] as [Side, Side]) : facingSides(p.a, p.b);
  });
  // Position of a box along a side: vertical for left and right sides, horizontal otherwise.
  const along = (side: Side, b: Box) => (side === 'left' || side === 'right' ? cy(b) : cx(b));
  const groups = new Map<string, number[]>();
  placed.forEach((p, i) => {
    const s = sides[i];
    if (!s) return;
    for (const key of [`out|${p.edge.from}|${s[0]}`, `in|${p.edge.to}|${s[1]}`]) groups.set(key, [...(groups.get(key) ?? []), i]);
  });
  const rank = new Map<string, number>();
  for (const [key, members] of groups) {
    const outgoing = key.startsWith('out|');
    const side = key.slice(key.lastIndexOf('|') + 1) as Side;
    // Outgoing lines step in the positive direction, incoming ones in the negative: the other end
    // furthest that way gets the furthest anchor.
    const order = [...members].sort((x, y) => {
      const ox = along(side, outgoing ? placed[x].b : placed[x].a);
      const oy = along(side, outgoing ? placed[y].b : placed[y].a);
      return outgoing ? ox - oy : oy - ox;
    });
    order.forEach((i, k) => rank.set(`${key}#${i}`, k));
  }
  return placed.map((p, i) => {
    const s = sides[i];
    if (!s) return straightLine(p, adjacency(p.a, p.b)!);
    const offset = p.edge.offset ?? 0;
    const kOut = rank.get(`out|${p.edge.from}|${s[0]}#${i}`)!;
    const kIn = rank.get(`in|${p.edge.to}|${s[1]}#${i}`)!;
    const shiftOut = 8 + 14 * kOut + offset;
    const shiftIn = -(8 + 14 * kIn) + offset;
    const first = curve(p.edge, anchor(p.a, s[0], shiftOut), s[0], anchor(p.b, s[1], shiftIn), s[1]);
    if (!crossing) return first;
    if (crossing(first.points, p.edge) === 0) return first;
    // Only a route that crosses nothing replaces the plain curve.
    const routes: [Side, Side][] = p.edge.down ? [] : [s, ['bottom', 'bottom'], ['top', 'top'], ['top', 'bottom'], ['bottom', 'top']];
    for (const [from, to] of routes) {
      const line = curve(p.edge, anchor(p.a, from, shiftOut), from, anchor(p.b, to, shiftIn), to, true);
      if (crossing(line.points, p.edge) === 0) return line;
    }
    const corners = route?.({ box: p.a, side: s[0], at: anchor(p.a, s[0], shiftOut) }, { box: p.b, side: s[1], at: anchor(p.b, s[1], shiftIn) }, p.edge);
    if (!corners || corners.length < 2) return first;
    const { d, points } = roundedPath(corners);
    const [q, r] = corners.slice(-2);
    const len = Math.hypot(r[0] - q[0], r[1] - q[1]) || 1;
    return { edge: p.edge, d, end: r, dir: [(r[0] - q[0]) / len, (r[1] - q[1]) / len], mid: points[Math.floor(points.length / 2)], points };
  });
}
