// Benchmarks of the expanded instrument view (1180 × 1000): the initial state, with the record
// that asks for the expanded view, to its first complete frame; and the cost of each frame while
// a knob is dragged for 120 pointer moves, every edit answered with its real value. Prints the
// figures; the goals (300 ms, 95th percentile under 16.7 ms) are read by a person, not asserted.
import { builtPageUrl, openSession } from '../chromium/browser';
import { FakeHost, loadDumps } from '../chromium/fakeHost';

const runs = Number(process.env.MV7_BENCH_RUNS ?? 15);
const percentile = (xs: number[], p: number) => [...xs].sort((a, b) => a - b)[Math.min(xs.length - 1, Math.floor(p * xs.length))];
const expandRecord = () => `SAMFD(201, 0, '${Buffer.from(JSON.stringify({ expandedTones: true })).toString('base64')}');`;

it('initial state to the first complete expanded frame', async () => {
  const s = await openSession();
  const times: number[] = [];
  try {
    await s.page.setViewportSize({ width: 1180, height: 1000 });
    const host = new FakeHost(s.page, loadDumps(), { onRequestInit: 'ignore' });
    await host.install();
    await s.page.route('**/api/morva-7/version', (r) => r.fulfill({ status: 404, body: '' }));
    for (let i = 0; i < runs; ++i) {
      await s.page.goto(builtPageUrl());
      await s.page.waitForSelector('[data-view]');
      const burst = `${host.initialStateScript()}\n${expandRecord()}`;
      times.push(
        await s.page.evaluate((script) => {
          const t0 = performance.now();
          (0, eval)(script);
          return new Promise<number>((resolve) => {
            const check = () => {
              const done = document.querySelector('[data-testid="lower-area"]') && !document.querySelector('[data-testid="waiting-caption"]');
              if (done) requestAnimationFrame(() => resolve(performance.now() - t0));
              else requestAnimationFrame(check);
            };
            requestAnimationFrame(check);
          });
        }, burst),
      );
    }
  } finally {
    await s.close();
  }
  console.log(`[bench] initial state -> first complete expanded frame over ${runs} loads: median ${percentile(times, 0.5).toFixed(1)} ms, max ${Math.max(...times).toFixed(1)} ms (goal 300 ms)`);
  expect(times).toHaveLength(runs);
});

it('frame cost while a knob of the expanded view is dragged', async () => {
  const s = await openSession();
  let costs: number[] = [];
  try {
    await s.page.setViewportSize({ width: 1180, height: 1000 });
    const host = new FakeHost(s.page, loadDumps());
    await host.install();
    await s.page.route('**/api/morva-7/version', (r) => r.fulfill({ status: 404, body: '' }));
    await s.page.goto(builtPageUrl());
    await s.page.waitForFunction(() => typeof (window as any).SPVFD === 'function');
    await host.sendInitialState();
    await host.run(expandRecord());
    await s.page.getByTestId('lower-area').waitFor();
    // From the first pointer move of a frame to the end of that frame's rendering (a message
    // posted from the frame callback runs once the frame is done).
    await s.page.evaluate(() => {
      const w = window as any;
      w.__costs = [] as number[];
      let first: number | null = null;
      addEventListener('pointermove', () => (first ??= performance.now()), { capture: true });
      const loop = () =>
        requestAnimationFrame(() => {
          const ch = new MessageChannel();
          ch.port1.onmessage = () => {
            if (first !== null) w.__costs.push(performance.now() - first);
            first = null;
            loop();
          };
          ch.port2.postMessage(0);
        });
      loop();
    });
    const knob = s.page.locator('[data-flow-id="upper:vco-2"]').getByRole('slider', { name: 'TUNE' });
    const box = (await knob.boundingBox())!;
    const [x, y] = [box.x + box.width / 2, box.y + box.height / 2];
    await s.page.mouse.move(x, y);
    await s.page.mouse.down();
    for (let k = 1; k <= 120; k++) await s.page.mouse.move(x, y - 60 * Math.sin((k / 120) * 2 * Math.PI));
    await s.page.mouse.up();
    await host.settled();
    costs = await s.page.evaluate(() => (window as any).__costs as number[]);
  } finally {
    await s.close();
  }
  console.log(
    `[bench] expanded knob drag, 120 moves in ${costs.length} frames: median ${percentile(costs, 0.5).toFixed(2)} ms, ` +
      `95th percentile ${percentile(costs, 0.95).toFixed(2)} ms, max ${Math.max(...costs).toFixed(2)} ms (goal: 95th under 16.7 ms)`,
  );
  expect(costs.length).toBeGreaterThan(0);
});
