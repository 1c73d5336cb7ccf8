// The envelope editor of ENV-1 and ENV-2: the ADSR drawn from the normalised values, with handles
// at the attack peak, the decay corner and the release end. Each touched parameter gets a gesture
// from press to release.
import { memo, useLayoutEffect, useRef, useState } from 'react';
import { useParamStore } from '../stores/paramStore';
import { useCompactSize } from '../stores/viewportStore';
import { colors, sizes } from '../theme';
import { dragEnvelope, envelopePoints, handleEdits, type EnvHandle, type EnvValues } from './logic/envelope';
import { useParamIndex } from './paramHooks';

export interface EnvelopeEditorProps {
  attack: number;
  decay: number;
  sustain: number;
  release: number;
  label: string;
}

const kHandleRadius = 4;

export const EnvelopeEditor = memo(function EnvelopeEditor(props: EnvelopeEditorProps) {
  const idx = {
    attack: useParamIndex(props.attack),
    decay: useParamIndex(props.decay),
    sustain: useParamIndex(props.sustain),
    release: useParamIndex(props.release),
  };
  const values: EnvValues = {
    attack: useParamStore((s) => s.values[idx.attack]) ?? 0,
    decay: useParamStore((s) => s.values[idx.decay]) ?? 0,
    sustain: useParamStore((s) => s.values[idx.sustain]) ?? 0,
    release: useParamStore((s) => s.values[idx.release]) ?? 0,
  };
  const box = useRef<HTMLDivElement>(null);
  const [width, setWidth] = useState(200);
  const height = useCompactSize(sizes.envelopeHeight, sizes.envelopeHeightCompact);
  const drag = useRef<{ handle: EnvHandle; x: number; y: number; start: EnvValues } | null>(null);

  useLayoutEffect(() => {
    const el = box.current;
    if (!el) return;
    const measure = () => setWidth(Math.max(40, el.clientWidth || 200));
    measure();
    if (typeof ResizeObserver === 'undefined') return;
    const ro = new ResizeObserver(measure);
    ro.observe(el);
    return () => ro.disconnect();
  }, []);

  const pts = envelopePoints(values, width, height);
  const line = [pts.start, pts.peak, pts.corner, pts.hold, pts.end].map(([x, y]) => `${x.toFixed(2)},${y.toFixed(2)}`).join(' ');
  const gradientId = `env-fill-${props.label.replace(/\W/g, '')}`;

  const press = (handle: EnvHandle) => (e: React.PointerEvent<SVGCircleElement>) => {
    e.preventDefault();
    e.stopPropagation();
    e.currentTarget.setPointerCapture?.(e.pointerId);
    drag.current = { handle, x: e.clientX, y: e.clientY, start: { ...values } };
    const store = useParamStore.getState();
    for (const k of handleEdits[handle]) store.beginGesture(idx[k]);
  };
  const move = (e: React.PointerEvent<SVGCircleElement>) => {
    const d = drag.current;
    if (!d) return;
    const next = dragEnvelope(d.start, d.handle, e.clientX - d.x, e.clientY - d.y, width, height);
    const store = useParamStore.getState();
    for (const k of handleEdits[d.handle]) if (next[k] !== store.values[idx[k]]) store.setFromUI(idx[k], next[k]);
  };
  const release = (e: React.PointerEvent<SVGCircleElement>) => {
    const d = drag.current;
    drag.current = null;
    e.currentTarget.releasePointerCapture?.(e.pointerId);
    if (!d) return;
    const store = useParamStore.getState();
    for (const k of handleEdits[d.handle]) store.endGesture(idx[k]);
  };

  const handle = (name: EnvHandle, [x, y]: [number, number]) => (
    <circle
      key={name}
      data-env-handle={name}
      cx={x}
      cy={y}
      r={kHandleRadius}
      fill={colors.knobCap}
      stroke={colors.accentLight}
      strokeWidth={1.5}
      style={{ cursor: name === 'corner' ? 'move' : 'ew-resize', touchAction: 'none' }}
      onPointerDown={press(name)}
      onPointerMove={move}
      onPointerUp={release}
      onPointerCancel={release}
    />
  );

  return (
    <div ref={box} role="group" aria-label={props.label} style={{ width: '100%', height }}>
      <svg width={width} height={height} style={{ display: 'block', overflow: 'visible' }}>
        <defs>
          <linearGradient id={gradientId} x1="0" y1="0" x2="0" y2="1">
            <stop offset="0" stopColor={colors.accent} stopOpacity={0.35} />
            <stop offset="1" stopColor={colors.accent} stopOpacity={0.09} />
          </linearGradient>
        </defs>
        <rect x={0.5} y={0.5} width={width - 1} height={height - 1} rx={3} fill={colors.slot} stroke={colors.moduleEdge} />
        <polygon points={line} fill={`url(#${gradientId})`} />
        <polyline points={line} fill="none" stroke={colors.accent} strokeWidth={1.5} strokeLinejoin="round" />
        {handle('peak', pts.peak)}
        {handle('corner', pts.corner)}
        {handle('end', pts.end)}
      </svg>
    </div>
  );
});
