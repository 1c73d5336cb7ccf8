// The menu entries of the SYSEX section: each starts a workflow by sending a preset action or
// opening its first dialog. What happens next is driven by the results (workflowResults).
import { bytesToBase64 } from '../bridge/codec';
import { createElement } from 'react';
import { outbox } from '../stores/outbox';
import { useParamStore } from '../stores/paramStore';
import { usePresetViewStore } from '../stores/presetViewStore';
import { t } from '../texts/i18n';
import { useBankBuilder } from './bankBuilderStore';
import { encodePatchAsMid } from './dumpEncode';
import { MidFileWaitingContent, useMidFileSending } from './MidFileWaitingContent';
import { openOwnedDialog } from './ownedDialog';
import { WaitingContent } from './WaitingContent';
import { showMessage, waiting } from './workflowDialogs';

const send = (action: Record<string, unknown>) => outbox().requestPresetAction(action);

export function importFromFile(): void {
  send({ operation: 'importMksDump' });
}

export function importFromMks(): void {
  send({ operation: 'requestMksBulkDump' });
  // Cancel only closes the dialog: the unit's answer or its time-out still comes as a result.
  waiting.bulkDump = openOwnedDialog({
    title: t('mksBulkDumpWaitingTitle'),
    content: createElement(WaitingContent, { text: t('mksBulkDumpWaitingContent') }),
    primary: { text: t('dialogCancel') },
  });
}

export function exportCurrentPatch(): void {
  const values = useParamStore.getState().values;
  let data: string;
  try {
    data = bytesToBase64(encodePatchAsMid(values, values, values));
  } catch (err) {
    showMessage('sysexExportErrorTitle', t('sysexExportEncodeFailed', { err: err instanceof Error ? err.message : String(err) }));
    return;
  }
  const name = usePresetViewStore.getState().patch.name;
  send({ operation: 'exportCurrentAsMid', defaultName: name || 'patch', data });
}

export function openBankBuilder(): void {
  useBankBuilder.getState().openBuilder();
}

export function dumpCurrentPatch(): void {
  send({ operation: 'dumpCurrentToMidi' });
}

export async function sendMidFile(): Promise<void> {
  const prepare = openOwnedDialog({
    title: t('dumpMidFilePrepareTitle'),
    content: t('dumpMidFilePrepareContent'),
    primary: { text: t('dialogContinue') },
    secondary: { text: t('dialogCancel') },
  });
  const outcome = await prepare.outcome;
  if (outcome.kind === 'button' && outcome.text === t('dialogContinue')) send({ operation: 'loadMksMidForDump' });
}

/**
 * After the frames went out: the waiting dialog whose Cancel stops the transfer. Only the
 * transfer's own end closes it quietly: a dialog that takes its place (a busy port, say) also
 * cancels the transfer, since the user would have no Cancel left for it.
 */
export function showMidFileWaiting(): void {
  useMidFileSending.setState({ dats: null });
  const dialog = openOwnedDialog({
    title: t('dumpMidFileWaitingTitle'),
    content: createElement(MidFileWaitingContent),
    primary: { text: t('dialogCancel') },
  });
  waiting.midFile = dialog;
  void dialog.outcome.then((o) => {
    if (waiting.midFile === dialog) waiting.midFile = null;
    if (o.kind !== 'closed') send({ operation: 'dumpMidFileCancel' });
  });
}
