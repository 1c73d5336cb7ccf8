// A share of a test file's cases, so that CTest can run one long file as several tests side by
// side (each with its own browser): MV7_CHROMIUM_SHARD="K/N" runs the cases whose place in the file
// (counted from 0 in the order they are declared) leaves K − 1 over when divided by N. Every case
// belongs to exactly one of the N shares, and neighbours (often one size in both languages, or
// the heavy cases at a file's end) go to different shares. Without the variable, every case runs.
import type { RunnerTask, RunnerTestCase } from 'vitest';

export interface Shard {
  index: number;
  count: number;
}

/** The share named by `text` ("K/N", 1 ≤ K ≤ N), or undefined for none; throws on anything else. */
export function parseShard(text: string | undefined): Shard | undefined {
  if (text === undefined || text === '') return undefined;
  const m = /^([1-9][0-9]*)\/([1-9][0-9]*)$/.exec(text);
  if (!m || Number(m[1]) > Number(m[2])) throw new Error(`MV7_CHROMIUM_SHARD must be K/N with 1 ≤ K ≤ N, not "${text}"`);
  return { index: Number(m[1]), count: Number(m[2]) };
}

export function inShard(place: number, shard: Shard | undefined): boolean {
  return !shard || place % shard.count === shard.index - 1;
}

/** The case's place among every case of its file, in the order they are declared. */
export function placeInFile(test: RunnerTestCase): number {
  const all: RunnerTask[] = [];
  const walk = (tasks: RunnerTask[]) => {
    for (const t of tasks) {
      if (t.type === 'suite') walk(t.tasks);
      else all.push(t);
    }
  };
  walk(test.file.tasks);
  const place = all.indexOf(test);
  if (place < 0) throw new Error(`the case "${test.name}" is not among its file's cases`);
  return place;
}
