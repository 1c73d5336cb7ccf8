// Dump files assembled by hand for the codec tests: sets, frames, raw SysEx and SMF bytes built
// from the unit's published memory layout, not from the page's own encoder.

export const kSet = 62;

/** A set: 39 tone bytes then 23 patch bytes, zero where not given. */
export function set(tone: Record<number, number>, patch: Record<number, number>): number[] {
  const out = new Array<number>(kSet).fill(0);
  for (const [i, v] of Object.entries(tone)) out[Number(i)] = v;
  for (const [i, v] of Object.entries(patch)) out[39 + Number(i)] = v;
  return out;
}

/** A plausible set: mid levels, ranges 8' and 16', key mode Whole, tone numbers given. */
export function plainSet(upperTone = 0, lowerTone = 0): number[] {
  const tone: Record<number, number> = {};
  for (let b = 0; b <= 32; b++) tone[b] = 50;
  tone[9] = 24;
  tone[10] = 25;
  return set(tone, { 0: 3, 1: 60, 2: 50, 3: upperTone, 13: lowerTone });
}

export const rolandChecksum = (data: readonly number[]) => (128 - (data.reduce((s, b) => s + b, 0) % 128)) % 128;

/** F0 41 42 unit 20, data, checksum (or the one given), F7. */
export function datMessage(data: readonly number[], unit = 0, checksum?: number): number[] {
  return [0xf0, 0x41, 0x42, unit, 0x20, ...data, checksum ?? rolandChecksum(data), 0xf7];
}

export const bytes = (...parts: number[][]) => Uint8Array.from(parts.flat());

export function varLen(n: number): number[] {
  const out = [n & 0x7f];
  for (let v = n >>> 7; v > 0; v >>>= 7) out.unshift((v & 0x7f) | 0x80);
  return out;
}

const chunk = (type: string, body: number[]) => [
  ...Array.from(type, (c) => c.charCodeAt(0)),
  (body.length >>> 24) & 255, (body.length >>> 16) & 255, (body.length >>> 8) & 255, body.length & 255,
  ...body,
];

/** A format-0 SMF around the given track events (delta times included by the caller). */
export function smf(events: number[], headerExtra: number[] = []): Uint8Array {
  return Uint8Array.from([...chunk('MThd', [0, 0, 0, 1, 1, 0xe0, ...headerExtra]), ...chunk('MTrk', events)]);
}

/** One SysEx as an SMF event: delta 0, F0, length, the bytes after F0. */
export const sysexEvent = (message: readonly number[]) => [0, 0xf0, ...varLen(message.length - 1), ...message.slice(1)];

export function toneApr(group: number, data: readonly number[]): number[] {
  return [0xf0, 0x41, 0x35, 0, 0x20, 0x20, group, ...data, 0xf7];
}
export function patchApr(group: number, data: readonly number[]): number[] {
  return [0xf0, 0x41, 0x35, 0, 0x20, 0x30, group, ...data, 0xf7];
}
export const pgr = (program: number) => [0xf0, 0x41, 0x34, 0, 0x20, 0x30, 0x00, program, 0x00, 0xf7];
export const pgrOtherLayout = (program: number) => [0xf0, 0x41, 0x34, 0, 0x20, 0x02, 0x00, 0x00, program, 0x00, 0xf7];

/** A patch's four APR records; `seed` varies the levels so that patches differ. */
export function aprPatch(seed: number): number[][] {
  const tone = Array.from({ length: 48 }, (_, i) => (i * 7 + seed) % 100);
  tone[15] = 60;
  tone[19] = 61;
  const patch = Array.from({ length: 15 }, (_, i) => (i * 3 + seed) % 100);
  patch[0] = 3;
  patch[1] = 60;
  patch[3] = 0;
  return [toneApr(1, tone), toneApr(2, tone), patchApr(1, patch), patchApr(2, patch)];
}
