// A window with the host's message channel, recording what the page posts.
import type { PageMessage } from '../../src/bridge/pageBridge';
import { base64ToBytes } from '../../src/bridge/codec';

export function hostWindow(): { win: Window; posted: PageMessage[]; payload: (i: number) => number[] } {
  const posted: PageMessage[] = [];
  const win = Object.assign(Object.create(window), {
    chrome: { webview: { postMessage: (m: PageMessage) => posted.push(structuredClone(m)) } },
  }) as Window;
  const payload = (i: number) => {
    const m = posted[i];
    if (m.msg !== 'SAMFUI') throw new Error(`message ${i} is ${m.msg}`);
    return Array.from(base64ToBytes(m.data));
  };
  return { win, posted, payload };
}
