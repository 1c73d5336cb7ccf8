import { describe, expect, it } from 'vitest';
import { levelFraction, nextPeak, peakDrawn } from '../../../src/controls/logic/meter';
import { dragEnvelope, envelopePoints } from '../../../src/controls/logic/envelope';
import { valueArc } from '../../../src/controls/logic/knobGeometry';
import { bendMessage, springPosition } from '../../../src/controls/logic/wheels';
import { WheelGestures, kGesturePauseMs } from '../../../src/controls/logic/wheelGesture';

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

describe('wheel gestures', () => {
  // A panel with one knob; `at` is where each notch lands: the panel, or the knob that scrolled
  // under a pointer that never moved.
  function run(notches: Array<{ on: 'panel' | 'knob'; t: number; x?: number }>) {
    const panel = document.createElement('div');
    const knob = document.createElement('div');
    const ring = document.createElementNS('http://www.w3.org/2000/svg', 'svg');
    knob.append(ring);
    panel.append(knob);
    document.body.append(panel);
    const g = new WheelGestures();
    const taken = notches.map(({ on, t, x = 100 }) => {
      g.observe({ target: on === 'knob' ? ring : panel, timeStamp: t, clientX: x, clientY: 200 });
      return g.beganOn(knob);
    });
    panel.remove();
    return taken;
  }

  it.each([
    ['began over the panel: the knob sliding under keeps out', [{ on: 'panel', t: 0 }, { on: 'knob', t: 40 }, { on: 'knob', t: 80 }], [false, false, false]],
    ['began on the knob: it takes every notch', [{ on: 'knob', t: 0 }, { on: 'knob', t: 500 }, { on: 'knob', t: 900 }], [true, true, true]],
    ['a pause ends the gesture', [{ on: 'panel', t: 0 }, { on: 'knob', t: 40 }, { on: 'knob', t: 40 + kGesturePauseMs + 1 }], [false, false, true]],
    ['a moved pointer starts a new one', [{ on: 'panel', t: 0 }, { on: 'knob', t: 40, x: 120 }], [false, true]],
    ['a pointer shaking by a pixel does not', [{ on: 'panel', t: 0 }, { on: 'knob', t: 40, x: 102 }], [false, false]],
  ] as const)('%s', (_name, notches, taken) => {
    expect(run([...notches])).toEqual(taken);
  });

  it('a gesture whose control went away ends with it', () => {
    const g = new WheelGestures();
    const [old, knob] = [document.createElement('div'), document.createElement('div')];
    document.body.append(old, knob);
    g.observe({ target: old, timeStamp: 0, clientX: 0, clientY: 0 });
    old.remove();
    g.observe({ target: knob, timeStamp: 10, clientX: 0, clientY: 0 });
    expect(g.beganOn(knob)).toBe(true);
    knob.remove();
  });
});
