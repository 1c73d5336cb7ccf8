// The MKS-80's patch-dump records (48 tone parameters, 15 patch parameters in the unit's own
// order) moved into the memory layout of a set, so that both kinds of dump decode alike.
import { kToneBytes } from './toneBytes';
import { kPatchBytes } from './patchBytes';

export const kAprToneBytes = 48;
export const kAprPatchBytes = 15;

const clamp = (x: number, lo: number, hi: number) => (x < lo ? lo : x > hi ? hi : x);

// Memory byte ← record byte for the plain levels.
const toneLevelSources: ReadonlyArray<readonly [t: number, a: number]> = [
  [0, 0], [1, 1], [2, 3], [3, 4], [4, 5], [5, 6], [6, 9], [7, 11], [8, 12],
  [11, 20], [12, 22], [13, 23], [14, 24], [15, 25], [16, 28], [17, 29], [18, 30], [19, 31], [20, 32], [21, 33],
  [22, 34], [23, 37], [24, 38], [25, 39], [26, 40], [27, 41], [28, 43], [29, 44], [30, 45], [31, 46], [32, 47],
];

export function aprToneToMemory(a: ArrayLike<number>): Uint8Array {
  if (a.length !== kAprToneBytes) throw new Error(`tone APR length ${a.length} (want ${kAprToneBytes})`);
  const t = new Uint8Array(kToneBytes);
  for (const [ti, ai] of toneLevelSources) t[ti] = a[ai];
  t[9] = clamp(a[15] - 36, 0, 48);
  t[10] = a[19] <= 0 ? 0 : a[19] >= 100 ? 50 : clamp(a[19] - 35, 1, 49);
  t[33] = ((a[7] & 3) << 2) | (a[2] & 3);
  t[34] = ((a[10] & 3) << 2) | ((a[13] & 1) << 1) | (a[8] & 1);
  t[35] = ((a[18] & 3) << 2) | (a[14] & 3);
  t[36] = ((a[42] & 1) << 3) | ((a[36] & 1) << 2) | ((a[27] & 1) << 1) | (a[26] & 1);
  t[37] = ((a[21] & 3) << 2) | (a[16] & 3);
  t[38] = ((a[35] & 1) << 2) | (a[17] & 3);
  return t;
}

function block(r: ArrayLike<number>, out: Uint8Array, at: number): void {
  out[at] = r[5] & 7;
  out[at + 1] = r[7] & 3;
  out[at + 2] = ((r[11] & 3) << 2) | (r[10] & 3);
  out[at + 3] = ((r[4] & 7) << 1) | (r[13] & 1);
  out[at + 4] = r[6];
  out[at + 5] = r[8];
  out[at + 6] = r[9];
  out[at + 7] = r[12];
  out[at + 8] = r[14];
}

export function aprPatchToMemory(u: ArrayLike<number>, l: ArrayLike<number>): Uint8Array {
  if (u.length !== kAprPatchBytes || l.length !== kAprPatchBytes) {
    throw new Error(`patch APR length upper=${u.length} lower=${l.length} (want ${kAprPatchBytes})`);
  }
  const p = new Uint8Array(kPatchBytes);
  p[0] = u[0] & 3;
  p[1] = u[1];
  p[2] = u[2];
  p[3] = u[3] & 63;
  block(u, p, 4);
  p[13] = l[3] & 63;
  block(l, p, 14);
  return p;
}
