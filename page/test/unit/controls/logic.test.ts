import { describe, expect, it } from 'vitest';
import { levelFraction, nextPeak, peakDrawn } from '../../../src/controls/logic/meter';
import { dragEnvelope, envelopePoints } from '../../../src/controls/logic/envelope';
import { valueArc } from '../../../src/controls/logic/knobGeometry';
import { bendMessage, springPosition } from '../../../src/controls/logic/wheels';

describe('meter', () => {
  it('maps −30 … 0 dB linearly with −15 at half height', () => {
    expect([levelFraction(-60), levelFraction(-30), levelFraction(-15), levelFraction(0), levelFraction(3)]).toEqual([0, 0, 0.5, 1, 1]);
  });

  it('holds a peak until a higher level or 2 s, and draws none at −30 dB', () => {
    let p = nextPeak(null, -6, 0, 2000);
    p = nextPeak(p, -20, 500, 2000);
    expect(p).toEqual({ db: -6, setAt: 0 });
    p = nextPeak(p, -3, 900, 2000);
    expect(p).toEqual({ db: -3, setAt: 900 });
    p = nextPeak(p, -20, 2899, 2000);
    expect(p.db).toBe(-3);
    p = nextPeak(p, -20, 2900, 2000);
    expect(p).toEqual({ db: -20, setAt: 2900 });
    expect(peakDrawn(-30)).toBe(false);
    expect(peakDrawn(-29.9)).toBe(true);
  });
});

describe('envelope editor geometry', () => {
  it('gives the segments 2/7, 2/7, 1/7 and 2/7 of the usable width', () => {
    const p = envelopePoints({ attack: 1, decay: 1, sustain: 0.5, release: 1 }, 710, 60);
    expect(p.peak[0]).toBeCloseTo(5 + 200, 9);
    expect(p.corner).toEqual([405, 30]);
    expect(p.hold[0]).toBeCloseTo(505, 9);
    expect(p.end).toEqual([705, 55]);
  });

  it('drags the decay corner both ways and clamps', () => {
    const v = dragEnvelope({ attack: 0.2, decay: 0.2, sustain: 0.5, release: 0.2 }, 'corner', 100, -25, 710, 60);
    expect(v).toEqual({ attack: 0.2, decay: 0.7, sustain: 1, release: 0.2 });
  });
});

describe('knob arc and bend', () => {
  it('lights unipolar knobs from the left and bipolar ones from the top', () => {
    expect(valueArc(0.0005, false)).toBeNull();
    expect(valueArc(1, false)).toEqual([-120, 120]);
    expect(valueArc(0.50005, true)).toBeNull();
    expect(valueArc(0.25, true)).toEqual([-60, 0]);
    expect(valueArc(1, true)).toEqual([0, 120]);
  });

  it('sends the bend centre as 0, 64 and springs back with an ease-out', () => {
    expect(bendMessage(0.5)).toEqual([224, 0, 64]);
    expect(bendMessage(1)).toEqual([224, 127, 127]);
    expect(bendMessage(-1)).toEqual([224, 0, 0]);
    expect(springPosition(1, 70, 140)).toBeCloseTo(1 - 0.5 * (1 - 0.125), 9);
    expect(springPosition(1, 140, 140)).toBe(0.5);
  });
});
