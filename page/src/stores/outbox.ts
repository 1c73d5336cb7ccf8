// What the stores send to the native side. The page's bridge is set here once at start; until then
// (and in tests that set their own) messages go nowhere, as they would without a host.

export interface Outbox {
  readonly hasHostBridge: boolean;
  setParamValue: (idx: number, value: number) => void;
  beginParamChange: (idx: number) => void;
  endParamChange: (idx: number) => void;
  sendMidi: (status: number, d1: number, d2: number) => void;
  sendBankState: (json: string) => void;
  sendUIPrefs: (json: string) => void;
  writeClipboard: (text: string) => void;
  readClipboardViaHost: (timeoutMs?: number) => Promise<string>;
  requestEditorResize: (width: number, height: number) => void;
  openUrl: (url: string) => void;
  openManualPdf: (lang: string) => void;
  requestPresetAction: (obj: unknown) => void;
  sendMidiLearnRequest: (obj: unknown) => void;
  selectMidiPort: (direction: 'in' | 'out', name: string) => void;
  selectMidiUnit: (unit: number) => void;
  refreshMidiPorts: () => void;
}

const nowhere: Outbox = {
  hasHostBridge: false,
  setParamValue: () => {},
  beginParamChange: () => {},
  endParamChange: () => {},
  sendMidi: () => {},
  sendBankState: () => {},
  sendUIPrefs: () => {},
  writeClipboard: () => {},
  readClipboardViaHost: () => Promise.reject(new Error('no host bridge')),
  requestEditorResize: () => {},
  openUrl: () => {},
  openManualPdf: () => {},
  requestPresetAction: () => {},
  sendMidiLearnRequest: () => {},
  selectMidiPort: () => {},
  selectMidiUnit: () => {},
  refreshMidiPorts: () => {},
};

let current: Outbox = nowhere;

export function setOutbox(outbox: Outbox | null): void {
  current = outbox ?? nowhere;
}

export function outbox(): Outbox {
  return current;
}
