// The resize grip at the lower right: a drag asks the native side for a new editor size, at most
// once per animation frame and only when the size changed. The drag ends on release, on a cancel,
// when the capture is lost, or on a move with no button held (a release outside the window that
// never reached the page); while it lasts no text is selected.
import { useEffect, useRef, type PointerEvent as ReactPointerEvent } from 'react';
import { EditorSize } from '../bridge/tags';
import { outbox } from '../stores/outbox';
import { usePresetViewStore } from '../stores/presetViewStore';
import { useT } from '../texts/i18n';
import { colors, sizes } from '../theme';

export function clampEditorSize(width: number, height: number, expanded: boolean): [number, number] {
  const minH = expanded ? EditorSize.minHeightExpanded : EditorSize.minHeight;
  return [
    Math.round(Math.min(EditorSize.maxWidth, Math.max(EditorSize.minWidth, width))),
    Math.round(Math.min(EditorSize.maxHeight, Math.max(minH, height))),
  ];
}

interface GripDrag {
  pointerId: number;
  x: number;
  y: number;
  w: number;
  h: number;
  pending: [number, number] | null;
  frame: number | null;
  sent: string;
  /** The body's user-select before the drag, put back when it ends. */
  userSelect: string;
}

const preventSelection = (e: Event) => e.preventDefault();

export function ResizeGrip() {
  const tt = useT();
  const drag = useRef<GripDrag | null>(null);

  const flush = () => {
    const d = drag.current;
    if (!d) return;
    d.frame = null;
    if (!d.pending) return;
    const key = d.pending.join('x');
    if (key !== d.sent) {
      d.sent = key;
      outbox().requestEditorResize(d.pending[0], d.pending[1]);
    }
    d.pending = null;
  };

  const sizeAt = (d: GripDrag, e: { screenX: number; screenY: number }) =>
    clampEditorSize(d.w + e.screenX - d.x, d.h + e.screenY - d.y, usePresetViewStore.getState().expandedTones);

  /** Ends the drag: `last` (a release) sends its own size; otherwise what is pending goes out. */
  const end = (el: Element | null, last?: { screenX: number; screenY: number }) => {
    const d = drag.current;
    if (!d) return;
    if (d.frame !== null) cancelAnimationFrame(d.frame);
    if (last) d.pending = sizeAt(d, last);
    flush();
    drag.current = null;
    document.body.style.userSelect = d.userSelect;
    document.removeEventListener('selectstart', preventSelection);
    if (el?.hasPointerCapture?.(d.pointerId)) el.releasePointerCapture(d.pointerId);
  };

  // A grip removed mid-drag (the view changed) leaves the page as it found it.
  useEffect(() => () => end(null), []);

  const onEnd = (e: ReactPointerEvent<HTMLDivElement>) => {
    if (drag.current?.pointerId === e.pointerId) end(e.currentTarget);
  };

  return (
    <div
      role="button"
      aria-label={tt('resize')}
      data-testid="resize-grip"
      onPointerDown={(e) => {
        if (e.button !== 0 || drag.current) return;
        e.preventDefault();
        e.currentTarget.setPointerCapture(e.pointerId);
        drag.current = {
          pointerId: e.pointerId,
          x: e.screenX,
          y: e.screenY,
          w: window.innerWidth,
          h: window.innerHeight,
          pending: null,
          frame: null,
          sent: `${window.innerWidth}x${window.innerHeight}`,
          userSelect: document.body.style.userSelect,
        };
        document.body.style.userSelect = 'none';
        document.addEventListener('selectstart', preventSelection);
        window.getSelection()?.removeAllRanges();
      }}
      onPointerMove={(e) => {
        const d = drag.current;
        if (!d || d.pointerId !== e.pointerId) return;
        // No button held: the release happened where the page could not see it.
        if ((e.buttons & 1) === 0) {
          end(e.currentTarget);
          return;
        }
        d.pending = sizeAt(d, e);
        if (d.frame === null) d.frame = requestAnimationFrame(flush);
      }}
      onPointerUp={(e) => {
        if (drag.current?.pointerId === e.pointerId) end(e.currentTarget, e);
      }}
      onPointerCancel={onEnd}
      onLostPointerCapture={onEnd}
      style={{ position: 'fixed', right: 0, bottom: 0, width: sizes.gripSize, height: sizes.gripSize, zIndex: 1000, cursor: 'nwse-resize', touchAction: 'none' }}
    >
      <svg width={sizes.gripSize} height={sizes.gripSize} aria-hidden="true">
        {[[18, 18], [12, 18], [18, 12]].map(([x, y]) => (
          <circle key={`${x}-${y}`} cx={x} cy={y} r={1.8} fill={colors.accent} />
        ))}
      </svg>
    </div>
  );
}
