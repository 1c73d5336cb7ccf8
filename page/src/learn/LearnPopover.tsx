// The selected target's popover: a controller number 0 … 127 (− and +, the field's arrows), SET or
// Enter assigns it, Escape leaves the selection. Moving a hardware controller assigns too; the
// native side then sends the new state.
import { useLayoutEffect, useRef, useState } from 'react';
import { createPortal } from 'react-dom';
import { colors, fonts, sizes, spacing } from '../theme';
import { useLearnStore } from './learnStore';
import { placePopover } from './popoverPlacement';

export interface LearnPopoverProps {
  paramIdx: number;
  /** The target's box on the screen. */
  anchor: HTMLElement;
}

const kWidth = 196;
const kHeight = 34;

const stepButton = {
  all: 'unset', cursor: 'pointer', width: 20, height: 22, textAlign: 'center', lineHeight: '22px', borderRadius: 3,
  background: colors.ledOff, color: colors.text, fontFamily: fonts.mono, fontSize: sizes.caption,
} as const;

export function LearnPopover({ paramIdx, anchor }: LearnPopoverProps) {
  const current = useLearnStore((s) => s.assignments[paramIdx]);
  const [text, setText] = useState(current === undefined ? '' : String(current));
  const input = useRef<HTMLInputElement>(null);
  const [at, setAt] = useState<{ left: number; top: number } | null>(null);

  // Placed again whenever the view scrolls or the window changes size: it follows its target.
  useLayoutEffect(() => {
    const place = () => {
      const r = anchor.getBoundingClientRect();
      setAt(placePopover({ left: r.left, top: r.top, width: r.width, height: r.height }, { width: kWidth, height: kHeight }, { width: window.innerWidth, height: window.innerHeight }));
    };
    place();
    input.current?.focus({ preventScroll: true });
    window.addEventListener('scroll', place, true);
    window.addEventListener('resize', place);
    return () => {
      window.removeEventListener('scroll', place, true);
      window.removeEventListener('resize', place);
    };
  }, [anchor]);

  const assign = () => {
    if (text.trim() === '') return;
    const n = Number(text);
    if (Number.isFinite(n)) useLearnStore.getState().assignTarget(paramIdx, n);
  };
  const step = (d: number) => {
    const n = Number(text);
    const base = text.trim() === '' || !Number.isFinite(n) ? (d > 0 ? -1 : 128) : Math.round(n);
    setText(String(Math.min(127, Math.max(0, base + d))));
    input.current?.focus();
  };

  return createPortal(
    <div
      data-testid="learn-popover"
      role="dialog"
      aria-label="Controller number"
      className="block-host-shortcuts"
      onPointerDown={(e) => e.stopPropagation()}
      style={{
        position: 'fixed', left: at?.left ?? -9999, top: at?.top ?? -9999, width: kWidth, height: kHeight, boxSizing: 'border-box', zIndex: 1200,
        display: 'flex', alignItems: 'center', gap: spacing.small, padding: `0 ${spacing.medium}px`, borderRadius: spacing.medium,
        background: colors.hintBackground, border: `1px solid ${colors.updateBadge}`, boxShadow: colors.hintShadow,
      }}
    >
      <button type="button" aria-label="Decrease" style={stepButton} onClick={() => step(-1)}>−</button>
      <input
        ref={input}
        type="number"
        min={0}
        max={127}
        step={1}
        placeholder="--"
        aria-label="CC number"
        value={text}
        onChange={(e) => setText(e.target.value)}
        onKeyDown={(e) => {
          if (e.key === 'Enter') {
            e.preventDefault();
            assign();
          } else if (e.key === 'Escape') {
            e.preventDefault();
            useLearnStore.getState().selectTarget(null);
          }
        }}
        style={{
          width: 52, height: 22, boxSizing: 'border-box', textAlign: 'center', fontFamily: fonts.mono, fontSize: sizes.entryText,
          background: colors.panel, color: colors.readout, border: `1px solid ${colors.panelEdge}`, borderRadius: 3,
        }}
      />
      <button type="button" aria-label="Increase" style={stepButton} onClick={() => step(1)}>+</button>
      <button
        type="button"
        onClick={assign}
        style={{ ...stepButton, width: 'auto', padding: `0 ${spacing.medium}px`, fontFamily: fonts.ui, fontWeight: 700, fontSize: sizes.caption - 2, background: colors.updateBadge, color: colors.ledOnText }}
      >
        SET
      </button>
    </div>,
    document.body,
  );
}
