// Patch documents the page builds from dumps, and the values the bank encoder reads back out of
// library documents. Only finite numbers are written; anything else in a document reads as missing.
import { patchDefaults, performanceKeys, toneKeys } from './documentKeys';
import type { ParamValues } from './fieldCodes';

export interface ToneDocument {
  modelRevision: string;
  params: Record<string, number>;
}
export interface PatchDocument {
  format: string;
  formatVersion: number;
  kind: string;
  createdWith: { name: string; version: string };
  patch: { params: Record<string, number>; toneA: ToneDocument; toneB: ToneDocument };
}

const isNumber = (v: unknown): v is number => typeof v === 'number' && Number.isFinite(v);

function toneDocument(values: ParamValues): ToneDocument {
  const params: Record<string, number> = {};
  for (const [key, index] of toneKeys) if (isNumber(values[index])) params[key] = values[index];
  return { modelRevision: 'rev4', params };
}

export function buildPatchDocument(performance: ParamValues, toneA: ParamValues, toneB: ParamValues): PatchDocument {
  const params = patchDefaults();
  for (const [key, index] of performanceKeys) if (isNumber(performance[index])) params[key] = performance[index];
  return {
    format: 'com.morva7.patch',
    formatVersion: 1,
    kind: 'patch',
    createdWith: { name: 'Morva-7', version: '1.0.15' },
    patch: { params, toneA: toneDocument(toneA), toneB: toneDocument(toneB) },
  };
}

const objectOf = (v: unknown): Record<string, unknown> =>
  v !== null && typeof v === 'object' && !Array.isArray(v) ? (v as Record<string, unknown>) : {};

/** A document's values by index: the performance, and each tone by upper-part index. */
export function documentValues(doc: unknown): { performance: ParamValues; toneA: ParamValues; toneB: ParamValues } {
  const patch = objectOf(objectOf(doc).patch);
  const read = (params: unknown, keys: ReadonlyArray<readonly [string, number]>) => {
    const source = objectOf(params);
    const out: Record<number, number> = {};
    for (const [key, index] of keys) if (isNumber(source[key])) out[index] = source[key] as number;
    return out;
  };
  return {
    performance: read(patch.params, performanceKeys),
    toneA: read(objectOf(patch.toneA).params, toneKeys),
    toneB: read(objectOf(patch.toneB).params, toneKeys),
  };
}
