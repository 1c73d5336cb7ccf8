// The update check: asks the maker's web service once for its latest version. Anything but a
// well-formed newer version (no answer, an HTTP error, a body that is not JSON, no version) means
// "no update".
import { create } from 'zustand';
import { kHasService, kVersionUrl } from '../serviceAddress';

export const kPageVersion = '1.0.15';

/** The first three numbers of a version text; a text without them counts as 0.0.0. */
export function versionTriple(text: unknown): [number, number, number] {
  const m = typeof text === 'string' ? /^\s*v?(\d+)\.(\d+)\.(\d+)/.exec(text) : null;
  return m ? [Number(m[1]), Number(m[2]), Number(m[3])] : [0, 0, 0];
}

export function isNewerVersion(candidate: unknown, current = kPageVersion): boolean {
  const a = versionTriple(candidate);
  const b = versionTriple(current);
  for (let i = 0; i < 3; i++) if (a[i] !== b[i]) return a[i] > b[i];
  return false;
}

/** The newer version an answer announces, or null. */
export function newerVersionIn(body: string): string | null {
  let doc: unknown;
  try {
    doc = JSON.parse(body);
  } catch {
    return null;
  }
  if (!doc || typeof doc !== 'object') return null;
  const version = (doc as Record<string, unknown>).version;
  return typeof version === 'string' && isNewerVersion(version) ? version : null;
}

interface UpdateState {
  available: string | null;
  dismissed: boolean;
  checked: boolean;
  /** The check has ended, whatever its outcome. */
  answered: boolean;
  dismiss: () => void;
  /** Asks once; with no web service built in, asks nothing and answers "no update". */
  check: (fetchFn?: typeof fetch, hasService?: boolean) => Promise<void>;
}

export const useUpdateStore = create<UpdateState>()((set, get) => ({
  available: null,
  dismissed: false,
  checked: false,
  answered: false,
  dismiss: () => set({ dismissed: true }),
  check: async (fetchFn = fetch, hasService = kHasService) => {
    if (get().checked) return;
    set({ checked: true });
    if (!hasService) {
      set({ answered: true });
      return;
    }
    try {
      const res = await fetchFn(kVersionUrl, { cache: 'no-store' });
      if (!res.ok) return;
      set({ available: newerVersionIn(await res.text()) });
    } catch {
      // No answer: no badge.
    } finally {
      set({ answered: true });
    }
  },
}));
