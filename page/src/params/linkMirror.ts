// Which edits are copied to the other part. An edit made on the page may be mirrored to the
// matching parameter of the other part: always for patch-level settings in Whole mode, and for
// tone settings while both parts hold the same tone and the link is on. These functions only say
// what to write; the parameter store writes it with its raw edit (which never comes back here).

import {
  P, ToneParamSet, indexInPart, isLowerPatch, isPatchBlock, isSync, isTone, kLowerPatchOffset,
  kPatchBlockFirst, kPatchBlockLast, partnerIndex, type Part,
} from './paramIds';

export type Snapshot = Readonly<Record<string, number>>;

export interface LinkContext {
  /** Current normalised value of a parameter, undefined when not known yet. */
  value(index: number): number | undefined;
  linkEnabled: boolean;
  upperTonePath: string | null;
  lowerTonePath: string | null;
  loadedUpperToneParams: Snapshot;
  loadedLowerToneParams: Snapshot;
}

export type Write = readonly [index: number, value: number];

export function isWholeMode(keyModeValue: number | undefined): boolean {
  return Math.round(3 * (keyModeValue ?? 0)) === 0;
}

function stripLastHash(path: string): string {
  const k = path.lastIndexOf('#');
  return k < 0 ? path : path.slice(0, k);
}

export function snapshotsEqual(a: Snapshot, b: Snapshot, tolerance = 1e-9): boolean {
  const ka = Object.keys(a);
  if (ka.length !== Object.keys(b).length) return false;
  for (const k of ka) {
    if (!Object.prototype.hasOwnProperty.call(b, k)) return false;
    if (!(Math.abs(a[k] - b[k]) <= tolerance)) return false;
  }
  return true;
}

/** Both parts hold the same tone: equal paths, or the same embedded tone with equal snapshots. */
export function isSameTone(
  upperPath: string | null,
  lowerPath: string | null,
  upperSnapshot: Snapshot,
  lowerSnapshot: Snapshot,
): boolean {
  if (upperPath === lowerPath) return true;
  if (upperPath === null || lowerPath === null) return false;
  if (!upperPath.startsWith('embedded:') || !lowerPath.startsWith('embedded:')) return false;
  return stripLastHash(upperPath) === stripLastHash(lowerPath) && snapshotsEqual(upperSnapshot, lowerSnapshot);
}

export function isToneLinkActive(ctx: LinkContext): boolean {
  return (
    ctx.linkEnabled &&
    isSameTone(ctx.upperTonePath, ctx.lowerTonePath, ctx.loadedUpperToneParams, ctx.loadedLowerToneParams)
  );
}

const isLfo2Sync = (i: number) => i >= P.LFO2SyncOn && i <= P.LowerLFO2SyncDiv;

/** The writes that follow a page edit of `index` to `value` (already stored). */
export function mirrorWrites(index: number, value: number, ctx: LinkContext): Write[] {
  const whole = isWholeMode(ctx.value(P.KeyMode));
  if (index === P.KeyMode) {
    if (!whole) return [];
    const writes: Write[] = [];
    const pairs: Array<[number, number]> = [];
    for (let i = kPatchBlockFirst; i <= kPatchBlockLast; i++) pairs.push([i, i + kLowerPatchOffset]);
    pairs.push([P.LFO2SyncOn, P.LowerLFO2SyncOn], [P.LFO2SyncDiv, P.LowerLFO2SyncDiv]);
    for (const [from, to] of pairs) {
      const v = ctx.value(from);
      if (v !== undefined && v !== ctx.value(to)) writes.push([to, v]);
    }
    return writes;
  }
  if (!(isTone(index) || isPatchBlock(index) || isLowerPatch(index) || isSync(index))) return [];
  const partner = partnerIndex(index);
  if (partner === null) return [];
  if (whole && (isPatchBlock(index) || isLowerPatch(index) || isLfo2Sync(index))) return [[partner, value]];
  if (isToneLinkActive(ctx)) return [[partner, value]];
  return [];
}

/** The writes of the tone menu's copy command: the source part's tone and patch block onto the other. */
export function toneCopyWrites(from: Part, to: Part, value: (index: number) => number | undefined): Write[] {
  if (from === to) return [];
  const uppers: number[] = [...ToneParamSet];
  for (let i = kPatchBlockFirst; i <= kPatchBlockLast; i++) uppers.push(i);
  uppers.push(P.LFO2SyncOn, P.LFO2SyncDiv);
  const writes: Write[] = [];
  for (const u of uppers) {
    const v = value(indexInPart(u, from));
    const target = indexInPart(u, to);
    if (v !== undefined && v !== value(target)) writes.push([target, v]);
  }
  return writes;
}
