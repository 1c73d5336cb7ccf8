// A page with a recording host: the real bridge posts into a list, the stores start fresh and the
// parameter schema is the program's own dump.
import { createPageBridge, type PageMessage } from '../../../src/bridge/pageBridge';
import { base64ToBytes, bytesToText } from '../../../src/bridge/codec';
import { MsgTag } from '../../../src/bridge/tags';
import { setOutbox } from '../../../src/stores/outbox';
import { useParamStore, type ParamMeta } from '../../../src/stores/paramStore';
import { resetPresetView } from '../../../src/stores/presetViewStore';
import { initPrefs } from '../../../src/stores/prefsStore';
import { installLinkMirrorHook } from '../../../src/stores/linkMirrorHook';
import { hostWindow } from '../hostFake';
import schemaDump from '../../fixtures/param-schema.json';

export const schema = schemaDump as unknown as ParamMeta[];

export interface Harness {
  posted: PageMessage[];
  /** The SPVFUI messages as [index, value]. */
  edits: () => Array<[number, number]>;
  /** Texts of the SAMFUI messages with a tag. */
  texts: (tag: number) => string[];
  bankStates: () => string[];
  clear: () => void;
}

export function setUpPage(options: { host?: boolean } = {}): Harness {
  const { win, posted } = hostWindow();
  const bridge = createPageBridge(options.host === false ? window : win);
  setOutbox(bridge);
  resetPresetView();
  initPrefs(bridge.hasHostBridge, undefined);
  useParamStore.setState({ metas: {}, values: {}, realValues: {}, isInitialized: false });
  useParamStore.getState().registerParams(schema);
  installLinkMirrorHook();
  const texts = (tag: number) =>
    posted.flatMap((m) => (m.msg === 'SAMFUI' && m.msgTag === tag ? [bytesToText(base64ToBytes(m.data))] : []));
  return {
    posted,
    edits: () => posted.flatMap((m) => (m.msg === 'SPVFUI' ? [[m.paramIdx, m.value] as [number, number]] : [])),
    texts,
    bankStates: () => texts(MsgTag.BankState),
    clear: () => posted.splice(0),
  };
}
