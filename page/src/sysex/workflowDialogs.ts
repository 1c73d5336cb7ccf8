// The dialogs of the SysEx workflows: messages with an OK button, errors with a fallback text, and
// the waiting dialogs that the results close again (only their own).
import type { ReactNode } from 'react';
import { t, type TextVars } from '../texts/i18n';
import type { UiTextKey } from '../texts/uiTexts';
import { openOwnedDialog, type OwnedDialog } from './ownedDialog';

export function showMessage(title: UiTextKey, content: string | ReactNode): OwnedDialog {
  return openOwnedDialog({ title: t(title), content, primary: { text: t('dialogOk') } });
}

export function showText(title: UiTextKey, content: UiTextKey, vars?: TextVars): OwnedDialog {
  return showMessage(title, t(content, vars));
}

/** An error result: its message, or the fallback text when it has none. */
export function showErrorResult(title: UiTextKey, result: Record<string, unknown>, fallback: UiTextKey): OwnedDialog {
  const message = typeof result.message === 'string' && result.message !== '' ? result.message : t(fallback);
  return showMessage(title, message);
}

/** The waiting dialogs still open, one per workflow that has one. */
export const waiting: { bulkDump: OwnedDialog | null; midFile: OwnedDialog | null } = { bulkDump: null, midFile: null };

export function closeWaiting(which: keyof typeof waiting): void {
  waiting[which]?.close();
  waiting[which] = null;
}
