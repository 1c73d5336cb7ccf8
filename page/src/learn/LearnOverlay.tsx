// The learn overlay: over the view's content while learn mode is on, a box over every learnable
// control on screen with its controller chip. The layer lets pointer events through; the boxes
// take them, so a press never reaches the control underneath. Recomputed when the container is
// resized, the registry changes or a fade ends.
import { memo, useCallback, useLayoutEffect, useRef, useState, type CSSProperties } from 'react';
import { useModuleRegistry } from '../stores/moduleRegistryStore';
import { usePresetViewStore } from '../stores/presetViewStore';
import { colors, fonts, learnColors, sizes } from '../theme';
import { computeLearnTargets, type LearnTargetBox } from './learnTargets';
import { useLearnStore } from './learnStore';
import { LearnPopover } from './LearnPopover';

type TargetState = 'selected' | 'assigned' | 'free';
/** The box's border, which the chip's position (from the box's outer corner) passes. */
const kBorderPx = 1.5;

interface TargetProps {
  target: LearnTargetBox;
  state: TargetState;
  cc: number | undefined;
  onAnchor: (el: HTMLElement | null) => void;
}

const Target = memo(function Target({ target, state, cc, onAnchor }: TargetProps) {
  const [hover, setHover] = useState(false);
  const [clearHover, setClearHover] = useState(false);
  const { rect, paramIdx } = target;
  const fill = {
    selected: hover ? learnColors.selectedFillHover : learnColors.selectedFill,
    assigned: hover ? learnColors.assignedFillHover : learnColors.assignedFill,
    free: hover ? learnColors.freeFillHover : learnColors.freeFill,
  }[state];
  const border = { selected: learnColors.selectedBorder, assigned: learnColors.assignedBorder, free: learnColors.freeBorder }[state];
  const chip = state === 'selected' ? '?' : state === 'assigned' ? String(cc) : '—';
  const style: CSSProperties = {
    position: 'absolute', left: rect.left, top: rect.top, width: rect.width, height: rect.height, boxSizing: 'border-box',
    borderRadius: 8, border: `${kBorderPx}px solid ${border}`, background: fill, pointerEvents: 'auto', cursor: 'pointer',
    outlineOffset: 1,
  };
  const select = () => useLearnStore.getState().selectTarget(paramIdx);
  return (
    <div
      ref={state === 'selected' ? onAnchor : undefined}
      role="button"
      tabIndex={0}
      aria-label={`Learn ${target.id}`}
      aria-pressed={state === 'selected'}
      data-learn-target={target.id}
      data-param={paramIdx}
      data-state={state}
      style={style}
      onPointerEnter={() => setHover(true)}
      onPointerLeave={() => setHover(false)}
      onPointerDown={(e) => {
        e.preventDefault();
        e.stopPropagation();
      }}
      onDoubleClick={(e) => e.stopPropagation()}
      onClick={(e) => {
        e.stopPropagation();
        select();
      }}
      onKeyDown={(e) => {
        if (e.key === 'Enter' || e.key === ' ') {
          e.preventDefault();
          select();
        }
      }}
    >
      <span
        data-testid="learn-chip"
        style={{
          position: 'absolute', left: target.chip.x - kBorderPx, top: target.chip.y - kBorderPx, transform: 'translate(-50%, -50%)', whiteSpace: 'nowrap',
          minWidth: 15, height: 15, padding: '0 3px', boxSizing: 'border-box', borderRadius: 8, lineHeight: '15px', textAlign: 'center',
          fontFamily: fonts.mono, fontWeight: 700, fontSize: sizes.caption - 4,
          background: state === 'free' ? learnColors.chipGrey : learnColors.chipOrange, color: colors.ledOnText,
        }}
      >
        {chip}
      </span>
      {state !== 'free' && cc !== undefined && (
        <button
          type="button"
          title="Clear CC assignment"
          aria-label="Clear CC assignment"
          onPointerDown={(e) => e.stopPropagation()}
          onPointerEnter={() => setClearHover(true)}
          onPointerLeave={() => setClearHover(false)}
          onClick={(e) => {
            e.stopPropagation();
            useLearnStore.getState().clearTarget(paramIdx);
          }}
          style={{
            all: 'unset', cursor: 'pointer', position: 'absolute', top: -6, right: -6, width: 16, height: 16, borderRadius: 8,
            textAlign: 'center', lineHeight: '16px', fontSize: 11, fontWeight: 700, color: colors.text,
            background: clearHover ? learnColors.clearHover : colors.knobCapEdge,
          }}
        >
          ×
        </button>
      )}
    </div>
  );
});

export function LearnOverlay() {
  const active = useLearnStore((s) => s.active);
  return active ? <ActiveOverlay /> : null;
}

function ActiveOverlay() {
  const layer = useRef<HTMLDivElement>(null);
  const revision = useModuleRegistry((s) => s.revision);
  const layoutKey = usePresetViewStore((s) => `${s.renderedLower}|${s.expandedTones}|${s.upperHidden}|${s.editTarget}`);
  const selected = useLearnStore((s) => s.selectedParamIdx);
  const assignments = useLearnStore((s) => s.assignments);
  const [targets, setTargets] = useState<LearnTargetBox[]>([]);
  const [anchor, setAnchor] = useState<HTMLElement | null>(null);

  const recompute = useCallback(() => {
    const container = layer.current?.parentElement;
    if (container) setTargets(computeLearnTargets(useModuleRegistry.getState().modules, container));
  }, []);

  useLayoutEffect(recompute, [recompute, revision, layoutKey]);
  useLayoutEffect(() => {
    const container = layer.current?.parentElement;
    if (!container) return;
    const observer = new ResizeObserver(() => recompute());
    observer.observe(container);
    container.addEventListener('transitionend', recompute);
    return () => {
      observer.disconnect();
      container.removeEventListener('transitionend', recompute);
    };
  }, [recompute]);

  return (
    <div ref={layer} data-testid="learn-overlay" data-targets={targets.length} style={{ position: 'absolute', inset: 0, pointerEvents: 'none', zIndex: 20 }}>
      {targets.map((t) => {
        const cc = assignments[t.paramIdx];
        const state: TargetState = t.paramIdx === selected ? 'selected' : cc !== undefined ? 'assigned' : 'free';
        return <Target key={t.id} target={t} state={state} cc={cc} onAnchor={setAnchor} />;
      })}
      {selected !== null && anchor && targets.some((t) => t.paramIdx === selected) && <LearnPopover key={selected} paramIdx={selected} anchor={anchor} />}
    </div>
  );
}
