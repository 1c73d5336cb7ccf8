// Benchmarks of the preset bar and MIDI learn in Chromium: a 5,000-entry library from its message
// to the patch menu drawn (tree built, menu open), and learn mode on the expanded view (1180 ×
// 1000) from the click to the frame that shows every target. Prints the figures; the goals
// (100 ms; within one frame) are read by a person, not asserted.
import { openSession } from '../chromium/browser';
import { loadDumps } from '../chromium/fakeHost';
import type { LibraryEntry } from '../chromium/fakeLibraryPeer';
import { startView } from '../chromium/viewSession';

const runs = Number(process.env.MV7_BENCH_RUNS ?? 15);
const percentile = (xs: number[], p: number) => [...xs].sort((a, b) => a - b)[Math.min(xs.length - 1, Math.floor(p * xs.length))];

// 50 folders of 100 patches, a few artist folders among them.
const library: LibraryEntry[] = Array.from({ length: 5000 }, (_, k) => {
  const folder = Math.floor(k / 100);
  const dir = folder % 10 === 9 ? `- Artist ${folder}` : `Folder ${String(folder).padStart(2, '0')}`;
  return { name: `Patch ${(k * 7919) % 5000}`, path: `${dir}/Patch ${(k * 7919) % 5000}.mvp`, isWhole: k % 3 === 0 };
});

it('a 5,000-entry library: message to the patch menu drawn', async () => {
  const s = await openSession();
  const times: number[] = [];
  try {
    const host = await startView(s, loadDumps(), { library: { library, ignoreRefresh: true } });
    const message = Buffer.from(JSON.stringify(host.peer.libraryMessage())).toString('base64');
    for (let i = 0; i < runs; ++i) {
      times.push(
        await s.page.evaluate((b64) => {
          const t0 = performance.now();
          (window as any).SAMFD(204, b64.length + 1, b64);
          (document.querySelector('[data-testid="patch-box"]') as HTMLElement).click();
          return new Promise<number>((resolve) => {
            const check = () => {
              if (document.querySelector('[data-testid="library-menu"] li')) requestAnimationFrame(() => resolve(performance.now() - t0));
              else requestAnimationFrame(check);
            };
            requestAnimationFrame(check);
          });
        }, message),
      );
      await s.page.keyboard.press('Escape');
      await s.page.locator('[data-testid="library-menu"]').waitFor({ state: 'detached' });
      await host.settled();
    }
  } finally {
    await s.close();
  }
  console.log(`[bench] 5,000-entry library to the open patch menu over ${runs} runs: median ${percentile(times, 0.5).toFixed(1)} ms, max ${Math.max(...times).toFixed(1)} ms (goal 100 ms)`);
  expect(times).toHaveLength(runs);
});

it('learn mode on the expanded view: click to every target shown', async () => {
  const s = await openSession();
  const results: Array<{ ms: number; frames: number; targets: number }> = [];
  try {
    const host = await startView(s, loadDumps(), {}, { width: 1180, height: 1000 });
    await host.samfdText(201, JSON.stringify({ expandedTones: true }));
    await s.page.getByTestId('lower-area').waitFor();
    for (let i = 0; i < runs; ++i) {
      results.push(
        await s.page.evaluate(() => {
          const t0 = performance.now();
          (document.querySelector('[data-testid="cc-learn-entry"]') as HTMLElement).click();
          return new Promise<{ ms: number; frames: number; targets: number }>((resolve) => {
            let frames = 0;
            const check = () => {
              frames += 1;
              const n = Number(document.querySelector('[data-testid="learn-overlay"]')?.getAttribute('data-targets') ?? 0);
              if (n > 0 && document.querySelectorAll('[data-learn-target]').length === n) resolve({ ms: performance.now() - t0, frames, targets: n });
              else requestAnimationFrame(check);
            };
            requestAnimationFrame(check);
          });
        }),
      );
      await s.page.getByTestId('learn-close').click();
      await s.page.getByTestId('cc-learn-entry').waitFor();
      await host.settled();
    }
  } finally {
    await s.close();
  }
  const ms = results.map((r) => r.ms);
  console.log(
    `[bench] learn mode on the expanded view, ${results[0].targets} targets, over ${runs} runs: median ${percentile(ms, 0.5).toFixed(1)} ms, ` +
      `max ${Math.max(...ms).toFixed(1)} ms, frames to all targets: max ${Math.max(...results.map((r) => r.frames))} (goal: the first frame)`,
  );
  expect(results).toHaveLength(runs);
});
