// Where the overlay writes a connection's label: clear of the controls, along its line or beside it.
import { describe, expect, it } from 'vitest';
import { kReach, placeLabels } from '../../../src/view/flowLabels';

const line = (x0: number, x1: number, y: number): [number, number][] => Array.from({ length: 33 }, (_, i) => [x0 + ((x1 - x0) * i) / 32, y]);
const bounds = { left: 0, top: 0, right: 1000, bottom: 1000 };
const box = (left: number, top: number, right: number, bottom: number) => ({ left, top, right, bottom });
const clear = (at: [number, number] | null, w: number, h: number, o: { left: number; top: number; right: number; bottom: number }) =>
  at !== null && clearOf(at, w, h, o);
const clearOf = ([x, y]: [number, number], w: number, h: number, o: { left: number; top: number; right: number; bottom: number }) =>
  x + w / 2 <= o.left || x - w / 2 >= o.right || y + h / 2 <= o.top || y - h / 2 >= o.bottom;

describe('flow labels', () => {
  it('sits at the middle of a free line, moves along it past a control, and beside it when the line is covered', () => {
    expect(placeLabels([{ points: line(100, 500, 200), width: 60, height: 12 }], [], bounds)).toEqual([[300, 200]]);
    const knob = box(250, 180, 350, 220);
    const [moved] = placeLabels([{ points: line(100, 500, 200), width: 60, height: 12 }], [knob], bounds);
    expect(moved?.[1]).toBe(200);
    expect(clear(moved, 60, 12, knob)).toBe(true);
    const row = box(0, 192, 1000, 208);
    const [beside] = placeLabels([{ points: line(100, 500, 200), width: 60, height: 12 }], [row], bounds);
    expect(clear(beside, 60, 12, row)).toBe(true);
    expect(Math.abs(beside![1] - 200)).toBeLessThanOrEqual(6 + kReach);
  });

  it('goes as far as kReach from its line for a free place, and is left out when there is none', () => {
    // Free only in a strip whose nearest edge is kReach from the line.
    const [far] = placeLabels([{ points: line(100, 500, 200), width: 60, height: 12 }], [box(0, 200 - kReach, 1000, 250)], bounds);
    expect(far).toEqual([300, 200 - kReach - 6]);
    const [none] = placeLabels([{ points: line(100, 500, 200), width: 60, height: 12 }], [box(0, 150, 1000, 250)], bounds);
    expect(none).toBeNull();
  });

  it('keeps two labels of the same line apart and inside the window', () => {
    const points = line(0, 200, 5);
    const [a, b] = placeLabels(
      [
        { points, width: 80, height: 12 },
        { points, width: 80, height: 12 },
      ],
      [],
      bounds,
    );
    expect(clear(b, 80, 12, box(a![0] - 40, a![1] - 6, a![0] + 40, a![1] + 6))).toBe(true);
    for (const [x, y] of [a!, b!]) expect(x - 40 >= 0 && y - 6 >= 0).toBe(true);
  });
});
