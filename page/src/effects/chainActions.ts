// What the effect chain editor does to the parameters: every write is a gesture (begin, set, end)
// through the parameter store, and the clipboard goes through the host or the browser.
import { kNumSlots, kSlotValues, slotBypassIndex, slotTypeIndex, slotValueIndex, effectTypeToValue, valueToEffectType } from '../params/paramIds';
import { outbox } from '../stores/outbox';
import { useParamStore } from '../stores/paramStore';
import { useDialogStore } from '../stores/dialogStore';
import { t } from '../texts/i18n';
import { chainClipboardText, parseChainClipboard, reorderedSlots, type SlotValues } from './chainClipboard';
import { effectTypeFor } from './effectTypes';

function write(index: number, value: number): void {
  const store = useParamStore.getState();
  store.beginGesture(index);
  store.setFromUI(index, value);
  store.endGesture(index);
}

export function readSlot(slot: number): SlotValues {
  const v = useParamStore.getState().values;
  return {
    type: v[slotTypeIndex(slot)] ?? 0,
    values: Array.from({ length: kSlotValues }, (_, p) => v[slotValueIndex(slot, p)] ?? 0),
    bypass: v[slotBypassIndex(slot)] ?? 0,
  };
}

export const readChain = (): SlotValues[] => Array.from({ length: kNumSlots }, (_, s) => readSlot(s));

function writeSlot(slot: number, s: SlotValues): void {
  write(slotTypeIndex(slot), s.type);
  for (let p = 0; p < kSlotValues; p++) write(slotValueIndex(slot, p), s.values[p] ?? 0);
  write(slotBypassIndex(slot), s.bypass);
}

/** The type, then each of its knobs' defaults; other slot values stay. */
export function chooseEffectType(slot: number, typeId: number): void {
  write(slotTypeIndex(slot), effectTypeToValue(typeId));
  for (const knob of effectTypeFor(typeId).knobs) {
    if (knob.defaultValue !== undefined) write(slotValueIndex(slot, knob.paramOffset), knob.defaultValue);
  }
}

export function toggleBypass(slot: number): void {
  const current = useParamStore.getState().values[slotBypassIndex(slot)] ?? 0;
  write(slotBypassIndex(slot), 1 - (Math.round(current) >= 1 ? 1 : 0));
}

export function toggleChainLock(index: number): void {
  const current = useParamStore.getState().values[index] ?? 0;
  write(index, 1 - (current >= 0.5 ? 1 : 0));
}

/** Moves slot a to position b, rewriting only the positions whose slot changed. */
export function moveSlot(a: number, b: number): void {
  if (a === b) return;
  const before = readChain();
  const after = reorderedSlots(before, a, b);
  after.forEach((s, i) => {
    if (s !== before[i]) writeSlot(i, s);
  });
}

export function slotTypeId(value: number | undefined): number {
  return valueToEffectType(value ?? 0);
}

function failed(title: 'clipboardCopyFailedTitle' | 'clipboardPasteFailedTitle', body: 'clipboardCopyFailedBody' | 'clipboardReadFailedBody') {
  void useDialogStore.getState().showDialog({ title: t(title), content: t(body), primary: { text: t('dialogOk') } });
}

export async function copyChain(): Promise<boolean> {
  const text = chainClipboardText(readChain());
  const box = outbox();
  try {
    if (box.hasHostBridge) box.writeClipboard(text);
    else await navigator.clipboard.writeText(text);
    return true;
  } catch {
    failed('clipboardCopyFailedTitle', 'clipboardCopyFailedBody');
    return false;
  }
}

export type ChainPasteOutcome = 'pasted' | 'refused' | 'failed';

/** Applies a chain text: its first slots (at most five), each value as a gesture. */
export function applyChainText(text: string): ChainPasteOutcome {
  const doc = parseChainClipboard(text);
  if (!doc) return 'refused';
  doc.slots.forEach((s, i) =>
    writeSlot(i, { type: effectTypeToValue(s.type), values: s.params, bypass: s.bypass ? 1 : 0 }),
  );
  return 'pasted';
}

export async function pasteChain(): Promise<ChainPasteOutcome> {
  let text: string;
  try {
    const box = outbox();
    text = box.hasHostBridge ? await box.readClipboardViaHost() : await navigator.clipboard.readText();
  } catch {
    failed('clipboardPasteFailedTitle', 'clipboardReadFailedBody');
    return 'failed';
  }
  return applyChainText(text);
}
