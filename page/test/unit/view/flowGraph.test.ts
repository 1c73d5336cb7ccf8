// The signal-flow graph: which connections each gating value shows, and where the lines run.
import { describe, expect, it } from 'vitest';
import { P } from '../../../src/params/paramIds';
import { getDisplayMeta } from '../../../src/params/displayMeta';
import { FlowGraph, activeEdges, flowGatingParams, layoutEdges, type Box, type PlacedEdge } from '../../../src/view/flowGraph';

/** Every connection shown with the gating parameters at the given options (by label), the rest at their first. */
function shownWith(options: Record<number, string>): Set<string> {
  const read = (upper: number) => {
    const label = options[upper];
    return label === undefined ? 0 : getDisplayMeta(upper).enumLabels!.indexOf(label);
  };
  const modules = new Set(FlowGraph.flatMap((e) => [e.from, e.to]));
  return new Set([...modules].flatMap((m) => activeEdges(m, read).map((e) => `${e.kind === 'sync' ? 'sync:' : ''}${e.from}>${e.to}`)));
}

describe('flow connections for each gating value', () => {
  const rows: [param: number, option: string, shown: string[], hidden: string[]][] = [
    [P.Env1DynamicsOn, 'On', ['dynamics>env-1'], []],
    [P.Env1DynamicsOn, 'Off', [], ['dynamics>env-1']],
    [P.Env2DynamicsOn, 'On', ['dynamics>env-2'], []],
    [P.Env2DynamicsOn, 'Off', [], ['dynamics>env-2']],
    [P.PWMSource, 'ENV-1', ['env-1>pwm'], ['lfo-1>pwm', 'key-follow>pwm']],
    [P.PWMSource, 'LFO-1', ['lfo-1>pwm'], ['env-1>pwm', 'key-follow>pwm']],
    [P.PWMSource, 'KBD', ['key-follow>pwm'], ['env-1>pwm', 'lfo-1>pwm']],
    [P.VCFEnvSelect, 'ENV-1', ['env-1>vcf'], ['env-2>vcf']],
    [P.VCFEnvSelect, 'ENV-2', ['env-2>vcf'], ['env-1>vcf']],
    [P.VCO1ModMode, 'NRM', ['vco-mod>vco-1'], []],
    [P.VCO1ModMode, 'OFF', [], ['vco-mod>vco-1']],
    [P.VCO1ModMode, 'INV', ['vco-mod>vco-1'], []],
    [P.VCO2ModMode, 'OFF', [], ['vco-mod>vco-2']],
    [P.VCO2ModMode, 'INV', ['vco-mod>vco-2'], []],
    [P.VCOKeyFollowSel, 'VCO-1', ['key-follow>vco-1'], ['key-follow>vco-2']],
    [P.VCOKeyFollowSel, 'VCO-2', ['key-follow>vco-2'], ['key-follow>vco-1']],
    [P.LFO2Mode, 'VCO', ['after-touch>vco-1', 'after-touch>vco-2'], ['after-touch>vcf']],
    [P.LFO2Mode, 'VCF', ['after-touch>vcf'], ['after-touch>vco-1', 'after-touch>vco-2']],
    [P.VCOSync, 'Off', [], ['sync:vco-1>vco-2', 'sync:vco-2>vco-1']],
    [P.VCOSync, '1→2', ['sync:vco-1>vco-2'], ['sync:vco-2>vco-1']],
    [P.VCOSync, '2→1', ['sync:vco-2>vco-1'], ['sync:vco-1>vco-2']],
  ];
  it.each(rows)('parameter %i at %s', (param, option, shown, hidden) => {
    const edges = shownWith({ [param]: option });
    for (const e of shown) expect(edges, e).toContain(e);
    for (const e of hidden) expect(edges, e).not.toContain(e);
  });

  it('reads every gating parameter it lists, and the amp feeds the first effect slot downward', () => {
    expect(new Set(rows.map((r) => r[0]))).toEqual(new Set(flowGatingParams));
    expect(FlowGraph.find((e) => e.from === 'vca' && e.kind === 'audio')).toMatchObject({ to: 'effect-slot-1', down: true });
  });
});

const box = (left: number, top: number, width: number, height: number): Box => ({ left, top, right: left + width, bottom: top + height });
const start = (d: string) => d.split(' ').slice(1, 3).map(Number);
const end = (d: string) => d.split(' ').slice(-2).map(Number);
const edge = (from: string, to: string) => ({ from, to, kind: 'mod' as const });

describe('flow line layout', () => {
  it('joins side-by-side modules 10 px above the higher bottom edge, 14 px inside each', () => {
    const [line] = layoutEdges([{ edge: edge('a', 'b'), a: box(0, 0, 100, 120), b: box(110, 20, 100, 80) }]);
    expect(line.d).toBe('M 86 90 L 124 90');
  });

  it('numbers anchors per side, ordered by the other ends, not per module', () => {
    const a = box(400, 400, 100, 100);
    const placed: PlacedEdge[] = [
      // Two lines leave the right side: the lower target gets the anchor further down.
      { edge: edge('a', 'low'), a, b: box(800, 700, 100, 100) },
      { edge: edge('a', 'high'), a, b: box(800, 300, 100, 100) },
      // One leaves the bottom and one the left: each is the first on its side.
      { edge: edge('a', 'below'), a, b: box(400, 800, 100, 100) },
      { edge: edge('a', 'left'), a, b: box(0, 400, 100, 100) },
      // One arrives on the top side.
      { edge: edge('above', 'a'), a: box(400, 0, 100, 100), b: a },
    ];
    const [low, high, below, left, above] = layoutEdges(placed).map((l) => l.d);
    expect(start(high)).toEqual([500, 458]);
    expect(start(low)).toEqual([500, 472]);
    expect(start(below)).toEqual([458, 500]);
    expect(start(left)).toEqual([400, 458]);
    expect(end(above)).toEqual([442, 400]);
  });

  it('orders incoming lines the other way and keeps anchors 10 px from the corners', () => {
    const b = box(400, 400, 100, 40);
    const placed: PlacedEdge[] = [0, 1, 2].map((k) => ({ edge: edge(`s${k}`, 'b'), a: box(0, 100 + 300 * k, 100, 40), b }));
    // Incoming on the left side step upward: the highest source gets the last (highest) anchor, clamped.
    expect(layoutEdges(placed).map((l) => end(l.d))).toEqual([[400, 410], [400, 410], [400, 412]]);
  });

  it('leaves the amp downward to the top of the first slot', () => {
    const [line] = layoutEdges([{ edge: { from: 'vca', to: 'effect-slot-1', kind: 'audio', down: true }, a: box(0, 0, 100, 100), b: box(0, 110, 100, 30) }]);
    expect(start(line.d)).toEqual([58, 100]);
    expect(end(line.d)).toEqual([42, 110]);
  });

  it('runs a line past a module between its ends through the gap under the row, and keeps the plain curve where nothing is crossed', () => {
    // VCO-1, VCO-2 with its buttons in between, MIXER: one row.
    const placed: PlacedEdge[] = [{ edge: { from: 'vco-1', to: 'mixer', kind: 'audio' }, a: box(0, 0, 100, 100), b: box(240, 0, 60, 100) }];
    const buttons = { left: 110, top: 20, right: 230, bottom: 95 };
    const crossed = (points: readonly [number, number][]) => points.filter(([x, y]) => x > buttons.left && x < buttons.right && y > buttons.top && y < buttons.bottom).length;
    expect(crossed(layoutEdges(placed)[0].points)).toBeGreaterThan(0);
    const [routed] = layoutEdges(placed, crossed);
    expect(crossed(routed.points)).toBe(0);
    expect(start(routed.d)[0]).toBeLessThan(100);
    expect(end(routed.d)[0]).toBeGreaterThan(240);
    const [plain] = layoutEdges(placed, () => 0);
    expect(plain.d).toBe(layoutEdges(placed)[0].d);
  });
});
