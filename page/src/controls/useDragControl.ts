// The pointer and wheel handling shared by knobs and sliders: a vertical drag (a gesture once it
// passes the threshold), Ctrl/Meta-click for the default, double-click for typed entry and the
// mouse wheel. Keys are left to the page's shortcut forwarding.
import { useEffect, useRef, type PointerEvent as ReactPointerEvent, type RefObject } from 'react';
import { applyWheel, defaultValue } from '../params/conversions';
import type { ParamDisplayMeta } from '../params/displayMeta';
import { useParamStore, type ParamMeta } from '../stores/paramStore';
import { timings } from '../theme';
import { DoubleClick, VerticalDrag, isFineModifier, isResetModifier } from './logic/drag';
import { wheelGestures } from './logic/wheelGesture';
import { quantise } from './paramHooks';

export interface DragControlOptions {
  index: number;
  value: number;
  meta: ParamMeta | undefined;
  display: ParamDisplayMeta;
  pixelsPerRange: number;
  inverted?: boolean;
  /** Number of positions of a stepped control (snaps while dragging). */
  steps?: number;
  /** Opens typed entry; absent for controls without it. */
  onEntry?: () => void;
  /** The normalised value Ctrl/Meta-click sets, when it is not the parameter's default. */
  resetValue?: number;
}

/**
 * The value after `notches` wheel notches. A control with positions (an option knob, a synced
 * rate) moves one position a notch, whatever the fine modifier; the others by the wheel step.
 */
export function wheelValue(c: Pick<DragControlOptions, 'value' | 'meta' | 'display' | 'steps'>, notches: number, fine: boolean): number {
  const n = c.steps ?? c.display.enumLabels?.length;
  if (n && n > 1) {
    const at = Math.round(c.value * (n - 1)) + notches;
    return Math.min(n - 1, Math.max(0, at)) / (n - 1);
  }
  return applyWheel(c.value, c.meta!, c.display, notches, fine);
}

export function useDragControl(target: RefObject<HTMLElement | null>, o: DragControlOptions) {
  const drag = useRef<{ d: VerticalDrag; reset: boolean; last: number } | null>(null);
  const dbl = useRef(new DoubleClick(timings.doubleClickMs, timings.doubleClickPx));
  const latest = useRef(o);
  latest.current = o;

  // Wheel needs a non-passive listener so the page does not scroll under the control; a gesture
  // that began elsewhere (scrolling the page) passes by.
  useEffect(() => {
    const el = target.current;
    if (!el) return;
    const gestures = wheelGestures();
    const onWheel = (e: WheelEvent) => {
      const c = latest.current;
      if (!c.meta || e.deltaY === 0 || !gestures.beganOn(el)) return;
      e.preventDefault();
      const notches = e.deltaY < 0 ? 1 : -1;
      const sign = c.inverted ? -1 : 1;
      const v = wheelValue(c, sign * notches, isFineModifier(e));
      // At an end of the range a notch changes nothing and sends nothing.
      if (v !== c.value) useParamStore.getState().setFromUI(c.index, v);
    };
    el.addEventListener('wheel', onWheel, { passive: false });
    return () => el.removeEventListener('wheel', onWheel);
  }, [target]);

  const onPointerDown = (e: ReactPointerEvent<HTMLElement>) => {
    const c = latest.current;
    if (!c.meta || e.button !== 0) return;
    e.preventDefault();
    if (!isResetModifier(e) && dbl.current.press(e.timeStamp, e.clientX, e.clientY) && c.onEntry) {
      c.onEntry();
      return;
    }
    e.currentTarget.setPointerCapture?.(e.pointerId);
    drag.current = {
      d: new VerticalDrag(e.clientY, c.value, {
        pixelsPerRange: c.pixelsPerRange,
        thresholdPx: timings.dragThresholdPx,
        inverted: c.inverted,
      }),
      reset: isResetModifier(e),
      last: c.value,
    };
  };

  const onPointerMove = (e: ReactPointerEvent<HTMLElement>) => {
    const g = drag.current;
    const c = latest.current;
    if (!g) return;
    const wasStarted = g.d.hasStarted;
    let v = g.d.move(e.clientY, isFineModifier(e));
    if (v === null) return;
    if (c.steps && c.steps > 1) v = Math.round(v * (c.steps - 1)) / (c.steps - 1);
    v = quantise(c.display, v, c.steps);
    const store = useParamStore.getState();
    if (!wasStarted) store.beginGesture(c.index);
    if (v !== g.last) {
      g.last = v;
      store.setFromUI(c.index, v);
    }
  };

  const onPointerUp = (e: ReactPointerEvent<HTMLElement>) => {
    const g = drag.current;
    const c = latest.current;
    drag.current = null;
    e.currentTarget.releasePointerCapture?.(e.pointerId);
    if (!g) return;
    const store = useParamStore.getState();
    if (g.d.hasStarted) {
      store.endGesture(c.index);
    } else if (g.reset && c.meta) {
      store.beginGesture(c.index);
      store.setFromUI(c.index, quantise(c.display, c.resetValue ?? defaultValue(c.meta, c.display), c.steps));
      store.endGesture(c.index);
    }
  };

  return { onPointerDown, onPointerMove, onPointerUp, onPointerCancel: onPointerUp };
}
