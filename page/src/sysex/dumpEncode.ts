// Writing MKS-80 dumps: the current patch as one frame, and a bank of 32 patches as the whole
// memory (16 frames). A file sent to the unit is not re-framed: see restoreFrames.
import type { ParamValues } from './fieldCodes';
import { kMemorySets } from './memorySets';
import { encodePatch } from './patchBytes';
import { documentValues } from './patchDocument';
import { datFrame, kDatDataBytes, writeSmf } from './smfWriter';
import { encodeTone } from './toneBytes';
import { kLowerToneOffset } from '../params/paramIds';

export const kBankPatches = 32;

function cut(memory: ArrayLike<number>, unit: number): Uint8Array[] {
  const frames: Uint8Array[] = [];
  for (let at = 0; at < memory.length; at += kDatDataBytes) {
    frames.push(datFrame(Array.prototype.slice.call(memory, at, at + kDatDataBytes) as number[], unit));
  }
  return frames;
}

/** Upper tone, patch (tones 0 and 1), lower tone, the patch again: one frame. */
export function encodePatchAsMid(performance: ParamValues, upperTone: ParamValues, lowerTone: ParamValues): Uint8Array {
  const patch = encodePatch((i) => performance[i], 0, 1);
  const upper = encodeTone((u) => upperTone[u]);
  // The lower part's values sit at the lower indices; the tone bytes are addressed by upper ones.
  const lower = encodeTone((u) => lowerTone[u + kLowerToneOffset]);
  return writeSmf([datFrame([...upper, ...patch, ...lower, ...patch])]);
}

/** 32 patches (a missing one is Init) into tones 2n, 2n + 1 and patch n; patches 33 … 64 are Init on tone 0. */
export function encodeBankAsMid(documents: ReadonlyArray<unknown | null>, initDocument: unknown): Uint8Array {
  const init = documentValues(initDocument);
  const chosen = Array.from({ length: kBankPatches }, (_, n) => (documents[n] ? documentValues(documents[n]) : init));
  const memory: number[] = [];
  for (let k = 0; k < kMemorySets; k++) {
    const owner = chosen[k >> 1];
    const tone = k % 2 === 0 ? owner.toneA : owner.toneB;
    memory.push(...encodeTone((u) => tone[u]));
    const patch = k < kBankPatches ? encodePatch((i) => chosen[k].performance[i], 2 * k, 2 * k + 1) : encodePatch((i) => init.performance[i], 0, 0);
    memory.push(...patch);
  }
  return writeSmf(cut(memory, 0));
}
