// The page never zooms: its size follows the window. Ctrl/Meta with the wheel or a zoom key,
// and pinch gestures, are cancelled.

const zoomKeys = new Set(['=', '+', '-', '_', '0']);
const zoomCodes = new Set(['Equal', 'Minus', 'NumpadAdd', 'NumpadSubtract', 'Numpad0', 'Digit0']);

export function isZoomKey(e: KeyboardEvent): boolean {
  return (e.ctrlKey || e.metaKey) && (zoomKeys.has(e.key) || zoomCodes.has(e.code));
}

export function installZoomGuards(win: Window): void {
  win.addEventListener(
    'wheel',
    (e) => {
      if (e.ctrlKey || e.metaKey) e.preventDefault();
    },
    { passive: false },
  );
  win.addEventListener(
    'keydown',
    (e) => {
      if (!isZoomKey(e)) return;
      e.preventDefault();
      e.stopPropagation();
    },
    { capture: true },
  );
  for (const type of ['gesturestart', 'gesturechange', 'gestureend']) {
    win.addEventListener(type, (e) => e.preventDefault(), { passive: false });
  }
}
