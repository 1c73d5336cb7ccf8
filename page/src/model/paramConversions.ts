// Normalised <-> real conversions of one parameter from its schema entry. Pure functions.
// The schema's linear range rule; shaped curves (tables, log, cube ...) are added beside it.

export interface ParamMeta {
  id: number;
  name: string;
  type?: string;
  min: number;
  max: number;
  default: number;
  [key: string]: unknown;
}

const clamp01 = (v: number) => (v < 0 ? 0 : v > 1 ? 1 : v);

export function valueToReal(meta: ParamMeta, v: number): number {
  return meta.min + clamp01(v) * (meta.max - meta.min);
}

export function realToValue(meta: ParamMeta, x: number): number {
  const range = meta.max - meta.min;
  if (!(range > 0)) return 0;
  return clamp01((x - meta.min) / range);
}

// A schema entry as the native side describes it; anything else is refused.
export function isParamMeta(entry: unknown): entry is ParamMeta {
  if (typeof entry !== 'object' || entry === null) return false;
  const e = entry as Record<string, unknown>;
  return (
    Number.isInteger(e.id) &&
    typeof e.name === 'string' &&
    Number.isFinite(e.min) &&
    Number.isFinite(e.max) &&
    Number.isFinite(e.default)
  );
}
