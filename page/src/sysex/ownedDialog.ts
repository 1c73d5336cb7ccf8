// A dialog that a workflow opened and may close again: closing it never touches a dialog that
// was opened meanwhile. Resolves with the pressed button's text, 'dismissed' for Escape or a
// click outside, 'replaced' when another dialog took its place, 'closed' when the workflow closed it.
import { useDialogStore, type DialogOptions } from '../stores/dialogStore';

export type DialogOutcome = { kind: 'button'; text: string } | { kind: 'dismissed' | 'replaced' | 'closed' };

export interface OwnedDialog {
  readonly outcome: Promise<DialogOutcome>;
  close: () => void;
  /** Changes what it shows (its title, say) while it is still the one open; else nothing. */
  update: (changes: Partial<DialogOptions>) => void;
}

export function openOwnedDialog(options: DialogOptions): OwnedDialog {
  const store = useDialogStore.getState();
  let closedByWorkflow = false;
  const outcome = store.showDialog(options).then((result): DialogOutcome => {
    if (closedByWorkflow) return { kind: 'closed' };
    if (result !== undefined) return { kind: 'button', text: result };
    // A newer request has already put its own options in place when this one resolves.
    return { kind: useDialogStore.getState().options === null ? 'dismissed' : 'replaced' };
  });
  let current = options;
  return {
    outcome,
    close: () => {
      if (useDialogStore.getState().options !== current) return;
      closedByWorkflow = true;
      useDialogStore.getState().handleClose(undefined);
    },
    update: (changes) => {
      if (useDialogStore.getState().options !== current) return;
      current = { ...current, ...changes };
      useDialogStore.setState({ options: current });
    },
  };
}
