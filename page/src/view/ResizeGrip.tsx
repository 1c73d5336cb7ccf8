// The resize grip at the lower right: a drag asks the native side for a new editor size, at most
// once per animation frame and only when the size changed.
import { useRef } from 'react';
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

export function ResizeGrip() {
  const tt = useT();
  const drag = useRef<{ x: number; y: number; w: number; h: number; pending: [number, number] | null; frame: number | null; sent: string } | null>(null);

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

  return (
    <div
      role="button"
      aria-label={tt('resize')}
      data-testid="resize-grip"
      onPointerDown={(e) => {
        e.currentTarget.setPointerCapture(e.pointerId);
        drag.current = { x: e.screenX, y: e.screenY, w: window.innerWidth, h: window.innerHeight, pending: null, frame: null, sent: `${window.innerWidth}x${window.innerHeight}` };
      }}
      onPointerMove={(e) => {
        const d = drag.current;
        if (!d) return;
        d.pending = clampEditorSize(d.w + e.screenX - d.x, d.h + e.screenY - d.y, usePresetViewStore.getState().expandedTones);
        if (d.frame === null) d.frame = requestAnimationFrame(flush);
      }}
      onPointerUp={(e) => {
        const d = drag.current;
        if (!d) return;
        if (d.frame !== null) cancelAnimationFrame(d.frame);
        d.pending = clampEditorSize(d.w + e.screenX - d.x, d.h + e.screenY - d.y, usePresetViewStore.getState().expandedTones);
        flush();
        drag.current = null;
      }}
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
