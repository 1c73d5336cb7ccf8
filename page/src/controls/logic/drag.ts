// Vertical drag of knobs and sliders: movements under the threshold are ignored, so a click is not
// an edit; once past it the value follows the total movement from the press.

export interface DragConfig {
  /** Pixels for the whole range. */
  pixelsPerRange: number;
  /** Factor with Ctrl, Meta or Shift held. */
  fineFactor?: number;
  thresholdPx?: number;
  inverted?: boolean;
}

export class VerticalDrag {
  private started = false;
  private readonly startY: number;
  private readonly startValue: number;

  constructor(
    startY: number,
    startValue: number,
    private readonly config: DragConfig,
  ) {
    this.startY = startY;
    this.startValue = startValue;
  }

  get hasStarted(): boolean {
    return this.started;
  }

  /** The value for the pointer at y, or null while the movement is under the threshold. */
  move(y: number, fine: boolean): number | null {
    const dy = this.startY - y; // upward is positive
    if (!this.started && Math.abs(dy) < (this.config.thresholdPx ?? 3)) return null;
    this.started = true;
    const factor = fine ? (this.config.fineFactor ?? 0.2) : 1;
    const sign = this.config.inverted ? -1 : 1;
    const v = this.startValue + (sign * dy * factor) / this.config.pixelsPerRange;
    return Math.min(1, Math.max(0, v));
  }
}

/** Two presses within the time and distance make a double-click. */
export class DoubleClick {
  private last: { t: number; x: number; y: number } | null = null;
  constructor(
    private readonly windowMs: number,
    private readonly radiusPx: number,
  ) {}

  press(t: number, x: number, y: number): boolean {
    const prev = this.last;
    const hit = prev !== null && t - prev.t <= this.windowMs && Math.hypot(x - prev.x, y - prev.y) <= this.radiusPx;
    this.last = hit ? null : { t, x, y };
    return hit;
  }
}

export const isFineModifier = (e: { ctrlKey: boolean; metaKey: boolean; shiftKey: boolean }) =>
  e.ctrlKey || e.metaKey || e.shiftKey;
export const isResetModifier = (e: { ctrlKey: boolean; metaKey: boolean }) => e.ctrlKey || e.metaKey;
