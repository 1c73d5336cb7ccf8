import { describe, expect, it } from 'vitest';
import { computeUiScale, isCompactLayout, useViewportStore } from '../../../src/stores/viewportStore';
import { usePresetViewStore } from '../../../src/stores/presetViewStore';
import { useDialogStore } from '../../../src/stores/dialogStore';
import { useModuleRegistry } from '../../../src/stores/moduleRegistryStore';

describe('interface scale', () => {
  it.each([
    [940, 760, false, 0],
    [1240, 1080, true, 1],
    [1240, 760, false, 1],
    [1240, 900, true, 196 / 376],
    [1090, 1080, true, 0.5],
    [940, 424, false, -1], // far too low: held at −1
    [940, 564, false, -0.5], // below 704: over max(56, 280)
    [400, 2000, false, -1],
  ])('%i × %i (lower panel %s) is %d', (w, h, lower, expected) => {
    expect(computeUiScale(w, h, lower)).toBeCloseTo(expected, 9);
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
