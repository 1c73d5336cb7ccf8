// The signal-flow graph of one part: audio, modulation and sync connections between modules, each
// with its hover label and, where it has one, the condition on the part's current values.
import { P } from '../params/paramIds';
import { getDisplayMeta } from '../params/displayMeta';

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

const n = (upper: number) => getDisplayMeta(upper).enumLabels?.length ?? 2;
const is = (upper: number, index: number) => (opt: OptionReader) => opt(upper, n(upper)) === index;
const isNot = (upper: number, index: number) => (opt: OptionReader) => opt(upper, n(upper)) !== index;

// Option indices, from the parameters' label lists.
const kPwmEnv = 0, kPwmLfo = 1, kPwmKbd = 2;
const kModOff = 1;
const kSelVco1 = 0, kSelVco2 = 2;
const kSync12 = 1, kSync21 = 2;
const kOn = 1;
const kLfo2Vco = 0, kLfo2Vcf = 1;

export const FlowGraph: readonly FlowEdge[] = [
  { from: 'vco-1', to: 'mixer', kind: 'audio' },
  { from: 'vco-2', to: 'mixer', kind: 'audio' },
  { from: 'mixer', to: 'hpf', kind: 'audio' },
  { from: 'hpf', to: 'vcf', kind: 'audio' },
  { from: 'vcf', to: 'vca', kind: 'audio' },
  { from: 'vca', to: 'effects', kind: 'audio', down: true },
  { from: 'lfo-1', to: 'vco-mod', kind: 'mod', label: 'LFO-1 amount' },
  { from: 'lfo-1', to: 'pwm', kind: 'mod', label: 'PWM source = LFO', when: is(P.PWMSource, kPwmLfo) },
  { from: 'lfo-1', to: 'vcf', kind: 'mod', label: 'VCF LFO-1 amount' },
  { from: 'lfo-1', to: 'vca', kind: 'mod', label: 'VCA LFO-1 amount (tremolo)' },
  { from: 'env-1', to: 'vco-mod', kind: 'mod', label: 'ENV-1 amount' },
  { from: 'env-1', to: 'pwm', kind: 'mod', label: 'PWM source = ENV', when: is(P.PWMSource, kPwmEnv) },
  { from: 'env-1', to: 'vcf', kind: 'mod', label: 'VCF env select = ENV-1', when: is(P.VCFEnvSelect, 0) },
  { from: 'env-1', to: 'vco-1', kind: 'mod', label: 'XMOD ENV depth' },
  { from: 'env-2', to: 'vcf', kind: 'mod', label: 'VCF env select = ENV-2', when: is(P.VCFEnvSelect, 1) },
  { from: 'env-2', to: 'vca', kind: 'mod', label: 'VCA envelope (fixed)' },
  { from: 'vco-mod', to: 'vco-1', kind: 'mod', when: isNot(P.VCO1ModMode, kModOff) },
  { from: 'vco-mod', to: 'vco-2', kind: 'mod', when: isNot(P.VCO2ModMode, kModOff) },
  { from: 'pwm', to: 'vco-1', kind: 'mod', label: 'pulse width' },
  { from: 'pwm', to: 'vco-2', kind: 'mod', label: 'pulse width' },
  { from: 'key-follow', to: 'vco-1', kind: 'mod', label: '1V/oct', when: isNot(P.VCOKeyFollowSel, kSelVco2) },
  { from: 'key-follow', to: 'vco-2', kind: 'mod', label: '1V/oct', when: isNot(P.VCOKeyFollowSel, kSelVco1) },
  { from: 'key-follow', to: 'pwm', kind: 'mod', label: 'PWM source = KBD', when: is(P.PWMSource, kPwmKbd) },
  { from: 'vco-2', to: 'vco-1', kind: 'mod', label: 'cross modulation' },
  { from: 'dynamics', to: 'env-1', kind: 'mod', when: is(P.Env1DynamicsOn, kOn) },
  { from: 'dynamics', to: 'env-2', kind: 'mod', when: is(P.Env2DynamicsOn, kOn) },
  { from: 'glide', to: 'vco-1', kind: 'mod', label: 'portamento' },
  { from: 'glide', to: 'vco-2', kind: 'mod', label: 'portamento' },
  { from: 'glide', to: 'vcf', kind: 'mod', label: 'portamento (key follow)' },
  { from: 'pitch-bend', to: 'vco-1', kind: 'mod' },
  { from: 'pitch-bend', to: 'vco-2', kind: 'mod' },
  { from: 'after-touch', to: 'vco-1', kind: 'mod', label: 'LFO-2 vibrato', when: is(P.LFO2Mode, kLfo2Vco) },
  { from: 'after-touch', to: 'vco-2', kind: 'mod', label: 'LFO-2 vibrato', when: is(P.LFO2Mode, kLfo2Vco) },
  { from: 'after-touch', to: 'vcf', kind: 'mod', label: 'LFO-2 cutoff', when: is(P.LFO2Mode, kLfo2Vcf) },
  { from: 'vco-1', to: 'vco-2', kind: 'sync', label: 'hard sync (1 → 2)', when: is(P.VCOSync, kSync12), offset: -20 },
  { from: 'vco-2', to: 'vco-1', kind: 'sync', label: 'hard sync (2 → 1)', when: is(P.VCOSync, kSync21), offset: -20 },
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
type Side = 'left' | 'right' | 'top' | 'bottom';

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

/** Adjacent modules are joined by a straight line; the rest by a cubic curve between side anchors. */
export function edgePath(a: Box, b: Box, k: { out: number; in: number }, offset = 0, down = false): { d: string; end: [number, number]; dir: [number, number] } {
  const horizontalPair = Math.abs(cy(a) - cy(b)) < 50 && (Math.max(a.left, b.left) - Math.min(a.right, b.right)) < 30 && (Math.min(a.right, b.right) - Math.max(a.left, b.left)) < 6;
  const verticalPair = Math.abs(cx(a) - cx(b)) < 50 && (Math.max(a.top, b.top) - Math.min(a.bottom, b.bottom)) < 30 && (Math.min(a.bottom, b.bottom) - Math.max(a.top, b.top)) < 6;
  if (!down && horizontalPair) {
    const y = Math.max(a.bottom, b.bottom) - 10 + offset;
    const rightward = cx(b) >= cx(a);
    const x0 = rightward ? a.right - 14 : a.left + 14;
    const x1 = rightward ? b.left + 14 : b.right - 14;
    return { d: `M ${x0} ${y} L ${x1} ${y}`, end: [x1, y], dir: [rightward ? 1 : -1, 0] };
  }
  if (!down && verticalPair) {
    const x = Math.min(a.right, b.right) - 10 + offset;
    const downward = cy(b) >= cy(a);
    const y0 = downward ? a.bottom - 14 : a.top + 14;
    const y1 = downward ? b.top + 14 : b.bottom - 14;
    return { d: `M ${x} ${y0} L ${x} ${y1}`, end: [x, y1], dir: [0, downward ? 1 : -1] };
  }
  const [s0, s1] = down ? (['bottom', 'top'] as [Side, Side]) : facingSides(a, b);
  const p0 = anchor(a, s0, 8 + 14 * k.out + offset);
  const p1 = anchor(b, s1, -(8 + 14 * k.in) + offset);
  const d0 = direction[s0];
  const d1 = direction[s1];
  const forward = Math.abs(d0[0] !== 0 ? p1[0] - p0[0] : p1[1] - p0[1]);
  const reach = Math.min(120, Math.max(60, forward / 2));
  const opposite = d0[0] === -d1[0] && d0[1] === -d1[1];
  const side = opposite ? Math.max(0, 1 - forward / 120) * 30 : 0;
  const sx = d0[1] !== 0 ? side : 0;
  const sy = d0[0] !== 0 ? side : 0;
  const c0 = [p0[0] + d0[0] * reach + sx, p0[1] + d0[1] * reach + sy];
  const c1 = [p1[0] + d1[0] * reach + sx, p1[1] + d1[1] * reach + sy];
  return { d: `M ${p0[0]} ${p0[1]} C ${c0[0]} ${c0[1]} ${c1[0]} ${c1[1]} ${p1[0]} ${p1[1]}`, end: p1, dir: [-d1[0], -d1[1]] };
}
