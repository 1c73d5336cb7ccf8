// Shortcut keys pressed outside text fields go to the host window, so the program's own
// shortcuts work while the page has the focus. A key delivered twice within 200 ms is
// forwarded once; auto-repeats always pass (except on macOS, whose repeats are not flagged).
import { isZoomKey } from '../boot/zoomGuards';
import type { ForwardedKey } from './pageBridge';

export const kDuplicateWindowMs = 200;

const nonTextInputTypes = new Set(['range', 'checkbox', 'radio', 'button', 'submit', 'reset', 'color', 'file', 'image']);

export function isEditableTarget(target: EventTarget | null): boolean {
  if (!(target instanceof Element)) return false;
  if (target.closest('.block-host-shortcuts')) return true;
  if (target instanceof HTMLElement && target.isContentEditable) return true;
  if (target instanceof HTMLTextAreaElement) return true;
  if (target instanceof HTMLInputElement) {
    const type = (target.getAttribute('type') || 'text').toLowerCase();
    return !nonTextInputTypes.has(type);
  }
  return false;
}

/**
 * Keys a focused control keeps for itself: its `data-keeps-keys` lists them as
 * "Alt+ArrowLeft Alt+ArrowRight" (modifiers Alt, Ctrl, Shift, Meta; the key as `KeyboardEvent.key`).
 * Every other key still goes to the host, so notes keep playing from the computer keyboard.
 */
const kModifierKeys: Readonly<Record<string, string>> = { Alt: 'Alt', Ctrl: 'Control', Shift: 'Shift', Meta: 'Meta' };

export function isKeptByFocusedControl(e: KeyboardEvent): boolean {
  const owner = e.target instanceof Element ? e.target.closest('[data-keeps-keys]') : null;
  if (!owner) return false;
  return (owner.getAttribute('data-keeps-keys') ?? '').split(/\s+/).some((combo) => {
    const parts = combo.split('+');
    const key = parts.pop();
    // The modifiers of a kept combination are kept too: forwarding one would take the focus away.
    if (parts.some((m) => kModifierKeys[m] === e.key)) return true;
    if (key !== e.key) return false;
    // A key-up is kept whatever modifiers were let go first, so the host never sees half a press.
    if (e.type === 'keyup') return true;
    return parts.includes('Alt') === e.altKey && parts.includes('Ctrl') === e.ctrlKey && parts.includes('Shift') === e.shiftKey && parts.includes('Meta') === e.metaKey;
  });
}

// Any modal surface the page draws: MUI dialogs, menus and popovers carry these roles/classes.
export function isModalSurfaceOpen(doc: Document): boolean {
  return (
    doc.querySelector('[role="dialog"], [role="menu"], [role="listbox"], .MuiPopover-root, .MuiModal-root:not(.MuiModal-hidden)') !==
    null
  );
}

export interface KeyForwardingOptions {
  hasHostBridge: boolean;
  forward: (key: ForwardedKey) => void;
  now?: () => number;
  isModalOpen?: () => boolean;
  userAgent?: string;
}

export function createKeyForwarder(win: Window, opts: KeyForwardingOptions) {
  const now = opts.now ?? (() => performance.now());
  const isModalOpen = opts.isModalOpen ?? (() => isModalSurfaceOpen(win.document));
  const isMac = (opts.userAgent ?? win.navigator.userAgent).includes('Mac');
  const recent = new Map<string, number>();

  return function onKey(e: KeyboardEvent): void {
    if (!opts.hasHostBridge || e.defaultPrevented || isZoomKey(e) || e.isComposing) return;
    if (isEditableTarget(e.target) || isKeptByFocusedControl(e) || isModalOpen()) return;
    if (e.type !== 'keydown' && e.type !== 'keyup') return;

    const autoRepeat = e.type === 'keydown' && e.repeat && !isMac;
    const id = `${e.type}:${e.code}`;
    const t = now();
    const last = recent.get(id);
    if (last !== undefined && t - last >= kDuplicateWindowMs) recent.delete(id);
    if (!autoRepeat && last !== undefined && t - last < kDuplicateWindowMs) {
      if (!isMac) e.preventDefault();
      e.stopPropagation();
      return;
    }

    const active = win.document.activeElement;
    if (active instanceof HTMLElement && active !== win.document.body && !isEditableTarget(active)) active.blur();
    if (!autoRepeat) recent.set(id, t);
    opts.forward({
      type: e.type,
      key: e.key,
      code: e.code,
      keyCode: e.keyCode > 0 ? e.keyCode : e.which || 0,
      repeat: e.repeat,
      altKey: e.altKey,
      ctrlKey: e.ctrlKey,
      shiftKey: e.shiftKey,
      metaKey: e.metaKey,
    });
    e.preventDefault();
    e.stopPropagation();
  };
}

export function installKeyForwarding(win: Window, opts: KeyForwardingOptions): void {
  const onKey = createKeyForwarder(win, opts);
  win.addEventListener('keydown', onKey, { capture: true });
  win.addEventListener('keyup', onKey, { capture: true });
}
