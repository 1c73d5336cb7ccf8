// Normalised <-> real conversions of one parameter from its schema entry. Pure functions.
import { getDisplayMeta } from '../params/displayMeta';
import { realToValue as curveRealToValue, valueToReal as curveValueToReal } from '../params/conversions';

export interface ParamMeta {
  id: number;
  name: string;
  type?: string;
  min: number;
  max: number;
  default: number;
  [key: string]: unknown;
}

// The conversions of one parameter by its schema entry, with its display data (curve) looked up
// by index; the curves themselves live in params/conversions.
export function valueToReal(meta: ParamMeta, v: number): number {
  return curveValueToReal(meta, getDisplayMeta(meta.id), v);
}

export function realToValue(meta: ParamMeta, x: number): number {
  return curveRealToValue(meta, getDisplayMeta(meta.id), x);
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
