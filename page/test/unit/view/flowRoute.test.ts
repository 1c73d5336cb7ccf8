// The way a flow line takes around the controls: through the gaps between the modules, its ends
// sliding along their sides where the way straight out is blocked, and none when it is walled in.
import { describe, expect, it } from 'vitest';
import { roundedPath, routeAround, type Point } from '../../../src/view/flowRoute';

const box = (left: number, top: number, right: number, bottom: number) => ({ left, top, right, bottom });
const inside = ([x, y]: Point, b: ReturnType<typeof box>) => x > b.left && x < b.right && y > b.top && y < b.bottom;

// Two rows: a source module below, a target above, and between them a row of two modules whose
// controls fill them but for the 4 px gap between them and their padding.
const target = box(100, 0, 300, 100);
const source = box(100, 220, 300, 300);
const left = box(0, 104, 198, 216);
const right = box(202, 104, 400, 216);
const controls = [box(8, 112, 190, 208), box(210, 112, 392, 208)];
const bounds = box(-8, -8, 408, 308);

describe('a flow line routed around the controls', () => {
  it('goes through the gap between the modules, clear of every control, and ends on both sides', () => {
    const corners = routeAround({ box: source, side: 'top', at: [150, 220] }, { box: target, side: 'bottom', at: [150, 100] }, controls, [left, right], bounds);
    expect(corners).not.toBeNull();
    const { points } = roundedPath(corners!);
    for (const p of points) for (const c of controls) expect(inside(p, c)).toBe(false);
    // Up through the gap between the two, not round the row.
    expect(points.some(([x, y]) => x > 190 && x < 210 && y > 120 && y < 200)).toBe(true);
    expect(corners![0][1]).toBe(220);
    expect(corners!.at(-1)![1]).toBe(100);
  });

  it('moves an end along its side when a control sits in front of its point', () => {
    // A title straight under the target's wanted point: the line comes up beside it.
    const title = box(130, 102, 170, 118);
    const corners = routeAround({ box: source, side: 'top', at: [150, 220] }, { box: target, side: 'bottom', at: [150, 100] }, [title], [], bounds);
    const end = corners!.at(-1)!;
    expect(end[1]).toBe(100);
    expect(end[0] < 128 || end[0] > 172).toBe(true);
    for (const p of roundedPath(corners!).points) expect(inside(p, title)).toBe(false);
  });

  it('finds none when the controls wall the target in', () => {
    const wall = box(-8, 104, 408, 216);
    expect(routeAround({ box: source, side: 'top', at: [150, 220] }, { box: target, side: 'bottom', at: [150, 100] }, [wall], [], bounds)).toBeNull();
  });
});
