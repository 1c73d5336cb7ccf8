// A dump file into named patch documents: the DAT memory's sets in order ("11" … "88"), or when a
// file holds none, its complete APR snapshots. Empty, invalid and repeated entries are counted.
import { aprPatchToMemory, aprToneToMemory } from './aprRecords';
import { isComplete } from './aprAnalysis';
import { decodeDumpFile } from './dumpFile';
import type { DumpStats } from './dumpStats';
import { isEmptySet, isValidSet, kSetBytes, programName } from './memorySets';
import { decodePatch } from './patchBytes';
import { buildPatchDocument, type PatchDocument } from './patchDocument';
import { decodeTone, kToneBytes } from './toneBytes';

export interface ImportedPatch {
  name: string;
  document: PatchDocument;
}
export interface ImportResult {
  patches: ImportedPatch[];
  stats: DumpStats;
}

function concat(parts: readonly Uint8Array[]): Uint8Array {
  const out = new Uint8Array(parts.reduce((n, p) => n + p.length, 0));
  let at = 0;
  for (const p of parts) {
    out.set(p, at);
    at += p.length;
  }
  return out;
}

export function importDump(bytes: Uint8Array): ImportResult {
  const { dat, stats, snapshots } = decodeDumpFile(bytes);
  const memory = concat(dat.map((d) => d.data));
  const sets: Uint8Array[] = [];
  for (let at = 0; at + kSetBytes <= memory.length; at += kSetBytes) sets.push(memory.subarray(at, at + kSetBytes));
  const tones = sets.map((s) => decodeTone(s.subarray(0, kToneBytes)));

  const patches: ImportedPatch[] = [];
  sets.forEach((set, i) => {
    stats.setsTotal++;
    if (isEmptySet(set)) {
      stats.setsEmpty++;
      return;
    }
    if (!isValidSet(set)) {
      stats.setsInvalid++;
      return;
    }
    const patch = decodePatch(set.subarray(kToneBytes));
    const last = tones.length - 1;
    const toneA = tones[Math.min(patch.upperTone, last)];
    const toneB = tones[Math.min(patch.lowerTone, last)];
    patches.push({ name: programName(i), document: buildPatchDocument(patch.values, toneA, toneB) });
  });
  if (patches.length > 0 || snapshots.length === 0) return { patches, stats };

  const seen = new Set<string>();
  const uses = new Map<string, number>();
  for (const s of snapshots.filter(isComplete)) {
    const upper = aprToneToMemory(s.toneUpper!);
    const lower = aprToneToMemory(s.toneLower!);
    const patchBytes = aprPatchToMemory(s.patchUpper!, s.patchLower!);
    const key = `${s.program}:${[...upper, ...lower, ...patchBytes].join(',')}`;
    if (seen.has(key)) {
      stats.snapshotsDuplicate++;
      continue;
    }
    seen.add(key);
    if (!isValidSet([...upper, ...patchBytes]) || !isValidSet([...lower, ...patchBytes])) {
      stats.snapshotsInvalid++;
      continue;
    }
    let name = s.program === null ? `patch-${patches.length + 1}` : programName(s.program);
    const used = (uses.get(name) ?? 0) + 1;
    uses.set(name, used);
    if (used > 1) name = `${name} (${used})`;
    const performance = decodePatch(patchBytes).values;
    patches.push({ name, document: buildPatchDocument(performance, decodeTone(upper), decodeTone(lower)) });
  }
  return { patches, stats };
}
