// The output meter's scale and its peak hold.

export const kMeterFloorDb = -30;
export const kNoSignalDb = -60;
export const kPeakRedDb = -1;
/** The shortest time between two drawings of the meter: at most 30 a second. */
export const kMeterFrameMs = 1000 / 30;
export const kMeterTicksDb = [-6, -12, -18, -24] as const;

/** Height fraction of a level: −30 … 0 dB linearly. */
export function levelFraction(db: number): number {
  if (!Number.isFinite(db)) return 0;
  return Math.min(1, Math.max(0, (db - kMeterFloorDb) / -kMeterFloorDb));
}

export interface Peak {
  db: number;
  setAt: number;
}

/** Holds the highest level until a higher one arrives or the hold time since it was set passes. */
export function nextPeak(peak: Peak | null, db: number, now: number, holdMs: number): Peak {
  if (!peak || db > peak.db || now - peak.setAt >= holdMs) return { db, setAt: now };
  return peak;
}

export function peakDrawn(db: number): boolean {
  return db > kMeterFloorDb;
}
