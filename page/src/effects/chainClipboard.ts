// The effect chain as clipboard text, and the strict reading of such a text. A text that is not an
// effect chain is refused as a whole; within a chain, odd values are made harmless (0 … 1, 0).

import { kNumSlots, kSlotValues } from '../params/paramIds';

export const kChainFormat = 'morva7-effect-chain';

export interface ChainSlot {
  type: number;
  bypass: boolean;
  params: number[];
}

export interface ChainDocument {
  format: typeof kChainFormat;
  version: number;
  slots: ChainSlot[];
}

const clamp01 = (v: number) => (v < 0 ? 0 : v > 1 ? 1 : v);
const numberOr0 = (v: unknown) => (typeof v === 'number' && Number.isFinite(v) ? v : 0);
const typeNumber = (v: number) => Math.min(15, Math.max(0, Math.round(v)));

/** One slot as read from the parameter values (type value, eight values, bypass value). */
export interface SlotValues {
  type: number;
  values: number[];
  bypass: number;
}

export function chainClipboardText(slots: readonly SlotValues[]): string {
  const doc: ChainDocument = {
    format: kChainFormat,
    version: 1,
    slots: slots.map((s) => ({
      type: typeNumber(numberOr0(s.type) * 15),
      bypass: Math.round(numberOr0(s.bypass)) >= 1,
      params: Array.from({ length: kSlotValues }, (_, p) => clamp01(numberOr0(s.values[p]))),
    })),
  };
  return JSON.stringify(doc, null, 2);
}

/** The chain in a clipboard text, or null when the text is not one. At most five slots are kept. */
export function parseChainClipboard(text: string): ChainDocument | null {
  let doc: unknown;
  try {
    doc = JSON.parse(text);
  } catch {
    return null;
  }
  if (!doc || typeof doc !== 'object' || Array.isArray(doc)) return null;
  const d = doc as Record<string, unknown>;
  if (d.format !== kChainFormat || !Array.isArray(d.slots) || d.slots.length === 0) return null;
  const slots: ChainSlot[] = [];
  for (const raw of d.slots as unknown[]) {
    if (!raw || typeof raw !== 'object' || Array.isArray(raw)) return null;
    const s = raw as Record<string, unknown>;
    if (typeof s.type !== 'number' || !Number.isFinite(s.type) || !Array.isArray(s.params)) return null;
    const params = s.params as unknown[];
    slots.push({
      type: typeNumber(s.type),
      bypass: s.bypass === true,
      params: Array.from({ length: kSlotValues }, (_, p) => clamp01(numberOr0(params[p]))),
    });
  }
  return {
    format: kChainFormat,
    version: typeof d.version === 'number' && Number.isFinite(d.version) ? d.version : 1,
    slots: slots.slice(0, kNumSlots),
  };
}

/** Slot a taken out and put in at position b. */
export function reorderedSlots<T>(slots: readonly T[], a: number, b: number): T[] {
  const out = slots.slice();
  const [moved] = out.splice(a, 1);
  out.splice(b, 0, moved);
  return out;
}

/** Where the selection goes when slot a is dropped on b. */
export function selectionAfterMove(s: number, a: number, b: number): number {
  if (s === a) return b;
  if (a < s && s <= b) return s - 1;
  if (b <= s && s < a) return s + 1;
  return s;
}
