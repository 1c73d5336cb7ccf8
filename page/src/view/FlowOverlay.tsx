// The signal-flow overlay: over a hovered module, its live connections (a line no curve can draw
// clear of the other modules' controls is routed through the gaps between them: flowRoute.ts);
// after a 90 ms rest on one of its controls, every unconnected module dims. Recomputed only when the hovered module, the
// registered frames, the gating values, the content size or its scroll position change.
import { useEffect, useMemo, useRef, useState } from 'react';
import { indexInPart, type Part } from '../params/paramIds';
import { useHintPopovers } from '../controls/HintLabel';
import { kStripIconsShownEvent } from '../controls/ModuleFrame';
import { kPanelReadables } from '../controls/sharedRules';
import { useParamStore } from '../stores/paramStore';
import { usePrefsStore } from '../stores/prefsStore';
import { colors, fonts, opacities } from '../theme';
import { activeEdges, flowGatingParams, layoutEdges, type Box, type CrossingCost, type FlowEdge, type PlacedEdge, type Router } from './flowGraph';
import { placeLabels } from './flowLabels';
import { routeAround } from './flowRoute';
import { useFlowFrames } from './synth/flowFrames';

export const kRestMs = 90;
const kControlCursors = new Set(['pointer', 'grab', 'grabbing', 'col-resize', 'row-resize', 'ns-resize', 'ew-resize']);

let computeCount = 0;
/** How often the overlay has computed its lines (the render-count tests read it). */
export const flowComputeCount = () => computeCount;

function splitId(id: string): [Part, string] {
  const i = id.indexOf(':');
  return [id.slice(0, i) as Part, id.slice(i + 1)];
}

function boxOf(el: Element): Box {
  const r = el.getBoundingClientRect();
  return { left: r.left, top: r.top, right: r.right, bottom: r.bottom };
}

function optionReader(part: Part, values: Record<number, number>) {
  return (upper: number, options: number) => {
    const v = values[indexInPart(upper, part)] ?? 0;
    return options > 1 ? Math.min(options - 1, Math.max(0, Math.round(v * (options - 1)))) : 0;
  };
}

/** The module (flow id) under an element, when it takes part in the overlay. */
function moduleAt(target: EventTarget | null): string | null {
  const el = target instanceof Element ? target.closest('[data-flow-id]') : null;
  if (!el) return null;
  const id = el.getAttribute('data-flow-id')!;
  return useFlowFrames.getState().frames.get(id)?.passive ? null : id;
}

function isControl(target: EventTarget | null): boolean {
  let el = target instanceof Element ? target : null;
  while (el && !el.hasAttribute('data-flow-id')) {
    if (kControlCursors.has(getComputedStyle(el).cursor)) return true;
    el = el.parentElement;
  }
  return false;
}

interface Line {
  /** The connection, as `from>to`. */
  key: string;
  /** Unique among the lines: cross modulation and hard sync join the same pair. */
  id: string;
  d: string;
  colour: string;
  kind: string;
  label?: string;
  /** The label's centre: on or beside the line, clear of the controls; null when it has no free place. */
  labelAt: [number, number] | null;
  head: string;
}

/** The element a connection ends at: a module frame of the part, or the first effect slot. */
function elementOf(frames: ReadonlyMap<string, { el: HTMLElement }>, part: Part, module: string): Element | null {
  if (module === 'effect-slot-1') return document.querySelector('[data-testid="effect-chain"] [data-slot="0"]');
  return frames.get(`${part}:${module}`)?.el ?? null;
}

const kLabelFontPx = 9;
const kLabelFont = `600 ${kLabelFontPx}px ${fonts.ui}`;
/** What a label or a line must leave visible: every control, caption, readout and envelope graph of the views, and the modules' titles. */
const kLabelObstacles = kPanelReadables;

let measureContext: CanvasRenderingContext2D | null | undefined;
function labelWidth(text: string): number {
  if (measureContext === undefined) measureContext = document.createElement('canvas').getContext?.('2d') ?? null;
  if (!measureContext) return text.length * kLabelFontPx * 0.6;
  measureContext.font = kLabelFont;
  return measureContext.measureText(text).width;
}

interface Obstacle extends Box {
  /** The module (flow id) it belongs to, if any. */
  module: string | null;
  element?: Element;
}

function labelObstacles(): Obstacle[] {
  const out: Obstacle[] = [];
  document.querySelectorAll(kLabelObstacles).forEach((el) => {
    const b = boxOf(el);
    if (b.right > b.left && b.bottom > b.top) out.push({ ...b, module: el.closest('[data-flow-id]')?.getAttribute('data-flow-id') ?? null, element: el });
  });
  return out;
}

/** The obstacles a connection keeps clear of: all but those of the modules (or the first slot's card) it joins. */
function othersOf(obstacles: readonly Obstacle[], part: Part, edge: FlowEdge): Obstacle[] {
  const own = new Set([`${part}:${edge.from}`, `${part}:${edge.to}`]);
  const card = edge.to === 'effect-slot-1' ? elementOf(useFlowFrames.getState().frames, part, edge.to) : null;
  return obstacles.filter((o) => (o.module === null || !own.has(o.module)) && !(card && o.element && card.contains(o.element)));
}

/** How many of a line's points lie on controls of modules other than the two it joins. */
function crossingCost(obstacles: readonly Obstacle[], part: Part): CrossingCost {
  return (points, edge) => {
    const others = othersOf(obstacles, part, edge);
    let cost = 0;
    for (const [x, y] of points) if (others.some((o) => x > o.left + 1 && x < o.right - 1 && y > o.top + 1 && y < o.bottom - 1)) cost += 1;
    return cost;
  };
}

/**
 * Paths around the controls of every module but the two a line joins, within the modules' area:
 * the gaps between the modules cost less than their bodies.
 */
function router(obstacles: readonly Obstacle[], frames: ReadonlyMap<string, { el: HTMLElement }>, part: Part): Router {
  const modules: Box[] = [];
  for (const [id, f] of frames) if (id.startsWith(`${part}:`)) modules.push(boxOf(f.el));
  const chain = document.querySelector('[data-testid="effect-chain"]');
  const all = chain ? [...modules, boxOf(chain)] : modules;
  const bounds = {
    left: Math.min(...all.map((b) => b.left)) - 8,
    top: Math.min(...all.map((b) => b.top)) - 8,
    right: Math.max(...all.map((b) => b.right)) + 8,
    bottom: Math.max(...all.map((b) => b.bottom)) + 8,
  };
  return (from, to, edge) => routeAround(from, to, othersOf(obstacles, part, edge), modules, bounds);
}

/** The part of the window where the panel shows: a scrolled view hides what lies outside it. */
function visibleArea(): Box {
  const view = document.querySelector('[data-view]');
  const win = { left: 0, top: 0, right: window.innerWidth, bottom: window.innerHeight };
  if (!view) return win;
  const r = view.getBoundingClientRect();
  const inner = { left: r.left, top: r.top, right: r.left + view.clientWidth, bottom: r.top + view.clientHeight };
  return { left: Math.max(win.left, inner.left), top: Math.max(win.top, inner.top), right: Math.min(win.right, inner.right), bottom: Math.min(win.bottom, inner.bottom) };
}

export function FlowOverlay() {
  const enabled = usePrefsStore((s) => s.flowOverlayEnabled);
  const hintsOpen = useHintPopovers((s) => s.open > 0);
  const active = enabled && !hintsOpen;
  const [hovered, setHovered] = useState<string | null>(null);
  const [focused, setFocused] = useState<string | null>(null);
  const [sizeTick, setSizeTick] = useState(0);
  const frames = useFlowFrames((s) => s.frames);
  const shown = hovered ?? focused;
  const part = shown ? splitId(shown)[0] : 'upper';
  // A text of the gating values of the part shown: a change of anything else leaves it equal.
  const gating = useParamStore((s) => (shown ? flowGatingParams.map((u) => s.values[indexInPart(u, part)] ?? 0).join(',') : ''));
  const restTimer = useRef<ReturnType<typeof setTimeout> | null>(null);

  useEffect(() => {
    if (!active) {
      setHovered(null);
      setFocused(null);
      return;
    }
    const onOver = (e: PointerEvent) => {
      const id = moduleAt(e.target);
      setHovered((h) => (h === id ? h : id));
      const onControl = id !== null && isControl(e.target);
      if (restTimer.current) clearTimeout(restTimer.current);
      restTimer.current = setTimeout(() => setFocused(onControl ? id : null), kRestMs);
    };
    // The pointer leaving the window takes the lines with it (no pointerover follows outside).
    const onOut = (e: PointerEvent) => {
      if (e.relatedTarget !== null) return;
      if (restTimer.current) clearTimeout(restTimer.current);
      setHovered(null);
      setFocused(null);
    };
    document.addEventListener('pointerover', onOver);
    document.addEventListener('pointerout', onOut);
    // A module's copy and paste icons show a moment after the pointer came: labels move off them.
    const onIcons = () => setSizeTick((t) => t + 1);
    document.addEventListener(kStripIconsShownEvent, onIcons);
    const ro = new ResizeObserver(() => setSizeTick((t) => t + 1));
    const content = document.querySelector('[data-testid="synth-content"]');
    if (content) ro.observe(content);
    // A window below the minimum scrolls the panel under the overlay: the lines follow, once a frame.
    let scrollFrame: number | null = null;
    const onScroll = (e: Event) => {
      if (!(e.target instanceof Element && e.target.hasAttribute('data-view'))) return;
      if (scrollFrame === null)
        scrollFrame = requestAnimationFrame(() => {
          scrollFrame = null;
          setSizeTick((t) => t + 1);
        });
    };
    document.addEventListener('scroll', onScroll, { capture: true, passive: true });
    return () => {
      document.removeEventListener('pointerover', onOver);
      document.removeEventListener('pointerout', onOut);
      document.removeEventListener(kStripIconsShownEvent, onIcons);
      document.removeEventListener('scroll', onScroll, { capture: true });
      if (scrollFrame !== null) cancelAnimationFrame(scrollFrame);
      ro.disconnect();
      if (restTimer.current) clearTimeout(restTimer.current);
    };
  }, [active]);

  const lines = useMemo<Line[]>(() => {
    if (!active || !hovered) return [];
    computeCount += 1;
    const [p, name] = splitId(hovered);
    const placed: PlacedEdge[] = [];
    for (const edge of activeEdges(name, optionReader(p, useParamStore.getState().values))) {
      const a = elementOf(frames, p, edge.from);
      const b = elementOf(frames, p, edge.to);
      if (a && b) placed.push({ edge, a: boxOf(a), b: boxOf(b) });
    }
    const obstacles = labelObstacles();
    const laid = layoutEdges(placed, crossingCost(obstacles, p), router(obstacles, frames, p));
    const labelled = laid.filter((l) => l.edge.label);
    // The plate's stroke widens the text by its half-width on every side.
    const spots = placeLabels(
      labelled.map((l) => ({ points: l.points, width: labelWidth(l.edge.label!) + 4, height: kLabelFontPx + 4 })),
      obstacles,
      visibleArea(),
    );
    return laid.map(({ edge: e, d, end, dir, mid }) => {
      const [x, y] = end;
      const [ux, uy] = dir;
      const head = `${x},${y} ${x - ux * 7 - uy * 4},${y - uy * 7 + ux * 4} ${x - ux * 7 + uy * 4},${y - uy * 7 - ux * 4}`;
      const spot = e.label ? spots[labelled.findIndex((l) => l.edge === e)] : mid;
      return { key: `${e.from}>${e.to}`, id: `${e.kind}:${e.from}>${e.to}`, d, colour: e.kind === 'audio' ? colors.flowAudio : colors.flowMod, kind: e.kind, label: e.label, labelAt: spot, head };
    });
    // gating and sizeTick (a resize, icons shown) are the recompute triggers.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [active, hovered, frames, gating, sizeTick]);

  // Dimming after a rest on a control: every module neither the focused one nor connected to it.
  useEffect(() => {
    if (!active || !focused) return;
    const [p, name] = splitId(focused);
    const connected = new Set([name]);
    for (const e of activeEdges(name, optionReader(p, useParamStore.getState().values))) connected.add(e.from).add(e.to);
    const touched: HTMLElement[] = [];
    for (const [id, f] of frames) {
      const [fp, fname] = splitId(id);
      const linked = fp === p && connected.has(fname);
      if (!linked) {
        f.el.style.opacity = String(opacities.flowDimmed);
        touched.push(f.el);
      } else if (!f.passive) {
        // The frame's border only, lit by a shared rule: the module's content keeps its colours,
        // and taking the mark away gives the border back as it was.
        const edge = (f.el.firstElementChild as HTMLElement | null) ?? f.el;
        edge.dataset.flowLinked = '';
        touched.push(edge);
      }
    }
    return () => {
      for (const el of touched) {
        el.style.opacity = '';
        delete el.dataset.flowLinked;
      }
    };
    // gating: a changed condition changes which modules are connected.
  }, [active, focused, frames, gating]);

  if (!active || lines.length === 0) return null;
  return (
    <svg data-testid="flow-overlay" style={{ position: 'fixed', inset: 0, width: '100%', height: '100%', pointerEvents: 'none', zIndex: 10 }}>
      {lines.map((l) => (
        <g key={l.id} data-flow-edge={l.key} data-kind={l.kind}>
          <path d={l.d} stroke={l.colour} strokeWidth={6} strokeOpacity={0.18} fill="none" />
          <path d={l.d} stroke={l.colour} strokeWidth={2} strokeOpacity={0.95} fill="none" />
          <polygon points={l.head} fill={l.colour} fillOpacity={0.95} />
        </g>
      ))}
      {/* Labels above every line, each on a dark plate in free space along its line. */}
      {lines.map((l) =>
        l.label && l.labelAt ? (
          <text
            key={`label-${l.id}`}
            data-flow-label={l.key}
            x={l.labelAt[0]}
            y={l.labelAt[1]}
            textAnchor="middle"
            dominantBaseline="central"
            fontFamily={fonts.ui}
            fontSize={kLabelFontPx}
            fontWeight={600}
            fill={colors.flowLabel}
            stroke={colors.flowLabelPlate}
            strokeWidth={3}
            paintOrder="stroke"
          >
            {l.label}
          </text>
        ) : null,
      )}
    </svg>
  );
}
