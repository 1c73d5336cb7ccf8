// MIDI-port store: the MKS-80 link's port lists, the chosen input, output and unit. A local
// choice shows at once and is sent; the next MidiPortList confirms or corrects it. A list that
// reports a port that is not open shows its dialog, with the cause (held elsewhere, unplugged, or
// its server stopped), after the store has taken the list; the notice of a port that went goes
// once a later list has it open again. When a list first says that another Morva-7 link listens
// to the unit ("sharedLink"), a notice tells what that means for backups and restores.
import { create } from 'zustand';
import { outbox } from '../stores/outbox';
import { useDialogStore, type DialogOptions } from '../stores/dialogStore';
import { t } from '../texts/i18n';

export interface PortState {
  inputs: string[];
  outputs: string[];
  selectedIn: string;
  selectedOut: string;
  /** The MKS-80's unit number, 0 … 15 (shown as MIDI channel unit + 1). */
  unit: number;
  /** Another Morva-7 link listens to the unit on the chosen input. */
  sharedLink: boolean;
  selectPort: (direction: 'in' | 'out', name: string) => void;
  selectUnit: (unit: number) => void;
  refresh: () => void;
}

export const kUnitCount = 16;

export const usePortStore = create<PortState>()((set) => ({
  inputs: [],
  outputs: [],
  selectedIn: '',
  selectedOut: '',
  unit: 0,
  sharedLink: false,
  selectPort: (direction, name) => {
    set(direction === 'in' ? { selectedIn: name } : { selectedOut: name });
    outbox().selectMidiPort(direction, name);
  },
  selectUnit: (unit) => {
    if (!Number.isInteger(unit) || unit < 0 || unit >= kUnitCount) return;
    set({ unit });
    outbox().selectMidiUnit(unit);
  },
  refresh: () => outbox().refreshMidiPorts(),
}));

const isObject = (v: unknown): v is Record<string, unknown> => typeof v === 'object' && v !== null && !Array.isArray(v);
const names = (v: unknown) => (Array.isArray(v) ? v.filter((x): x is string => typeof x === 'string') : []);
const text = (v: unknown) => (typeof v === 'string' ? v : '');
const validUnit = (v: unknown) => (typeof v === 'number' && Number.isInteger(v) && v >= 0 && v < kUnitCount ? v : 0);

// The notice of a port that went (its interface unplugged, or its server stopped): taken away
// when a later list has that side open again, unless the user closed it first.
let goneNotice: { direction: 'in' | 'out'; options: DialogOptions } | null = null;

function failureText(reason: unknown, name: string): string {
  if (reason === 'server') return t('midiPortServerStopped', { name });
  if (reason === 'unplugged') return t('midiPortUnplugged', { name });
  return t('midiPortOpenFailed');
}

/** Applies a MidiPortList; a port named in "openFailed" then opens its dialog, with its cause. */
export function applyPortList(value: unknown): void {
  if (!isObject(value)) throw new TypeError('MidiPortList is not an object');
  const wasShared = usePortStore.getState().sharedLink;
  const shared = value.sharedLink === true && text(value.selectedIn) !== '';
  usePortStore.setState({
    sharedLink: shared,
    inputs: names(value.inputs),
    outputs: names(value.outputs),
    selectedIn: text(value.selectedIn),
    selectedOut: text(value.selectedOut),
    unit: validUnit(value.unit),
  });
  const failed = value.openFailed;
  if (isObject(failed) && typeof failed.name === 'string' && failed.name !== '') {
    const options: DialogOptions = {
      title: t('midiPortBusyTitle'),
      content: failureText(failed.reason, failed.name),
      primary: { text: t('dialogOk') },
    };
    const went = failed.reason === 'server' || failed.reason === 'unplugged';
    goneNotice = went ? { direction: failed.direction === 'out' ? 'out' : 'in', options } : null;
    void useDialogStore.getState().showDialog(options);
    return;
  }
  if (shared && !wasShared) {
    void useDialogStore.getState().showDialog({
      title: t('midiPortBusyTitle'),
      content: t('midiPortSharedLink', { name: text(value.selectedIn) }),
      primary: { text: t('dialogOk') },
    });
  }
  const open = goneNotice && (goneNotice.direction === 'in' ? text(value.selectedIn) : text(value.selectedOut));
  if (goneNotice && open) {
    const dialog = useDialogStore.getState();
    if (dialog.isOpen && dialog.options === goneNotice.options) dialog.handleClose(undefined);
    goneNotice = null;
  }
}

/** Back to the start (tests). */
export function resetPorts(): void {
  goneNotice = null;
  usePortStore.setState({ inputs: [], outputs: [], selectedIn: '', selectedOut: '', unit: 0, sharedLink: false });
}
