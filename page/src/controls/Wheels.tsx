// The BEND, MOD and VOL wheels: strips that show the native side's position, or the local one
// while dragged or scrolled. BEND springs back to the centre on release, sending every frame.
import { memo, useEffect, useRef, useState } from 'react';
import { ControlTag } from '../bridge/tags';
import { useControlStore } from '../stores/controlStore';
import { outbox } from '../stores/outbox';
import { colors, fonts, sizes, spacing, timings } from '../theme';
import { HintLabel } from './HintLabel';
import { isFineModifier } from './logic/drag';
import { bendMessage, controlMessage, kModCc, kVolCc, springPosition, wheelNotch } from './logic/wheels';
import { wheelGestures } from './logic/wheelGesture';

type WheelKind = 'bend' | 'mod' | 'vol';

const wheelTable: Record<WheelKind, { label: string; tag: number; fallback: number }> = {
  bend: { label: 'BEND', tag: ControlTag.PitchBend, fallback: 0.5 },
  mod: { label: 'MOD', tag: ControlTag.ModWheel, fallback: 0 },
  vol: { label: 'VOL', tag: ControlTag.PerfVolume, fallback: 1 },
};

function send(kind: WheelKind, x: number): void {
  const [status, d1, d2] = kind === 'bend' ? bendMessage(x) : controlMessage(kind === 'mod' ? kModCc : kVolCc, x);
  outbox().sendMidi(status, d1, d2);
}

const clamp01 = (x: number) => Math.min(1, Math.max(0, x));

export const PerformanceWheel = memo(function PerformanceWheel({ kind }: { kind: WheelKind }) {
  const { label, tag, fallback } = wheelTable[kind];
  const hostValue = useControlStore((s) => s.levels[tag]);
  const [local, setLocal] = useState<number | null>(null);
  const strip = useRef<HTMLDivElement>(null);
  const drag = useRef<{ y: number; start: number } | null>(null);
  const spring = useRef<number | null>(null);
  const holdTimer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const shown = local ?? (typeof hostValue === 'number' ? clamp01(hostValue) : fallback);
  const shownRef = useRef(shown);
  shownRef.current = shown;

  const stopSpring = () => {
    if (spring.current !== null) cancelAnimationFrame(spring.current);
    spring.current = null;
  };

  useEffect(() => {
    const el = strip.current;
    if (!el) return;
    const gestures = wheelGestures();
    const onWheel = (e: WheelEvent) => {
      // A gesture that began elsewhere is scrolling the page: it passes by.
      if (e.deltaY === 0 || !gestures.beganOn(el)) return;
      e.preventDefault();
      stopSpring();
      const step = kind === 'bend' ? wheelNotch.bend : wheelNotch.level;
      const x = clamp01(shownRef.current + (e.deltaY < 0 ? 1 : -1) * (isFineModifier(e) ? step.fine : step.normal));
      setLocal(x);
      send(kind, x);
      if (holdTimer.current) clearTimeout(holdTimer.current);
      holdTimer.current = setTimeout(() => setLocal(null), timings.wheelHoldMs);
    };
    el.addEventListener('wheel', onWheel, { passive: false });
    return () => {
      el.removeEventListener('wheel', onWheel);
      stopSpring();
      if (holdTimer.current) clearTimeout(holdTimer.current);
    };
  }, [kind]);

  const onPointerDown = (e: React.PointerEvent<HTMLDivElement>) => {
    if (e.button !== 0) return;
    e.preventDefault();
    stopSpring();
    if (holdTimer.current) clearTimeout(holdTimer.current);
    e.currentTarget.setPointerCapture?.(e.pointerId);
    drag.current = { y: e.clientY, start: shownRef.current };
    setLocal(shownRef.current);
  };
  const onPointerMove = (e: React.PointerEvent<HTMLDivElement>) => {
    const d = drag.current;
    if (!d) return;
    const x = clamp01(d.start + (d.y - e.clientY) / sizes.wheelHeight);
    if (x === shownRef.current) return;
    setLocal(x);
    send(kind, x);
  };
  const onPointerUp = (e: React.PointerEvent<HTMLDivElement>) => {
    if (!drag.current) return;
    drag.current = null;
    e.currentTarget.releasePointerCapture?.(e.pointerId);
    if (kind !== 'bend') {
      setLocal(null);
      return;
    }
    const from = shownRef.current;
    const t0 = performance.now();
    const step = () => {
      const x = springPosition(from, performance.now() - t0, timings.bendSpringMs);
      setLocal(x);
      send(kind, x);
      if (x === 0.5) {
        spring.current = null;
        setLocal(null);
      } else {
        spring.current = requestAnimationFrame(step);
      }
    };
    spring.current = requestAnimationFrame(step);
  };

  const ridge = Array.from({ length: 9 }, (_, k) => k);
  const offset = (shown - 0.5) * sizes.wheelHeight * 0.6;
  return (
    <div style={{ display: 'flex', flexDirection: 'column', alignItems: 'center', gap: spacing.small }}>
      <div
        ref={strip}
        role="slider"
        aria-label={label}
        aria-orientation="vertical"
        aria-valuemin={0}
        aria-valuemax={100}
        aria-valuenow={Math.round(shown * 100)}
        aria-valuetext={String(Math.round(shown * 100))}
        tabIndex={0}
        onPointerDown={onPointerDown}
        onPointerMove={onPointerMove}
        onPointerUp={onPointerUp}
        onPointerCancel={onPointerUp}
        style={{
          position: 'relative',
          width: sizes.wheelWidth,
          height: sizes.wheelHeight,
          borderRadius: spacing.small,
          overflow: 'hidden',
          cursor: 'ns-resize',
          touchAction: 'none',
          outline: 'none',
          background: `linear-gradient(180deg, ${colors.slot} 0%, ${colors.thumbDark} 50%, ${colors.slot} 100%)`,
          boxShadow: `inset 0 0 0 1px ${colors.knobCapEdge}`,
        }}
      >
        {ridge.map((k) => (
          <div
            key={k}
            style={{
              position: 'absolute',
              left: 1,
              right: 1,
              height: 1,
              top: ((k * sizes.wheelHeight) / 9 - offset + sizes.wheelHeight) % sizes.wheelHeight,
              background: colors.thumbMid,
              opacity: 0.45,
            }}
          />
        ))}
        <div
          style={{
            position: 'absolute',
            left: 0,
            right: 0,
            height: 3,
            top: (1 - shown) * (sizes.wheelHeight - 3),
            background: colors.accent,
          }}
        />
      </div>
      <HintLabel text={label} style={{ fontSize: sizes.knobLabelSmall, color: colors.textDim, fontFamily: fonts.ui }} />
    </div>
  );
});

export function PerformanceWheels() {
  return (
    <div data-testid="performance-wheels" style={{ display: 'flex', gap: spacing.large, alignItems: 'flex-start' }}>
      <PerformanceWheel kind="bend" />
      <PerformanceWheel kind="mod" />
      <PerformanceWheel kind="vol" />
    </div>
  );
}
