// A set is a tone followed by a patch, 62 bytes; the whole memory is 64 of them. A set with more
// than two bytes out of range is invalid and one of all zeros is empty: neither is imported.
import { kToneBytes } from './toneBytes';
import { kPatchBytes } from './patchBytes';

export const kSetBytes = kToneBytes + kPatchBytes;
export const kMemorySets = 64;
export const kMaxBadBytes = 2;

// The highest good value of each byte of a set.
const setLimits: readonly number[] = (() => {
  const tone = new Array<number>(kToneBytes).fill(255);
  for (let b = 0; b <= 32; b++) tone[b] = 100;
  tone[9] = 48;
  tone[10] = 50;
  const patch = new Array<number>(kPatchBytes).fill(255);
  patch[0] = 3;
  patch[1] = 108;
  patch[2] = 100;
  patch[3] = 63;
  patch[13] = 63;
  for (const b of [8, 9, 10, 11, 12, 18, 19, 20, 21, 22]) patch[b] = 100;
  return [...tone, ...patch];
})();

export function badBytes(set: ArrayLike<number>): number {
  let n = 0;
  for (let i = 0; i < kSetBytes; i++) if (set[i] > setLimits[i]) n++;
  return n;
}

export const isValidSet = (set: ArrayLike<number>) => badBytes(set) <= kMaxBadBytes;

export function isEmptySet(set: ArrayLike<number>): boolean {
  for (let i = 0; i < kSetBytes; i++) if (set[i] !== 0) return false;
  return true;
}

/** Set or program i named with the unit's bank and number digits ("11" … "88"). */
export function programName(i: number): string {
  if (!Number.isInteger(i) || i < 0 || i > 63) return String(i);
  return `${Math.floor(i / 8) + 1}${(i % 8) + 1}`;
}
