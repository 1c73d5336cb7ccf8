// The envelope editor's geometry: attack, decay, sustain hold and release take 2/7, 2/7, 1/7 and
// 2/7 of the usable width; all values are normalised parameter values.

export const kEnvMargin = 5;

export interface EnvValues {
  attack: number;
  decay: number;
  sustain: number;
  release: number;
}

export interface EnvPoints {
  start: [number, number];
  peak: [number, number];
  corner: [number, number];
  hold: [number, number];
  end: [number, number];
}

export function envelopePoints(v: EnvValues, width: number, height: number): EnvPoints {
  const usableW = Math.max(1, width - 2 * kEnvMargin);
  const usableH = Math.max(1, height - 2 * kEnvMargin);
  const seg = (2 / 7) * usableW;
  const bottom = kEnvMargin + usableH;
  const top = kEnvMargin;
  const sustainY = kEnvMargin + (1 - v.sustain) * usableH;
  const ax = kEnvMargin + seg * v.attack;
  const dx = ax + seg * v.decay;
  const hx = dx + (1 / 7) * usableW;
  const rx = hx + seg * v.release;
  return { start: [kEnvMargin, bottom], peak: [ax, top], corner: [dx, sustainY], hold: [hx, sustainY], end: [rx, bottom] };
}

export type EnvHandle = 'peak' | 'corner' | 'end';

const clamp01 = (x: number) => Math.min(1, Math.max(0, x));

/** The values after dragging a handle by (dx, dy) pixels from where the drag began. */
export function dragEnvelope(start: EnvValues, handle: EnvHandle, dx: number, dy: number, width: number, height: number): EnvValues {
  const seg = (2 / 7) * Math.max(1, width - 2 * kEnvMargin);
  const usableH = Math.max(1, height - 2 * kEnvMargin);
  switch (handle) {
    case 'peak':
      return { ...start, attack: clamp01(start.attack + dx / seg) };
    case 'corner':
      return { ...start, decay: clamp01(start.decay + dx / seg), sustain: clamp01(start.sustain - dy / usableH) };
    case 'end':
      return { ...start, release: clamp01(start.release + dx / seg) };
  }
}

/** The parameters a handle edits. */
export const handleEdits: Record<EnvHandle, ReadonlyArray<keyof EnvValues>> = {
  peak: ['attack'],
  corner: ['decay', 'sustain'],
  end: ['release'],
};
