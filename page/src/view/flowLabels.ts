// Where the signal-flow overlay writes each connection's label: on or just beside its line (never
// further than kReach px from it, so that it reads as the line's own), in space no control, caption,
// readout, title or earlier label takes, nearest the line's middle. Where there is none (the
// smallest layout packs its rows tightly) the label is left out: a label over a title or a readout
// hides what the player reads, and the line still shows the connection.
import type { Box } from './flowGraph';

export interface LabelRequest {
  /** Points along the line, from its start to its end. */
  points: readonly [number, number][];
  width: number;
  height: number;
}

/** The gaps tried between a label and its line, nearest first; the last is the furthest a label goes. */
const kGaps = [2, 5, 9] as const;
export const kReach = kGaps[kGaps.length - 1];

function overlap(a: Box, b: Box): number {
  const w = Math.min(a.right, b.right) - Math.max(a.left, b.left);
  const h = Math.min(a.bottom, b.bottom) - Math.max(a.top, b.top);
  return w > 0 && h > 0 ? w * h : 0;
}

/** The points nearest the middle first, leaving out the very ends where the lines meet the modules. */
function middleFirst<T>(points: readonly T[]): T[] {
  const n = points.length;
  const inner = points.slice(Math.floor(n * 0.06), Math.ceil(n * 0.94));
  const centre = (inner.length - 1) / 2;
  return inner.map((p, i) => [p, Math.abs(i - centre)] as const).sort((a, b) => a[1] - b[1]).map(([p]) => p);
}

/** The centre of each label, in the order asked; null for a label with no free place. */
export function placeLabels(requests: readonly LabelRequest[], obstacles: readonly Box[], bounds: Box): ([number, number] | null)[] {
  const placed: Box[] = [];
  return requests.map(({ points, width, height }) => {
    // On the line first, then beside it: above and below, left and right, and at its corners.
    const shifts: [number, number][] = [[0, 0]];
    for (const g of kGaps) {
      const [dx, dy] = [width / 2 + g, height / 2 + g];
      // At a corner the gap is along both axes: its distance from the line stays within g.
      const [cx, cy] = [width / 2 + g * Math.SQRT1_2, height / 2 + g * Math.SQRT1_2];
      shifts.push([0, -dy], [0, dy], [-dx, 0], [dx, 0], [-cx, -cy], [cx, -cy], [-cx, cy], [cx, cy]);
    }
    const along = middleFirst(points);
    for (const [dx, dy] of shifts) {
      for (const [x, y] of along) {
        const at: [number, number] = [x + dx, y + dy];
        const box = { left: at[0] - width / 2, right: at[0] + width / 2, top: at[1] - height / 2, bottom: at[1] + height / 2 };
        if (box.left < bounds.left || box.right > bounds.right || box.top < bounds.top || box.bottom > bounds.bottom) continue;
        if (obstacles.some((o) => overlap(box, o) > 0) || placed.some((o) => overlap(box, o) > 0)) continue;
        placed.push(box);
        return at;
      }
    }
    return null;
  });
}
