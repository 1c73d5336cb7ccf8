// The page's own word that its first complete frame was shown: the complete view's commit and the
// frame after it are marked, and the marks are said once, only once that frame has been presented.
import { act, render } from '@testing-library/react';
import { afterEach, beforeEach, expect, it, vi } from 'vitest';
import { FirstFrameWatch } from '../../../src/boot/FirstFrameWatch';
import { markViewComplete } from '../../../src/boot/startMarks';
import { useParamStore } from '../../../src/stores/paramStore';
import { useVariantStore } from '../../../src/stores/variantStore';

type Marked = Window & { __mv7Startup?: Record<string, number>; __mv7FirstFrame?: boolean };

/** A window whose animation frames run when the test says. */
function frameWindow() {
  const frames: FrameRequestCallback[] = [];
  const win = { requestAnimationFrame: (cb: FrameRequestCallback) => frames.push(cb) } as unknown as Marked;
  const nextFrame = () => frames.splice(0).forEach((cb) => cb(performance.now()));
  return { win, nextFrame };
}

it('marks the complete view and says every mark once the frame after it was presented, once a window', () => {
  const { win, nextFrame } = frameWindow();
  const say = vi.fn();
  markViewComplete(say, win);
  expect(win.__mv7Startup?.complete).toBeTypeOf('number');
  expect(win.__mv7FirstFrame).toBe(false);
  nextFrame(); // the frame that paints the view: not presented yet
  expect(say).not.toHaveBeenCalled();
  nextFrame();
  expect(say).toHaveBeenCalledTimes(1);
  const marks = JSON.parse(say.mock.calls[0][0]);
  expect(marks.frame).toBeGreaterThanOrEqual(marks.complete);
  expect(win.__mv7FirstFrame).toBe(true);

  markViewComplete(say, win); // a second complete view (say, the effect build's) says nothing
  nextFrame();
  nextFrame();
  expect(say).toHaveBeenCalledTimes(1);
});

let frames: FrameRequestCallback[] = [];
beforeEach(() => {
  frames = [];
  vi.spyOn(window, 'requestAnimationFrame').mockImplementation((cb) => frames.push(cb));
  useVariantStore.setState({ variant: 'synth', resolved: false });
  useParamStore.setState({ isInitialized: false });
});
afterEach(() => vi.restoreAllMocks());

it('the instrument view is complete once its build is known and the host values are in', () => {
  const say = vi.fn();
  render(<FirstFrameWatch hasHostBridge say={say} />);
  act(() => useParamStore.setState({ isInitialized: true }));
  expect(frames).toHaveLength(0); // the build is not known yet: the plain area shows
  act(() => useVariantStore.getState().setVariant('synth'));
  expect(frames).toHaveLength(1);
  act(() => frames.splice(0).forEach((cb) => cb(0)));
  act(() => frames.splice(0).forEach((cb) => cb(0)));
  expect(say).toHaveBeenCalledTimes(1);
  expect(Object.keys(JSON.parse(say.mock.calls[0][0]))).toEqual(expect.arrayContaining(['complete', 'frame']));
});
