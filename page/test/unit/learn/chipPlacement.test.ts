// Where a learn target's chip goes: its centre when that hides nothing, else a free spot inside,
// else just outside the target.
import { describe, expect, it } from 'vitest';
import { kChipH, kChipW, placeChips, type Area } from '../../../src/learn/chipPlacement';

const bounds = { left: 0, top: 0, right: 1000, bottom: 1000 };
const chipArea = ([x, y]: [number, number]): Area => ({ left: x - kChipW / 2, top: y - kChipH / 2, right: x + kChipW / 2, bottom: y + kChipH / 2 });
const meets = (a: Area, b: Area) => a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;

describe('learn chip placement', () => {
  it('centres on a knob, moves off a word, leaves a row of option buttons for the space beside it', () => {
    const knob = { left: 100, top: 100, right: 160, bottom: 170 };
    const caption = { left: 110, top: 100, right: 150, bottom: 112 };
    const lockWord = { left: 310, top: 100, right: 370, bottom: 112 };
    const lock = { left: 300, top: 96, right: 380, bottom: 140 };
    const options = [0, 1, 2].map((k) => ({ left: 500 + 30 * k, top: 100, right: 528 + 30 * k, bottom: 118 }));
    const group = { left: 500, top: 100, right: 588, bottom: 118 };
    const obstacles = [[caption], [lockWord], options];
    const [onKnob, onLock, onGroup] = placeChips([knob, lock, group], (i) => obstacles[i], bounds);
    expect(onKnob).toEqual([130, 135]);
    expect(meets(chipArea(onLock), lockWord)).toBe(false);
    expect(meets(chipArea(onLock), lock)).toBe(true);
    expect(options.some((o) => meets(chipArea(onGroup), o))).toBe(false);
    expect(Math.abs(onGroup[1] - 109) < 30 && Math.abs(onGroup[0] - 544) < 80).toBe(true);
  });

  it('never stacks two chips of neighbouring targets', () => {
    const [a, b] = placeChips(
      [
        { left: 100, top: 100, right: 130, bottom: 120 },
        { left: 105, top: 100, right: 135, bottom: 120 },
      ],
      () => [],
      bounds,
    );
    expect(meets(chipArea(a), chipArea(b))).toBe(false);
  });
});
