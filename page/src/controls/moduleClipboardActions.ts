// Copy and paste of module settings through the clipboard: the host's with a bridge, else the
// browser's. Failures open the clipboard dialogs; a document that does not fit only says so.
import { indexInPart, type Part } from '../params/paramIds';
import { outbox } from '../stores/outbox';
import { useParamStore } from '../stores/paramStore';
import { useDialogStore } from '../stores/dialogStore';
import { t } from '../texts/i18n';
import { moduleClipboardText, parseModuleClipboard, planModulePaste, type ModuleDescriptor } from './logic/moduleClipboard';

async function writeText(text: string): Promise<void> {
  const box = outbox();
  if (box.hasHostBridge) {
    box.writeClipboard(text);
    return;
  }
  await navigator.clipboard.writeText(text);
}

async function readText(): Promise<string> {
  const box = outbox();
  if (box.hasHostBridge) return box.readClipboardViaHost();
  return navigator.clipboard.readText();
}

function failed(title: 'clipboardCopyFailedTitle' | 'clipboardPasteFailedTitle', body: 'clipboardCopyFailedBody' | 'clipboardReadFailedBody') {
  void useDialogStore.getState().showDialog({ title: t(title), content: t(body), primary: { text: t('dialogOk') } });
}

export async function copyModule(descriptor: ModuleDescriptor, part: Part): Promise<boolean> {
  const values = useParamStore.getState().values;
  const text = moduleClipboardText(descriptor, (u) => values[indexInPart(u, part)]);
  try {
    await writeText(text);
    return true;
  } catch {
    failed('clipboardCopyFailedTitle', 'clipboardCopyFailedBody');
    return false;
  }
}

export type PasteOutcome = 'pasted' | 'refused' | 'failed';

/** Applies a module document to the module in the part in focus, each parameter as a gesture. */
export function applyModuleText(descriptor: ModuleDescriptor, part: Part, text: string): PasteOutcome {
  const doc = parseModuleClipboard(text);
  const store = useParamStore.getState();
  const plan = doc && planModulePaste(descriptor, doc, (i) => store.metas[i]);
  if (!plan) return 'refused';
  descriptor.params.forEach((u, i) => {
    const index = indexInPart(u, part);
    store.beginGesture(index);
    store.setFromUI(index, plan[i]);
    store.endGesture(index);
  });
  return 'pasted';
}

export async function pasteModule(descriptor: ModuleDescriptor, part: Part): Promise<PasteOutcome> {
  let text: string;
  try {
    text = await readText();
  } catch {
    failed('clipboardPasteFailedTitle', 'clipboardReadFailedBody');
    return 'failed';
  }
  return applyModuleText(descriptor, part, text);
}
