// Patch-dump snapshots: a program change (PGR) opens one, and the four APR records of a patch
// (upper and lower tone, upper and lower patch) fill it. Only complete snapshots are used.
import { kAprPatchBytes, kAprToneBytes } from './aprRecords';
import { cleanMessage, findRoland } from './datAnalysis';
import type { DumpStats } from './dumpStats';

const kPgr = 0x34;
const kApr = 0x35;
const kFormat = 0x20;
const kToneLevel = 0x20;
const kPatchLevel = 0x30;

export type SlotName = 'toneUpper' | 'toneLower' | 'patchUpper' | 'patchLower';

export interface AprSnapshot {
  program: number | null;
  toneUpper?: Uint8Array;
  toneLower?: Uint8Array;
  patchUpper?: Uint8Array;
  patchLower?: Uint8Array;
}

export const isComplete = (s: AprSnapshot) => !!(s.toneUpper && s.toneLower && s.patchUpper && s.patchLower);

/**
 * The program a PGR names. This system writes 41 34 0n 20 30 00 pp 00 (pp after 30 00); other
 * tools write 41 34 0n 20 02 00 00 pp 00 (pp the eighth byte). Null for another record.
 */
function pgrProgram(r: Uint8Array): number | null {
  if (r[4] === 0x30) return r[6] & 63;
  if (r[4] === 0x02 && r.length >= 9 && r[5] === 0 && r[6] === 0) return r[7] & 63;
  return null;
}

export function analyseApr(messages: readonly Uint8Array[], stats: DumpStats): AprSnapshot[] {
  const snapshots: AprSnapshot[] = [];
  const open: AprSnapshot[] = [];
  for (const message of messages) {
    const m = cleanMessage(message);
    if (!m || m.length < 8) continue;
    const p = findRoland(m, [kPgr, kApr]);
    if (p < 0) continue;
    const r = m.subarray(p);
    if (r.length < 8 || r[3] !== kFormat) continue;
    if (r[1] === kPgr) {
      const program = pgrProgram(r);
      if (program === null) continue;
      stats.pgrMessages++;
      const s: AprSnapshot = { program };
      snapshots.push(s);
      open.push(s);
      continue;
    }
    stats.aprMessages++;
    const level = r[4];
    const group = r[5];
    if ((level !== kToneLevel && level !== kPatchLevel) || (group !== 1 && group !== 2)) continue;
    const need = level === kToneLevel ? kAprToneBytes : kAprPatchBytes;
    if (r.length < 6 + need) continue;
    const slot: SlotName = `${level === kToneLevel ? 'tone' : 'patch'}${group === 1 ? 'Upper' : 'Lower'}`;
    let s = open.find((o) => !o[slot]);
    if (!s) {
      s = { program: null };
      snapshots.push(s);
      open.push(s);
    }
    s[slot] = r.slice(6, 6 + need);
    if (isComplete(s)) open.splice(open.indexOf(s), 1);
  }
  stats.snapshotsTotal += snapshots.length;
  stats.snapshotsIncomplete += snapshots.filter((s) => !isComplete(s)).length;
  return snapshots;
}
