// What the built page does while nothing moves, in Chromium against FakeHost: with the host sending
// its resting meter levels as it did every tick, no animation frame is asked for, the meter's
// canvas is not drawn and no animation runs; moving levels are drawn at most 30 times a second.
// The page's own start steps are kept for the program's log, in order.
import { openSession, type Session } from './browser';
import { loadDumps } from './fakeHost';
import { startView } from './viewSession';

const dumps = loadDumps();
let s: Session;

beforeEach(async () => {
  s = await openSession();
});
afterEach(async () => {
  await s?.close();
});

// Sends a level pair every 20 ms for `ms` from inside the page, as the host's tick does, and
// returns the animation frames asked for and the meter's drawings meanwhile (each turn of the page
// that changed a bar's style, and every canvas drawing).
async function countWhileSending(level: 'rest' | 'moving', ms: number): Promise<{ frames: number; draws: number }> {
  return s.page.evaluate(
    async ({ level, ms }) => {
      const w = window as unknown as { SCVFD: (tag: number, value: number) => void };
      let frames = 0;
      let draws = 0;
      const raf = window.requestAnimationFrame;
      window.requestAnimationFrame = (cb) => {
        frames += 1;
        return raf.call(window, cb);
      };
      const clear = CanvasRenderingContext2D.prototype.clearRect;
      CanvasRenderingContext2D.prototype.clearRect = function (...args) {
        draws += 1;
        return clear.apply(this, args);
      };
      const bars = new MutationObserver((records) => {
        if (records.some((r) => (r.target as Element).matches('[data-meter-cover], [data-meter-peak]'))) draws += 1;
      });
      bars.observe(document.body, { attributes: true, subtree: true, attributeFilter: ['style'] });
      for (let t = 0; t < ms; t += 20) {
        const db = level === 'rest' ? -60 : -20 + 10 * Math.sin(t / 90);
        w.SCVFD(0, db);
        w.SCVFD(1, db);
        await new Promise((r) => setTimeout(r, 20));
      }
      await new Promise((r) => setTimeout(r, 0));
      bars.disconnect();
      window.requestAnimationFrame = raf;
      CanvasRenderingContext2D.prototype.clearRect = clear;
      return { frames, draws };
    },
    { level, ms },
  );
}

it('at rest asks for no frame, draws nothing and runs no animation; moving levels are drawn at most 30 times a second', async () => {
  await startView(s, dumps);
  // What the first render started (fades, delayed icons) has ended.
  await s.page.waitForFunction(() => document.getAnimations().every((a) => a.playState !== 'running'));
  await countWhileSending('rest', 500);
  const rest = await countWhileSending('rest', 3000);
  expect(rest).toEqual({ frames: 0, draws: 0 });
  expect(await s.page.evaluate(() => document.getAnimations().filter((a) => a.playState === 'running').length)).toBe(0);

  const t0 = await s.page.evaluate(() => performance.now());
  const moving = await countWhileSending('moving', 2000);
  const seconds = ((await s.page.evaluate(() => performance.now())) - t0) / 1000;
  expect(moving.frames).toBe(0);
  expect(moving.draws).toBeGreaterThan(5);
  expect(moving.draws).toBeLessThanOrEqual(30 * seconds + 2);
});

it('keeps its start steps for the program, in order', async () => {
  await startView(s, dumps);
  await s.page.waitForFunction(() => {
    const m = (window as unknown as { __mv7Startup?: Record<string, number> }).__mv7Startup;
    return m?.render !== undefined && m?.state !== undefined;
  });
  const marks = await s.page.evaluate(() => (window as unknown as { __mv7Startup: Record<string, number> }).__mv7Startup);
  const origin = await s.page.evaluate(() => performance.timeOrigin);
  expect(marks.module).toBeGreaterThanOrEqual(origin);
  expect(marks.fonts).toBeGreaterThanOrEqual(marks.module);
  expect(marks.render).toBeGreaterThanOrEqual(marks.fonts);
  expect(marks.state).toBeGreaterThanOrEqual(marks.module);
  expect(marks.render - origin).toBeLessThan(60000);
});
