// The preset view's persisted record: written compactly in a fixed key order and handed back by
// the native side at start. A restore checks every field: one of the wrong type keeps its initial
// value (and is logged) while the valid ones are taken.

export interface FileRef {
  name: string;
  path: string | null;
}

export type EditTarget = 'upperTone' | 'lowerTone';
export type Snapshot = Record<string, number>;

export interface BankState {
  patch: FileRef;
  upperTone: FileRef;
  lowerTone: FileRef;
  editTarget: EditTarget;
  linkEnabled: boolean;
  expandedTones: boolean;
  loadedPerfParams: Snapshot;
  loadedPatchUpperToneParams: Snapshot;
  loadedPatchLowerToneParams: Snapshot;
  loadedUpperToneParams: Snapshot;
  loadedLowerToneParams: Snapshot;
  patchUpperTonePath: string | null;
  patchLowerTonePath: string | null;
}

export const bankStateKeys: ReadonlyArray<keyof BankState> = [
  'patch', 'upperTone', 'lowerTone', 'editTarget', 'linkEnabled', 'expandedTones', 'loadedPerfParams',
  'loadedPatchUpperToneParams', 'loadedPatchLowerToneParams', 'loadedUpperToneParams',
  'loadedLowerToneParams', 'patchUpperTonePath', 'patchLowerTonePath',
];

export function initialBankState(): BankState {
  return {
    patch: { name: 'Init', path: null },
    upperTone: { name: 'Init', path: null },
    lowerTone: { name: 'Init', path: null },
    editTarget: 'upperTone',
    linkEnabled: true,
    expandedTones: false,
    loadedPerfParams: {},
    loadedPatchUpperToneParams: {},
    loadedPatchLowerToneParams: {},
    loadedUpperToneParams: {},
    loadedLowerToneParams: {},
    patchUpperTonePath: null,
    patchLowerTonePath: null,
  };
}

function snapshotJson(s: Snapshot): Snapshot {
  // Integer-like keys come out in ascending order, whatever order they were set in.
  const out: Snapshot = {};
  for (const k of Object.keys(s).sort((a, b) => Number(a) - Number(b))) out[k] = s[k];
  return out;
}

/** The compact JSON text of the record, keys in their fixed order. */
export function bankStateJson(s: BankState): string {
  const fileRef = (f: FileRef) => ({ name: f.name, path: f.path });
  return JSON.stringify({
    patch: fileRef(s.patch),
    upperTone: fileRef(s.upperTone),
    lowerTone: fileRef(s.lowerTone),
    editTarget: s.editTarget,
    linkEnabled: s.linkEnabled,
    expandedTones: s.expandedTones,
    loadedPerfParams: snapshotJson(s.loadedPerfParams),
    loadedPatchUpperToneParams: snapshotJson(s.loadedPatchUpperToneParams),
    loadedPatchLowerToneParams: snapshotJson(s.loadedPatchLowerToneParams),
    loadedUpperToneParams: snapshotJson(s.loadedUpperToneParams),
    loadedLowerToneParams: snapshotJson(s.loadedLowerToneParams),
    patchUpperTonePath: s.patchUpperTonePath,
    patchLowerTonePath: s.patchLowerTonePath,
  });
}

const isPlainObject = (v: unknown): v is Record<string, unknown> =>
  typeof v === 'object' && v !== null && !Array.isArray(v);

function asFileRef(v: unknown): FileRef | undefined {
  if (!isPlainObject(v) || typeof v.name !== 'string') return undefined;
  if (v.path === undefined || v.path === null) return { name: v.name, path: null };
  return typeof v.path === 'string' ? { name: v.name, path: v.path } : undefined;
}

const snapshotKey = /^(0|[1-9][0-9]{0,2})$/;

function asSnapshot(v: unknown): Snapshot | undefined {
  if (!isPlainObject(v)) return undefined;
  const out: Snapshot = {};
  for (const [k, x] of Object.entries(v)) {
    if (!snapshotKey.test(k) || typeof x !== 'number' || !Number.isFinite(x)) return undefined;
    out[k] = x;
  }
  return out;
}

const asBool = (v: unknown) => (typeof v === 'boolean' ? v : undefined);
const asPath = (v: unknown) => (v === null ? null : typeof v === 'string' ? v : undefined);
const asEditTarget = (v: unknown): EditTarget | undefined =>
  v === 'upperTone' || v === 'lowerTone' ? v : undefined;

export interface RestoredBankState {
  state: BankState;
  /** Fields present but of the wrong type, kept at their initial value. */
  rejected: string[];
}

/**
 * Reads a restored record. Throws when the value is not a JSON object at all (nothing is taken);
 * otherwise every valid field is taken and every invalid one keeps its initial value.
 */
export function readBankState(value: unknown): RestoredBankState {
  if (!isPlainObject(value)) throw new TypeError('BankState is not a JSON object');
  const state = initialBankState();
  const rejected: string[] = [];
  const take = <K extends keyof BankState>(key: K, read: (v: unknown) => BankState[K] | undefined) => {
    if (!(key in value)) return;
    const v = read(value[key]);
    if (v === undefined) rejected.push(key);
    else state[key] = v;
  };
  take('patch', asFileRef);
  take('upperTone', asFileRef);
  take('lowerTone', asFileRef);
  take('editTarget', asEditTarget);
  take('linkEnabled', asBool);
  take('expandedTones', asBool);
  take('loadedPerfParams', asSnapshot);
  take('loadedUpperToneParams', asSnapshot);
  take('loadedLowerToneParams', asSnapshot);
  take('patchUpperTonePath', asPath);
  take('patchLowerTonePath', asPath);
  // The patch's own tone snapshots were added later: older records fall back to the tone snapshots.
  for (const [key, fallback] of [
    ['loadedPatchUpperToneParams', 'loadedUpperToneParams'],
    ['loadedPatchLowerToneParams', 'loadedLowerToneParams'],
  ] as const) {
    const raw = value[key];
    if (raw === undefined || raw === null) state[key] = { ...state[fallback] };
    else take(key, asSnapshot);
  }
  return { state, rejected };
}
