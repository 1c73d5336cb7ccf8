// The SysEx workflows' side of the preset-action results: the result dispatcher hands every
// result to `handleWorkflowResult` first; it returns true for the operations these workflows own.
import { base64ToBytes, bytesToBase64 } from '../bridge/codec';
import { outbox } from '../stores/outbox';
import { t } from '../texts/i18n';
import { receiveDocuments } from './bankBuilderStore';
import { diagnose } from './diagnosis';
import { importDump } from './importDump';
import { openOwnedDialog } from './ownedDialog';
import { programName } from './memorySets';
import { kMaxRestoreDats, restoreFrames } from './restoreFrames';
import { closeWaiting, showErrorResult, showMessage, showText, waiting } from './workflowDialogs';
import { useMidFileSending } from './MidFileWaitingContent';
import { showMidFileWaiting } from './workflows';

type Result = Record<string, unknown>;

const send = (action: Record<string, unknown>) => outbox().requestPresetAction(action);
const text = (v: unknown, fallback: string) => (typeof v === 'string' ? v : fallback);
const errText = (err: unknown) => (err instanceof Error ? err.message : String(err));
const showDiagnosis = (stats: Parameters<typeof diagnose>[0]) => {
  const d = diagnose(stats);
  showMessage('sysexImportErrorTitle', t(d.key, d.vars));
};

function onImportMksDump(r: Result): void {
  if (r.status === 'error') return void showErrorResult('sysexImportErrorTitle', r, 'sysexImportFailedFallback');
  if (typeof r.data !== 'string' || r.data === '' || typeof r.patchFolderPath !== 'string' || r.patchFolderPath === '') {
    return void showText('sysexImportErrorTitle', 'sysexImportPayloadEmpty');
  }
  let imported;
  try {
    imported = importDump(base64ToBytes(r.data));
  } catch (err) {
    return void showText('sysexImportErrorTitle', 'sysexImportDecodeFailed', { err: errText(err) });
  }
  if (imported.patches.length === 0) return showDiagnosis(imported.stats);
  send({
    operation: 'bulkImportComplete',
    patchFolderPath: r.patchFolderPath,
    sourceName: text(r.sourceName, 'MKS80'),
    patches: imported.patches.map((p) => ({ name: p.name, document: p.document })),
  });
}

function onBulkImportComplete(r: Result): void {
  if (r.status !== 'ok') return void showErrorResult('sysexImportErrorTitle', r, 'sysexImportWriteFailed');
  send({ operation: 'refreshLibrary' });
  const p = typeof r.patchesWritten === 'number' ? r.patchesWritten : 0;
  showText('sysexImportCompleteTitle', 'sysexImportCompleteContent', { p, patchDir: text(r.patchDir, '') });
}

function onExport(r: Result): void {
  if (r.status === 'error') return void showErrorResult('sysexExportErrorTitle', r, 'sysexExportFailedFallback');
  showText('sysexExportCompleteTitle', 'sysexExportCompleteContent', { path: text(r.filePath, '') });
}

function onRequestBulkDump(r: Result): void {
  if (r.status !== 'error') return;
  closeWaiting('bulkDump');
  const message = typeof r.message === 'string' ? r.message : '';
  if (/timed out/i.test(message)) showText('mksBulkDumpErrorTitle', 'mksBulkDumpTimeoutMessage');
  else showErrorResult('mksBulkDumpErrorTitle', r, 'mksBulkDumpFailedFallback');
}

async function onBulkDumpAvailable(r: Result): Promise<void> {
  closeWaiting('bulkDump');
  const patchTone = t('mksBulkDumpChoicePatchTone');
  const mid = t('mksBulkDumpChoiceMid');
  const ask = openOwnedDialog({
    title: t('mksBulkDumpReceivedTitle'),
    content: t('mksBulkDumpReceivedContent', { n: typeof r.datMessages === 'number' ? r.datMessages : 0 }),
    primary: { text: patchTone },
    secondary: { text: mid },
    tertiary: { text: t('dialogCancel') },
  });
  const o = await ask.outcome;
  const choice = o.kind === 'button' && o.text === patchTone ? 'patchTone' : o.kind === 'button' && o.text === mid ? 'mid' : 'cancel';
  send({ operation: 'mksBulkDumpFormatChoice', choice });
}

function onFormatChoice(r: Result): void {
  if (r.status === 'error') return void showErrorResult('mksBulkDumpErrorTitle', r, 'mksBulkDumpFailedFallback');
  showText('mksBulkDumpMidSaveCompleteTitle', 'mksBulkDumpMidSaveCompleteContent', {
    n: typeof r.datMessages === 'number' ? r.datMessages : 0,
    path: text(r.filePath, ''),
  });
}

function onLoadMidForDump(r: Result): void {
  if (r.status === 'error') return void showErrorResult('dumpMidFileErrorTitle', r, 'dumpMidFileFailedFallback');
  if (typeof r.data !== 'string' || r.data === '') return void showText('dumpMidFileErrorTitle', 'sysexImportPayloadEmpty');
  // The file's own frames go out unchanged; a damaged file is refused whole, before anything is sent.
  let restore;
  try {
    restore = restoreFrames(base64ToBytes(r.data));
  } catch (err) {
    return void showText('dumpMidFileErrorTitle', 'dumpMidFileDamaged', { err: errText(err) });
  }
  for (const line of restore.leftOut) console.info(`[dumpMidFile] left out ${line}`);
  if (restore.frames.length === 0) {
    const d = diagnose(restore.stats);
    return void showMessage('dumpMidFileErrorTitle', t(d.key, d.vars));
  }
  if (restore.frames.length < kMaxRestoreDats) return void confirmPartialRestore(restore.frames, r);
  startMidFileDump(restore.frames, r);
}

/** The link sends a file of fewer DATs than the whole memory only with this confirmation. */
function startMidFileDump(frames: Uint8Array[], r: Result, confirmedPartialDats?: number): void {
  const joined = Uint8Array.from(frames.flatMap((f) => Array.from(f)));
  send({
    operation: 'dumpMidFileStart',
    data: bytesToBase64(joined),
    datCount: frames.length,
    sourceName: text(r.sourceName, 'MKS-80 dump'),
    ...(confirmedPartialDats ? { confirmedPartialDats } : {}),
  });
  showMidFileWaiting();
}

// Block k (from 1) holds sets 4k-4 … 4k-1: the unit's patches and tones "11" … "88".
const blockRange = (a: number, b: number) => (a === b ? t('dumpMidFileBlock', { a }) : t('dumpMidFileBlocks', { a, b }));
const setRange = (a: number, b: number) => `${programName(4 * (a - 1))}–${programName(4 * b - 1)}`;

/** A file of fewer than 16 DATs writes blocks 1 … n and leaves the rest: sent only when the user says so. */
async function confirmPartialRestore(frames: Uint8Array[], r: Result): Promise<void> {
  const n = frames.length;
  const written = blockRange(1, n);
  const write = t('dumpMidFilePartialSend', { written });
  const ask = openOwnedDialog({
    title: t('dumpMidFilePartialTitle'),
    content: t('dumpMidFilePartialContent', {
      n,
      written,
      writtenSets: setRange(1, n),
      kept: blockRange(n + 1, kMaxRestoreDats),
      keptSets: setRange(n + 1, kMaxRestoreDats),
    }),
    primary: { text: write },
    secondary: { text: t('dialogCancel') },
  });
  const o = await ask.outcome;
  if (o.kind === 'button' && o.text === write) startMidFileDump(frames, r, n);
}

function onDumpMidFileStart(r: Result): void {
  closeWaiting('midFile');
  if (r.status === 'error') showErrorResult('dumpMidFileErrorTitle', r, 'dumpMidFileFailedFallback');
  else if (r.status === 'ok') showText('dumpMidFileCompleteTitle', 'dumpMidFileCompleteContent', { n: typeof r.datMessages === 'number' ? r.datMessages : 0 });
}

/** The unit asked for the file: the waiting dialog now says the transfer runs. */
function onDumpMidFileSending(r: Result): void {
  useMidFileSending.setState({ dats: typeof r.datMessages === 'number' ? r.datMessages : 0 });
  // No longer waiting for the unit: the title says what happens now.
  waiting.midFile?.update({ title: t('dumpMidFileSendingTitle') });
}

function onDumpCurrent(r: Result): void {
  if (r.status === 'error') showErrorResult('sysexDumpErrorTitle', r, 'sysexDumpErrorContent');
}

const handlers: Record<string, (r: Result) => void> = {
  importMksDump: onImportMksDump,
  bulkImportComplete: onBulkImportComplete,
  exportCurrentAsMid: onExport,
  dumpCurrentToMidi: onDumpCurrent,
  requestMksBulkDump: onRequestBulkDump,
  mksBulkDumpFormatChoice: onFormatChoice,
  mksBulkDumpAvailable: (r) => void onBulkDumpAvailable(r),
  loadMksMidForDump: onLoadMidForDump,
  dumpMidFileStart: onDumpMidFileStart,
  dumpMidFileSending: onDumpMidFileSending,
  readPatchDocuments: receiveDocuments,
};

/** Handles a preset-action result of the SysEx workflows; false for anyone else's. */
export function handleWorkflowResult(result: Record<string, unknown>): boolean {
  const op = result?.operation;
  if (typeof op !== 'string' || !Object.prototype.hasOwnProperty.call(handlers, op)) return false;
  // A cancelled step ends its workflow quietly, except that a transfer's dialog still closes.
  if (result.status === 'cancelled') {
    if (op === 'dumpMidFileStart') closeWaiting('midFile');
    return true;
  }
  handlers[op](result);
  return true;
}

