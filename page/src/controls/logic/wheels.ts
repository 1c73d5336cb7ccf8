// The performance wheels' MIDI: BEND as pitch bend on channel 1, MOD and VOL as controllers.

export const kBendStatus = 224;
export const kControlStatus = 176;
export const kModCc = 1;
export const kVolCc = 7;
export const kBendCentre = 0.5;

const clampInt = (x: number, hi: number) => Math.min(hi, Math.max(0, Math.round(x)));

export function bendMessage(x: number): [number, number, number] {
  const v = clampInt(x * 16383, 16383);
  return [kBendStatus, v & 127, (v >> 7) & 127];
}

export function controlMessage(cc: number, x: number): [number, number, number] {
  return [kControlStatus, cc, clampInt(x * 127, 127)];
}

export const easeOutCubic = (t: number) => 1 - Math.pow(1 - Math.min(1, Math.max(0, t)), 3);

/** The BEND position t ms into its spring back from `from` to the centre. */
export function springPosition(from: number, elapsedMs: number, durationMs: number): number {
  if (elapsedMs >= durationMs) return kBendCentre;
  return from + (kBendCentre - from) * easeOutCubic(elapsedMs / durationMs);
}

export const wheelNotch = {
  bend: { normal: 64 / 16383, fine: 8 / 16383 },
  level: { normal: 2 / 127, fine: 1 / 127 },
} as const;
