// The ring knob's drawing: a 240° ring from the lower left to the lower right, 0° pointing up.

export const kSweepDegrees = 240;
const kHalfSweep = kSweepDegrees / 2;
const kMinArc = 0.001;
const kCentreDeadZone = 0.0001;

/** Angle (degrees clockwise from the top) of a normalised position on the ring. */
export function angleOf(v: number): number {
  return -kHalfSweep + kSweepDegrees * Math.min(1, Math.max(0, v));
}

export function pointOn(cx: number, cy: number, r: number, degrees: number): [number, number] {
  const rad = (degrees * Math.PI) / 180;
  return [cx + r * Math.sin(rad), cy - r * Math.cos(rad)];
}

/** SVG path of an arc between two angles (clockwise). */
export function arcPath(cx: number, cy: number, r: number, from: number, to: number): string {
  const [x0, y0] = pointOn(cx, cy, r, from);
  const [x1, y1] = pointOn(cx, cy, r, to);
  const large = to - from > 180 ? 1 : 0;
  return `M ${x0.toFixed(3)} ${y0.toFixed(3)} A ${r} ${r} 0 ${large} 1 ${x1.toFixed(3)} ${y1.toFixed(3)}`;
}

/**
 * The lit part of the ring as [from, to] angles, or null when nothing is drawn: unipolar knobs
 * light from the left end (nothing below 0.001), bipolar ones from the top (nothing near centre).
 */
export function valueArc(v: number, bipolar: boolean): [number, number] | null {
  const x = Math.min(1, Math.max(0, v));
  if (bipolar) {
    if (Math.abs(x - 0.5) < kCentreDeadZone) return null;
    const a = angleOf(x);
    return a < 0 ? [a, 0] : [0, a];
  }
  if (x < kMinArc) return null;
  return [-kHalfSweep, angleOf(x)];
}
