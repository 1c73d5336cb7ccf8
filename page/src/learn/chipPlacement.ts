// Where each learn target shows its controller chip: at the control's centre when that hides no
// word and no other control (a knob's or fader's own body may carry it), else the nearest free spot
// inside the target, else just outside it; when nothing is free, the spot that hides the least.
export interface Area {
  left: number;
  top: number;
  right: number;
  bottom: number;
}

/** The widest chip (three digits), so that any chip centred on the spot fits. */
export const kChipW = 24;
export const kChipH = 15;
const kStep = 3;

function overlap(a: Area, b: Area): number {
  const w = Math.min(a.right, b.right) - Math.max(a.left, b.left);
  const h = Math.min(a.bottom, b.bottom) - Math.max(a.top, b.top);
  return w > 0 && h > 0 ? w * h : 0;
}

const chipAt = (x: number, y: number): Area => ({ left: x - kChipW / 2, top: y - kChipH / 2, right: x + kChipW / 2, bottom: y + kChipH / 2 });

/** Candidate centres: inside the target nearest its centre first, then around its outside. */
function candidates(t: Area): [number, number][] {
  const cx = (t.left + t.right) / 2;
  const cy = (t.top + t.bottom) / 2;
  const inside: [number, number][] = [];
  for (let y = t.top + kChipH / 2; y <= t.bottom - kChipH / 2 + 0.01; y += kStep) {
    for (let x = t.left + kChipW / 2; x <= t.right - kChipW / 2 + 0.01; x += kStep) inside.push([x, y]);
  }
  const dist = ([x, y]: [number, number]) => (x - cx) ** 2 + (y - cy) ** 2;
  inside.sort((a, b) => dist(a) - dist(b));
  // Rings around the target, the nearest first: a tiny control inside a larger one (a card's
  // bypass dot) finds its free space only past its neighbour.
  const rings = [1, 9, 17].map((d) => {
    const ring: [number, number][] = [];
    for (let x = t.left - kChipW / 2; x <= t.right + kChipW / 2; x += kStep) ring.push([x, t.top - kChipH / 2 - d], [x, t.bottom + kChipH / 2 + d]);
    for (let y = t.top - kChipH / 2; y <= t.bottom + kChipH / 2; y += kStep) ring.push([t.left - kChipW / 2 - d, y], [t.right + kChipW / 2 + d, y]);
    return ring.sort((a, b) => dist(a) - dist(b));
  });
  return [[cx, cy], ...inside, ...rings.flat()];
}

/**
 * The chip centre for each target, in the same coordinates. `obstacles(i)` lists what target i's
 * chip must leave visible; chips placed earlier are avoided too.
 */
export function placeChips(targets: readonly Area[], obstacles: (i: number) => readonly Area[], bounds: Area): [number, number][] {
  const placed: Area[] = [];
  return targets.map((t, i) => {
    const reach = { left: t.left - 60, top: t.top - 60, right: t.right + 60, bottom: t.bottom + 60 };
    const near = obstacles(i).filter((o) => overlap(o, reach) > 0);
    const nearChips = placed.filter((o) => overlap(o, reach) > 0);
    let best: { at: [number, number]; cost: number } | null = null;
    for (const [x, y] of candidates(t)) {
      const chip = chipAt(x, y);
      // A pixel of air, so that a chip never touches what it stands beside.
      const air = { left: chip.left - 1, top: chip.top - 1, right: chip.right + 1, bottom: chip.bottom + 1 };
      if (chip.left < bounds.left || chip.top < bounds.top || chip.right > bounds.right || chip.bottom > bounds.bottom) continue;
      let cost = 0;
      for (const o of near) cost += overlap(air, o);
      for (const o of nearChips) cost += overlap(air, o);
      if (!best || cost < best.cost) best = { at: [x, y], cost };
      if (cost === 0) break;
    }
    const at = best?.at ?? [(t.left + t.right) / 2, (t.top + t.bottom) / 2];
    placed.push(chipAt(at[0], at[1]));
    return at;
  });
}
