// Benchmark: from the host's initial state (schema, 378 SPVFD, variant, 378 real values, ...)
// arriving in one burst to the first complete frame of the instrument view without its
// waiting caption. Prints the figures; the 250 ms goal is read by a person, not asserted.
import { builtPageUrl, openSession } from '../chromium/browser';
import { FakeHost, loadDumps } from '../chromium/fakeHost';

const runs = Number(process.env.MV7_BENCH_RUNS ?? 15);

it('initial state to first complete frame', async () => {
  const dumps = loadDumps();
  const s = await openSession();
  const times: number[] = [];
  try {
    const host = new FakeHost(s.page, dumps, { onRequestInit: 'ignore' });
    await host.install();
    for (let i = 0; i < runs; ++i) {
      await s.page.goto(builtPageUrl());
      // The page has rendered its first view (the plain area while the variant is unknown).
      await s.page.waitForSelector('[data-view]');
      const burst = host.initialStateScript();
      const ms = await s.page.evaluate((script) => {
        const t0 = performance.now();
        (0, eval)(script);
        return new Promise<number>((resolve) => {
          const check = () => {
            const done =
              document.querySelector('[data-view="synth"]') && !document.querySelector('[data-testid="waiting-caption"]');
            // The frame after the one that showed the view: that frame has been presented.
            if (done) requestAnimationFrame(() => resolve(performance.now() - t0));
            else requestAnimationFrame(check);
          };
          requestAnimationFrame(check);
        });
      }, burst);
      times.push(ms);
    }
  } finally {
    await s.close();
  }
  const sorted = [...times].sort((a, b) => a - b);
  const median = sorted[Math.floor(sorted.length / 2)];
  console.log(
    `[bench] initial state -> first complete frame over ${runs} loads: median ${median.toFixed(1)} ms, ` +
      `min ${sorted[0].toFixed(1)} ms, max ${sorted[sorted.length - 1].toFixed(1)} ms (goal 250 ms)`,
  );
  expect(times).toHaveLength(runs);
});
