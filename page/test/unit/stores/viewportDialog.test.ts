import { describe, expect, it } from 'vitest';
import { computeUiScale, isCompactLayout, useViewportStore } from '../../../src/stores/viewportStore';
import { fittingScale, kCollapsedNeeds, kExpandedNeeds } from '../../../src/stores/fittingScale';
import { usePresetViewStore } from '../../../src/stores/presetViewStore';
import { useDialogStore } from '../../../src/stores/dialogStore';
import { useModuleRegistry } from '../../../src/stores/moduleRegistryStore';

describe('interface scale', () => {
  it.each([
    [940, 760, false, 0],
    [1240, 1080, true, 1], // compact: its height does not follow the scale, so nothing holds it
    [1180, 760, false, 0.8],
    [1240, 900, true, 196 / 376],
    [1090, 1080, true, 0.5],
    [940, 424, false, -1], // far too low: held at −1
    [940, 564, false, -0.5], // below 704: over max(56, 280)
    [400, 2000, false, -1],
  ])('%i × %i (lower panel %s) is %d', (w, h, lower, expected) => {
    expect(computeUiScale(w, h, lower)).toBeCloseTo(expected, 9);
  });
});

describe('interface scale held to what fits', () => {
  // Windows whose width and height formula asked for more than fits (the panel measured 787 px
  // high at scale 1, 875 at 1.5, 981 at 2; the expanded one 1358 at 1, 1619 at 1.85).
  it.each([
    [1240, 760, false, 0.5, 1],
    [1540, 760, false, 0.5, 1],
    [1390, 800, false, 1, 1.5],
    [1540, 816, false, 1, 1.5],
    [1540, 900, false, 1.5, 2],
    [1240, 1340, true, 0.5, 1],
    [1540, 1400, true, 1, 1.5],
  ])('%i × %i (lower panel %s) lies in (%d, %d)', (w, h, lower, above, below) => {
    const scale = computeUiScale(w, h, lower);
    expect(scale).toBeGreaterThan(above);
    expect(scale).toBeLessThan(below);
    // It uses the room: the panel at the chosen scale fills the height to within a few pixels.
    const needs = lower ? kExpandedNeeds : kCollapsedNeeds;
    const i = needs.findIndex(([s]) => s > scale);
    const [[s0, h0], [s1, h1]] = [needs[i - 1], needs[i]];
    expect(h0 + ((h1 - h0) * (scale - s0)) / (s1 - s0)).toBeCloseTo(h - 2, 6);
  });

  it('leaves the width alone where the height has room, and reads the measured rows', () => {
    expect(computeUiScale(1540, 1000, false)).toBe(2);
    expect(computeUiScale(1390, 1600, true)).toBe(1.5);
    for (const needs of [kCollapsedNeeds, kExpandedNeeds]) {
      const lower = needs === kExpandedNeeds;
      for (const [scale, height] of needs) expect(fittingScale(height + 2, lower)).toBeCloseTo(scale, 9);
      expect(fittingScale(needs[0][1] - 100, lower)).toBe(0);
      expect(fittingScale(100000, lower)).toBe(needs[needs.length - 1][0]);
      // Each row asks for more room than the one before, or reading between them goes wrong.
      needs.slice(1).forEach(([s, h], i) => expect(s > needs[i][0] && h > needs[i][1]).toBe(true));
    }
  });
});

describe('compact layout', () => {
  it.each([
    [1000, true, true],
    [1339, true, true],
    [1340, true, false],
    [760, false, false],
    [700, false, false],
    [699, false, true],
    [650, false, true],
  ])('%i px high (lower panel %s) is compact: %s', (h, lower, expected) => {
    expect(isCompactLayout(h, lower)).toBe(expected);
  });

  it('lays a window below the smallest layout out as that layout, collapsed and expanded', () => {
    const state = () => {
      const { uiScale, controlScale, compact, isNarrowBreakpoint } = useViewportStore.getState();
      return { uiScale, controlScale, compact, isNarrowBreakpoint };
    };
    for (const [lower, minHeight] of [[false, 582], [true, 1000]] as const) {
      usePresetViewStore.setState({ renderedLower: lower });
      useViewportStore.getState().setViewport(910, minHeight);
      const minimum = state();
      // A 1280 × 720 screen at scale 2, and one narrower still.
      for (const [w, h] of [[640, 360], [400, 500]]) {
        useViewportStore.getState().setViewport(w, h);
        expect(state(), `${w} × ${h}`).toEqual(minimum);
        expect(useViewportStore.getState()).toMatchObject({ viewportWidth: w, viewportHeight: h });
      }
    }
    usePresetViewStore.setState({ renderedLower: false });
  });

  it('draws controls at scale 0 while compact and at the interface scale otherwise', () => {
    usePresetViewStore.setState({ renderedLower: true });
    useViewportStore.getState().setViewport(1180, 1000);
    expect(useViewportStore.getState()).toMatchObject({ compact: true, controlScale: 0 });
    expect(useViewportStore.getState().uiScale).toBeGreaterThan(0.7);
    usePresetViewStore.setState({ renderedLower: false });
    useViewportStore.getState().setViewport(1180, 760);
    expect(useViewportStore.getState().compact).toBe(false);
    expect(useViewportStore.getState().controlScale).toBeCloseTo(0.8, 9);
  });
});

describe('dialog store', () => {
  it('completes the caller with the button pressed, or nothing when dismissed or replaced', async () => {
    const first = useDialogStore.getState().showDialog({ title: 'One' });
    const second = useDialogStore.getState().showDialog({ title: 'Two' });
    expect(await first).toBeUndefined();
    expect(useDialogStore.getState().options?.title).toBe('Two');
    useDialogStore.getState().handleClose('OK');
    expect(await second).toBe('OK');
    expect(useDialogStore.getState().isOpen).toBe(false);
  });
});

describe('module registry', () => {
  it('counts revisions and keeps a newer element under the same id', () => {
    const a = document.createElement('div');
    const b = document.createElement('div');
    const r = () => useModuleRegistry.getState();
    const start = r().revision;
    r().register('param:glide', a, 'knob');
    r().register('param:glide', b, 'knob');
    r().unregister('param:glide', a);
    expect(r().modules.get('param:glide')?.element).toBe(b);
    r().unregister('param:glide', b);
    expect(r().modules.has('param:glide')).toBe(false);
    expect(r().revision).toBe(start + 3);
  });
});
