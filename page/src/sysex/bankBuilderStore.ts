// The Bank Builder: which library patch goes into each of the 32 rows, whether its dialog is
// open, and the pending build (the documents asked for and those received). A new build replaces
// the pending one; cancelling drops it, and answers that come after are ignored.
import { create } from 'zustand';
import { bytesToBase64 } from '../bridge/codec';
import { outbox } from '../stores/outbox';
import { t } from '../texts/i18n';
import { encodeBankAsMid, kBankPatches } from './dumpEncode';
import { showText, showMessage } from './workflowDialogs';

export const kInitPath = 'builtin:init';
export const kDocumentsPerRequest = 12;
export const kBankFileName = 'MKS-80 Bank';

export interface BankChoice {
  name: string;
  path: string;
}

export interface BankBuilderState {
  open: boolean;
  building: boolean;
  choices: ReadonlyArray<BankChoice | null>;
  openBuilder: () => void;
  cancel: () => void;
  choose: (row: number, choice: BankChoice | null) => void;
  create: () => void;
}

interface PendingBuild {
  choices: ReadonlyArray<BankChoice | null>;
  needed: Set<string>;
  documents: Map<string, unknown>;
}
let pending: PendingBuild | null = null;

const noChoices = (): Array<BankChoice | null> => new Array<BankChoice | null>(kBankPatches).fill(null);

export const useBankBuilder = create<BankBuilderState>()((set, get) => ({
  open: false,
  building: false,
  choices: noChoices(),
  openBuilder: () => {
    set({ open: true });
    outbox().requestPresetAction({ operation: 'refreshLibrary' });
  },
  cancel: () => {
    pending = null;
    set({ open: false, building: false });
  },
  choose: (row, choice) => {
    if (row < 0 || row >= kBankPatches) return;
    const choices = get().choices.slice();
    choices[row] = choice;
    set({ choices });
  },
  create: () => {
    const choices = get().choices;
    const paths = [...new Set(choices.flatMap((c) => (c ? [c.path] : [])).concat(kInitPath))];
    pending = { choices, needed: new Set(paths), documents: new Map() };
    set({ building: true });
    for (let at = 0; at < paths.length; at += kDocumentsPerRequest) {
      outbox().requestPresetAction({ operation: 'readPatchDocuments', paths: paths.slice(at, at + kDocumentsPerRequest) });
    }
  },
}));

const isDocument = (v: unknown) => v !== null && typeof v === 'object' && !Array.isArray(v);

/** A "readPatchDocuments" result: records its documents and builds once every path is answered. */
export function receiveDocuments(result: Record<string, unknown>): void {
  const build = pending;
  if (!build) return;
  const entries = Array.isArray(result.documents) ? result.documents : [];
  for (const e of entries) {
    if (!isDocument(e)) continue;
    const { path, document } = e as { path?: unknown; document?: unknown };
    if (typeof path !== 'string' || !build.needed.has(path)) continue;
    build.documents.set(path, isDocument(document) ? document : null);
    build.needed.delete(path);
  }
  if (build.needed.size > 0) return;
  pending = null;
  finish(build);
}

function finish(build: PendingBuild): void {
  const init = build.documents.get(kInitPath);
  if (!init) {
    useBankBuilder.setState({ building: false });
    showText('bankBuilderTitle', 'bankBuilderInitMissing');
    return;
  }
  let data: string;
  try {
    data = bytesToBase64(encodeBankAsMid(build.choices.map((c) => (c ? (build.documents.get(c.path) ?? null) : null)), init));
  } catch (err) {
    useBankBuilder.setState({ building: false });
    showMessage('sysexExportErrorTitle', t('sysexExportEncodeFailed', { err: err instanceof Error ? err.message : String(err) }));
    return;
  }
  outbox().requestPresetAction({ operation: 'exportCurrentAsMid', defaultName: kBankFileName, data });
  useBankBuilder.setState({ open: false, building: false });
}

/** Test hook: forget the pending build and the choices. */
export function resetBankBuilder(): void {
  pending = null;
  useBankBuilder.setState({ open: false, building: false, choices: noChoices() });
}
