// What the page draws and wakes for: the meter at most 30 times a second however fast levels
// arrive, the last level always drawn, and nothing at all, no frame, timer or drawing, while
// nothing moves, on the meter alone and on the whole instrument view.
import { act, render } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { ControlTag } from '../../../src/bridge/tags';
import { levelFraction } from '../../../src/controls/logic/meter';
import { OutputMeter } from '../../../src/controls/OutputMeter';
import { useControlStore } from '../../../src/stores/controlStore';
import { useParamStore } from '../../../src/stores/paramStore';
import { usePrefsStore } from '../../../src/stores/prefsStore';
import { InstrumentView } from '../../../src/view/InstrumentView';
import { schema, setUpPage } from '../stores/harness';

// The host's idle tick: one pair of levels every 20 ms.
const kTickMs = 20;

let draws = 0;
let frames = 0;
// The meter's bars change through their styles: each turn of the page that changed one is a drawing.
let observer: MutationObserver | null = null;
const isBar = (node: Node) => node instanceof HTMLElement && node.matches('[data-meter-cover], [data-meter-peak]');
function countDraws() {
  if (observer?.takeRecords().some((r) => isBar(r.target))) draws += 1;
}
// Runs `work` as the page would run it, then counts whether it drew.
function step(work: () => void) {
  act(work);
  countDraws();
}
const leftCover = () => document.querySelector<HTMLElement>('[data-meter-cover]')!;
beforeEach(() => {
  draws = 0;
  frames = 0;
  globalThis.ResizeObserver ??= class {
    observe() {}
    unobserve() {}
    disconnect() {}
  } as unknown as typeof ResizeObserver;
  // The scale's canvas draws once and is not counted: jsdom has no canvas of its own.
  const ctx = new Proxy({}, { get: () => () => {}, set: () => true });
  vi.spyOn(HTMLCanvasElement.prototype, 'getContext').mockImplementation((() => ctx) as never);
  observer = new MutationObserver(() => {});
  observer.observe(document.body, { attributes: true, subtree: true, attributeFilter: ['style'] });
  setUpPage();
  useControlStore.setState({ levels: {} });
});
afterEach(() => {
  observer?.disconnect();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

function useCountingClock() {
  vi.useFakeTimers({ toFake: ['requestAnimationFrame', 'cancelAnimationFrame', 'performance', 'setTimeout', 'clearTimeout', 'setInterval', 'clearInterval', 'Date'] });
  const raf = window.requestAnimationFrame;
  vi.spyOn(window, 'requestAnimationFrame').mockImplementation((cb) => {
    frames += 1;
    return raf(cb);
  });
}

// Sends levels as the host does, one pair per tick, for `ms`.
function sendLevels(ms: number, level: (t: number) => number) {
  for (let t = 0; t < ms; t += kTickMs) {
    step(() => {
      useControlStore.getState().updateMeter(ControlTag.OutMeterL, level(t));
      useControlStore.getState().updateMeter(ControlTag.OutMeterR, level(t));
      vi.advanceTimersByTime(kTickMs);
    });
  }
}

describe('output meter', () => {
  it('draws moving levels at most 30 times a second, the last one included, then rests', () => {
    useCountingClock();
    render(<OutputMeter />);
    countDraws();
    draws = 0;
    let last = 0;
    sendLevels(2000, (t) => (last = -20 + 10 * Math.sin(t / 90)));
    expect(draws).toBeLessThanOrEqual(61);
    expect(draws).toBeGreaterThanOrEqual(45);
    // The last level is drawn within a frame even though nothing follows it.
    step(() => vi.advanceTimersByTime(40));
    expect(leftCover().style.transform).toBe(`scaleY(${1 - levelFraction(last)})`);
    // Held peaks fall back to the level once, then nothing is left to wake for.
    step(() => vi.advanceTimersByTime(3000));
    const settled = draws;
    expect(vi.getTimerCount()).toBe(0);
    step(() => vi.advanceTimersByTime(10000));
    expect(draws).toBe(settled);
    expect(frames).toBe(0);
  });

  it('a level arriving after a quiet while is drawn at once', () => {
    useCountingClock();
    render(<OutputMeter />);
    step(() => vi.advanceTimersByTime(5000));
    draws = 0;
    step(() => useControlStore.getState().updateMeter(ControlTag.OutMeterL, -6));
    expect(draws).toBe(1);
    expect(leftCover().style.transform).toBe(`scaleY(${1 - levelFraction(-6)})`);
  });

  it('at rest, with the host repeating the floor, wakes for nothing', () => {
    useCountingClock();
    render(<OutputMeter />);
    countDraws();
    draws = 0;
    sendLevels(5000, () => -60);
    expect(draws).toBe(0);
    expect(frames).toBe(0);
    expect(vi.getTimerCount()).toBe(0);
  });
});

describe('instrument view', () => {
  it(
    'once shown and left alone, asks for no frame and keeps no timer',
    () => {
      for (const m of schema) useParamStore.getState().setFromHost(m.id, 0);
      usePrefsStore.setState({ lang: 'en', flowOverlayEnabled: true });
      useCountingClock();
      render(<InstrumentView />);
      act(() => {
        useControlStore.getState().updateMeter(ControlTag.OutMeterL, -60);
        useControlStore.getState().updateMeter(ControlTag.OutMeterR, -60);
      });
      // What the first render started (delayed icons, a resize) ends within a few seconds.
      step(() => vi.advanceTimersByTime(5000));
      frames = 0;
      draws = 0;
      sendLevels(10000, () => -60);
      expect(frames).toBe(0);
      expect(draws).toBe(0);
      expect(vi.getTimerCount()).toBe(0);
    },
    60000,
  );
});
