// The page's own start steps on the wall clock (milliseconds since the epoch), kept on the window
// for the program, which asks for them once the first complete frame is drawn and logs them with
// its own: the module running, the fonts loaded, the first render committed, the initial state in.

export type StartStep = 'module' | 'fonts' | 'render' | 'state';

type MarkedWindow = Window & { __mv7Startup?: Partial<Record<StartStep, number>> };

/** Records the first time of `step`; later calls for the same step change nothing. */
export function markStart(step: StartStep, win: Window = window): void {
  const marks = ((win as MarkedWindow).__mv7Startup ??= {});
  if (marks[step] === undefined) marks[step] = performance.timeOrigin + performance.now();
}
