// DAT frames among a file's SysEx messages: 41 42 unit format, data in sets of 62 bytes, checksum.
// A wrong checksum is counted, never refused; other messages are recorded for the diagnosis.
import { addOnce, type DumpStats } from './dumpStats';
import { kSetBytes } from './memorySets';

export const kRoland = 0x41;
export const kDat = 0x42;
const kSearchSpan = 5;

export interface DatPayload {
  unit: number;
  data: Uint8Array;
}

const hex2 = (b: number) => b.toString(16).toUpperCase().padStart(2, '0');

/** The message without real-time bytes and its final F7, or null when empty. */
export function cleanMessage(message: Uint8Array): Uint8Array | null {
  let m = message.filter((b) => b < 0xf8);
  if (m.length === 0) return null;
  if (m[m.length - 1] === 0xf7) m = m.subarray(0, m.length - 1);
  return m;
}

/** Where 41 `op` starts within the first five positions, or -1. */
export function findRoland(m: Uint8Array, ops: readonly number[]): number {
  for (let p = 0; p < kSearchSpan && p + 1 < m.length; p++) if (m[p] === kRoland && ops.includes(m[p + 1])) return p;
  return -1;
}

function recordOther(m: Uint8Array, stats: DumpStats): void {
  if (m[0] === kRoland) addOnce(stats.rolandOtherOpcodes, m[1]);
  else if (m[0] < 0x80) {
    const id = m[0] === 0 && m.length >= 3 ? `00 ${hex2(m[1])} ${hex2(m[2])}` : hex2(m[0]);
    addOnce(stats.foreignManufacturerIds, id);
  }
}

export function analyseDat(messages: readonly Uint8Array[], stats: DumpStats): DatPayload[] {
  const out: DatPayload[] = [];
  for (const message of messages) {
    const m = cleanMessage(message);
    if (!m) continue;
    stats.sysexMessages++;
    if (m.length < 2) continue;
    const p = findRoland(m, [kDat]);
    if (p < 0) {
      recordOther(m, stats);
      continue;
    }
    stats.rolandDatFrames++;
    const frame = m.subarray(p);
    const length = frame.length - 5;
    if (length <= 0 || length % kSetBytes !== 0) {
      stats.rejectedBadLength++;
      continue;
    }
    addOnce(stats.datFormatTypes, frame[3]);
    const data = frame.slice(4, 4 + length);
    const sum = data.reduce((s, b) => s + b, 0) + frame[4 + length];
    if (sum % 128 !== 0) stats.checksumMismatches++;
    stats.acceptedDatFrames++;
    out.push({ unit: frame[2] & 0x0f, data });
  }
  return out;
}
