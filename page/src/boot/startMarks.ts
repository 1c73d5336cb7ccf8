// The page's start steps on the wall clock (milliseconds since the epoch), kept on the window
// for the program, which logs them with its own: the module running, the fonts loaded, the first
// render committed, the initial state in, the complete view committed and the frame after it
// shown. That frame ends the program's start: the page says so itself (markViewComplete), and the
// program also asks (a page of another build may not say).

export type StartStep = 'module' | 'fonts' | 'render' | 'state' | 'complete' | 'frame';

type MarkedWindow = Window & { __mv7Startup?: Partial<Record<StartStep, number>>; __mv7FirstFrame?: boolean };

/** Records the first time of `step`; later calls for the same step change nothing. */
export function markStart(step: StartStep, win: Window = window): void {
  const marks = ((win as MarkedWindow).__mv7Startup ??= {});
  if (marks[step] === undefined) marks[step] = performance.timeOrigin + performance.now();
}

const completed = new WeakSet<Window>();

/**
 * Called when the complete view (the instrument or effect view with its values) has been
 * committed: marks it, and two frames on, once the frame that showed it has been presented,
 * marks that and hands every mark to `say`. Once per window.
 */
export function markViewComplete(say: ((marksJson: string) => void) | undefined, win: Window = window): void {
  if (completed.has(win)) return;
  completed.add(win);
  const w = win as MarkedWindow;
  markStart('complete', win);
  w.__mv7FirstFrame ??= false;
  win.requestAnimationFrame(() =>
    win.requestAnimationFrame(() => {
      markStart('frame', win);
      w.__mv7FirstFrame = true;
      say?.(JSON.stringify(w.__mv7Startup ?? {}));
    }),
  );
}
