import { createKeyForwarder } from '../../src/bridge/keyForwarding';
import type { ForwardedKey } from '../../src/bridge/pageBridge';

function setup(opts: { host?: boolean; mac?: boolean; modal?: boolean } = {}) {
  let t = 1000;
  const forwarded: ForwardedKey[] = [];
  const onKey = createKeyForwarder(window, {
    hasHostBridge: opts.host ?? true,
    forward: (k) => forwarded.push(k),
    now: () => t,
    isModalOpen: () => opts.modal ?? false,
    userAgent: opts.mac ? 'Mozilla/5.0 (Macintosh; Intel Mac OS X)' : 'Mozilla/5.0 (X11; Linux x86_64)',
  });
  const fire = (type: 'keydown' | 'keyup', init: KeyboardEventInit = {}, target: EventTarget = document.body) => {
    const e = new KeyboardEvent(type, { key: 'a', code: 'KeyA', keyCode: 65, cancelable: true, bubbles: true, ...init });
    Object.defineProperty(e, 'target', { value: target });
    onKey(e);
    return e;
  };
  return { forwarded, fire, advance: (ms: number) => (t += ms) };
}

describe('shortcut forwarding', () => {
  it('forwards a doubled keydown within 200 ms once, and again after 200 ms', () => {
    const { forwarded, fire, advance } = setup();
    const first = fire('keydown', { ctrlKey: true, key: 's', code: 'KeyS', keyCode: 83 });
    advance(150);
    const doubled = fire('keydown', { ctrlKey: true, key: 's', code: 'KeyS', keyCode: 83 });
    expect(first.defaultPrevented && doubled.defaultPrevented).toBe(true);
    expect(forwarded).toEqual([
      { type: 'keydown', key: 's', code: 'KeyS', keyCode: 83, repeat: false, altKey: false, ctrlKey: true, shiftKey: false, metaKey: false },
    ]);
    fire('keyup', { key: 's', code: 'KeyS', keyCode: 83 });
    advance(50);
    fire('keydown', { key: 's', code: 'KeyS', keyCode: 83 });
    expect(forwarded.map((k) => k.type)).toEqual(['keydown', 'keyup', 'keydown']);
  });

  it('forwards every auto-repeat, but swallows close repeats on macOS', () => {
    for (const [mac, expected] of [
      [false, 5],
      [true, 1],
    ] as const) {
      const { forwarded, fire, advance } = setup({ mac });
      fire('keydown');
      for (let i = 0; i < 4; ++i) {
        advance(30);
        fire('keydown', { repeat: true });
      }
      expect(forwarded).toHaveLength(expected);
    }
  });

  it('leaves text fields, open menus, zoom keys and a missing host alone', () => {
    const input = document.createElement('input');
    const range = Object.assign(document.createElement('input'), { type: 'range' });
    const area = document.createElement('textarea');
    const blocked = document.createElement('span');
    const wrapper = document.createElement('div');
    wrapper.className = 'block-host-shortcuts';
    wrapper.append(blocked);

    const cases: { name: string; type?: 'keydown' | 'keyup'; opts?: Parameters<typeof setup>[0]; init?: KeyboardEventInit; target?: EventTarget; sent: number }[] = [
      { name: 'text input', target: input, sent: 0 },
      { name: 'text area', target: area, sent: 0 },
      { name: 'inside block-host-shortcuts', target: blocked, sent: 0 },
      { name: 'range input', target: range, sent: 1 },
      { name: 'open menu', opts: { modal: true }, sent: 0 },
      { name: 'no host', opts: { host: false }, sent: 0 },
      { name: 'Ctrl+"+"', init: { ctrlKey: true, key: '+', code: 'Equal' }, sent: 0 },
      { name: 'composing', init: { isComposing: true }, sent: 0 },
    ];
    const card = document.createElement('div');
    card.setAttribute('data-keeps-keys', 'Alt+ArrowLeft Alt+ArrowRight');
    const handle = document.createElement('span');
    card.append(handle);
    cases.push(
      { name: 'kept Alt+ArrowRight', init: { altKey: true, key: 'ArrowRight', code: 'ArrowRight' }, target: handle, sent: 0 },
      { name: 'kept key-up after Alt was let go', type: 'keyup', init: { key: 'ArrowLeft', code: 'ArrowLeft' }, target: handle, sent: 0 },
      { name: 'plain ArrowRight on the card', init: { key: 'ArrowRight', code: 'ArrowRight' }, target: handle, sent: 1 },
      { name: 'Alt+Shift+ArrowRight on the card', init: { altKey: true, shiftKey: true, key: 'ArrowRight', code: 'ArrowRight' }, target: handle, sent: 1 },
      { name: 'a note key on the card', target: handle, sent: 1 },
      { name: 'Alt alone on the card', init: { altKey: true, key: 'Alt', code: 'AltLeft' }, target: handle, sent: 0 },
      { name: 'Control alone on the card', init: { ctrlKey: true, key: 'Control', code: 'ControlLeft' }, target: handle, sent: 1 },
      { name: 'Alt+ArrowRight elsewhere', init: { altKey: true, key: 'ArrowRight', code: 'ArrowRight' }, sent: 1 },
    );
    for (const c of cases) {
      const { forwarded, fire } = setup(c.opts);
      const e = fire(c.type ?? 'keydown', c.init, c.target);
      expect({ name: c.name, sent: forwarded.length }).toEqual({ name: c.name, sent: c.sent });
      if (c.sent === 0 && c.name !== 'Ctrl+"+"') expect(e.defaultPrevented).toBe(false);
    }
  });
});
