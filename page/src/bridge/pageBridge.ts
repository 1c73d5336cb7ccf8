// The page's one client of the native side: the transport, the typed senders and the pending
// clipboard read. Components and stores call these senders; nothing else posts messages.
import { bytesToBase64, encodeResizePayload, textToBytes } from './codec';
import { MsgTag } from './tags';
import { kServiceOrigin } from '../serviceAddress';

export type PageMessage =
  | { msg: 'SPVFUI'; paramIdx: number; value: number }
  | { msg: 'BPCFUI'; paramIdx: number }
  | { msg: 'EPCFUI'; paramIdx: number }
  | { msg: 'SAMFUI'; msgTag: number; ctrlTag: number; data: string }
  | { msg: 'SMMFUI'; statusByte: number; dataByte1: number; dataByte2: number }
  | { msg: 'SKPFUI'; keyCode: number; utf8: string; S: boolean; C: boolean; A: boolean; isUp: boolean };

interface HostChannels {
  webkit?: { messageHandlers?: { callback?: { postMessage: (m: unknown) => void } } };
  chrome?: { webview?: { postMessage: (m: unknown) => void } };
}

// The first channel the host offers, or null in a plain browser.
function hostPost(win: Window): ((m: PageMessage) => void) | null {
  const w = win as unknown as HostChannels;
  const webkit = w.webkit?.messageHandlers?.callback;
  if (webkit && typeof webkit.postMessage === 'function') return (m) => webkit.postMessage(m);
  const webview = w.chrome?.webview;
  if (webview && typeof webview.postMessage === 'function') return (m) => webview.postMessage(m);
  return null;
}

export interface ForwardedKey {
  type: 'keydown' | 'keyup';
  key: string;
  code: string;
  keyCode: number;
  repeat: boolean;
  altKey: boolean;
  ctrlKey: boolean;
  shiftKey: boolean;
  metaKey: boolean;
}

export interface KeyRecord {
  keyCode: number;
  utf8: string;
  S: boolean;
  C: boolean;
  A: boolean;
  isUp: boolean;
}

export const kClipboardTimeoutMs = 1500;
export const kManualBaseUrl = `${kServiceOrigin}/morva-7/manual`;

export interface PageBridge {
  readonly hasHostBridge: boolean;
  post: (message: PageMessage) => void;
  beginParamChange: (idx: number) => void;
  setParamValue: (idx: number, value: number) => void;
  endParamChange: (idx: number) => void;
  sendMidi: (status: number, d1: number, d2: number) => void;
  sendArbitraryMsg: (tag: number, ctrlTag: number, bytes?: Uint8Array) => void;
  requestInit: () => void;
  // The page's start steps, once its first complete frame has been shown.
  sayFirstFrame: (marksJson: string) => void;
  sendBankState: (json: string) => void;
  requestPresetAction: (obj: unknown) => void;
  sendMidiLearnRequest: (obj: unknown) => void;
  sendUIPrefs: (json: string) => void;
  openUrl: (url: string) => void;
  openManualPdf: (lang: string) => void;
  requestEditorResize: (width: number, height: number) => void;
  selectMidiPort: (direction: 'in' | 'out', name: string) => void;
  selectMidiUnit: (unit: number) => void;
  refreshMidiPorts: () => void;
  writeClipboard: (text: string) => void;
  readClipboardViaHost: (timeoutMs?: number) => Promise<string>;
  // Called by the dispatcher with the host's answer.
  completeClipboardRead: (text: string) => void;
  forwardHostKeyEvent: (key: ForwardedKey) => void;
  forwardKeyEvent: (rec: KeyRecord) => void;
}

export function createPageBridge(win: Window = window): PageBridge {
  const hasHostBridge = hostPost(win) !== null;
  let pendingRead: { resolve: (text: string) => void; timer: ReturnType<typeof setTimeout> } | null = null;

  const post = (message: PageMessage) => {
    // Looked up on every post: a host may install its channel late, and a dropped message is
    // the documented behaviour without one.
    hostPost(win)?.(message);
  };
  const sendArbitraryMsg = (tag: number, ctrlTag: number, bytes?: Uint8Array) =>
    post({ msg: 'SAMFUI', msgTag: tag, ctrlTag, data: bytes && bytes.length ? bytesToBase64(bytes) : '' });
  const sendTag = (tag: number, bytes?: Uint8Array) => sendArbitraryMsg(tag, -1, bytes);
  const sendText = (tag: number, text: string) => sendTag(tag, textToBytes(text));

  const completeClipboardRead = (text: string) => {
    if (!pendingRead) return;
    clearTimeout(pendingRead.timer);
    const { resolve } = pendingRead;
    pendingRead = null;
    resolve(text);
  };

  return {
    hasHostBridge,
    post,
    beginParamChange: (paramIdx) => post({ msg: 'BPCFUI', paramIdx }),
    setParamValue: (paramIdx, value) => post({ msg: 'SPVFUI', paramIdx, value }),
    endParamChange: (paramIdx) => post({ msg: 'EPCFUI', paramIdx }),
    sendMidi: (statusByte, dataByte1, dataByte2) => post({ msg: 'SMMFUI', statusByte, dataByte1, dataByte2 }),
    sendArbitraryMsg,
    requestInit: () => sendTag(MsgTag.RequestInit),
    sayFirstFrame: (marksJson) => sendText(MsgTag.FirstFrame, marksJson),
    sendBankState: (json) => sendText(MsgTag.BankState, json),
    requestPresetAction: (obj) => sendText(MsgTag.PresetAction, JSON.stringify(obj)),
    sendMidiLearnRequest: (obj) => sendText(MsgTag.MidiLearnRequest, JSON.stringify(obj)),
    sendUIPrefs: (json) => sendText(MsgTag.UIPrefs, json),
    openUrl: (url) => {
      if (hasHostBridge) sendText(MsgTag.OpenUrl, url);
      else win.open(url, '_blank', 'noopener,noreferrer');
    },
    openManualPdf: (lang) => {
      const language = lang === 'ja' ? 'ja' : 'en';
      if (hasHostBridge) sendText(MsgTag.OpenManualPdf, language);
      else if (kServiceOrigin) win.open(`${kManualBaseUrl}/Morva-7-Manual-${language}.pdf`, '_blank', 'noopener,noreferrer');
    },
    requestEditorResize: (width, height) => sendTag(MsgTag.ResizeEditor, encodeResizePayload(width, height)),
    selectMidiPort: (direction, name) => sendText(MsgTag.MidiPortSelect, JSON.stringify({ direction, name })),
    selectMidiUnit: (unit) => sendText(MsgTag.MidiPortSelect, JSON.stringify({ direction: 'unit', unit })),
    refreshMidiPorts: () => sendTag(MsgTag.MidiPortRefresh),
    writeClipboard: (text) => sendText(MsgTag.ClipboardWrite, text),
    readClipboardViaHost: (timeoutMs = kClipboardTimeoutMs) => {
      // The newer read wins: the older one completes empty.
      completeClipboardRead('');
      return new Promise<string>((resolve, reject) => {
        const timer = setTimeout(() => {
          pendingRead = null;
          reject(new Error('clipboard read timeout'));
        }, timeoutMs);
        pendingRead = { resolve, timer };
        sendTag(MsgTag.ClipboardReadRequest);
      });
    },
    completeClipboardRead,
    forwardHostKeyEvent: (key) => sendText(MsgTag.ForwardKeyEvent, JSON.stringify(key)),
    forwardKeyEvent: (rec) => post({ msg: 'SKPFUI', ...rec }),
  };
}
