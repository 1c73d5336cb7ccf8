// Which control a turn of the mouse wheel belongs to. A wheel gesture is a run of wheel events
// with no pause longer than kGesturePauseMs and no movement of the pointer between them; it belongs
// to whatever lay under the pointer at its first event. A knob, slider, selector or wheel strip
// takes the wheel only for a gesture that began on it, as a browser keeps a scroll on the area it
// began in: a gesture that began over the panel goes on scrolling the page while controls slide
// under the pointer, and never changes a sound by surprise.

/** A longer pause ends the gesture: the next notch belongs to what is under the pointer then. */
export const kGesturePauseMs = 1500;
/** A pointer moved further than this between two notches starts a new gesture. */
const kMovePx = 3;

export interface WheelSample {
  target: EventTarget | null;
  timeStamp: number;
  clientX: number;
  clientY: number;
}

export class WheelGestures {
  private origin: Node | null = null;
  private last = -Infinity;
  private x = 0;
  private y = 0;

  /** Takes every wheel event of the page, before any control sees it. */
  observe(e: WheelSample): void {
    const moved = Math.abs(e.clientX - this.x) > kMovePx || Math.abs(e.clientY - this.y) > kMovePx;
    // A control that went away (a view redrawn) ends its gesture too.
    const gone = this.origin !== null && !this.origin.isConnected;
    if (e.timeStamp - this.last > kGesturePauseMs || moved || gone || this.origin === null) {
      this.origin = e.target instanceof Node ? e.target : null;
      this.x = e.clientX;
      this.y = e.clientY;
    }
    this.last = e.timeStamp;
  }

  /** Whether the gesture under way began on `el` (or inside it). */
  beganOn(el: Element): boolean {
    return this.origin !== null && el.contains(this.origin);
  }
}

let shared: WheelGestures | null = null;

/**
 * The page's one tracker, listening from the window's capture phase so that it has seen each
 * event before the control it reaches.
 */
export function wheelGestures(): WheelGestures {
  if (!shared) {
    const tracker = new WheelGestures();
    shared = tracker;
    if (typeof window !== 'undefined') window.addEventListener('wheel', (e) => tracker.observe(e), { capture: true, passive: true });
  }
  return shared;
}
