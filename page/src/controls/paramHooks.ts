// How a control finds its parameter: the upper-part index it is given, mapped to the part in focus
// (its tone panel's part, else the edit target), then one selector per field so that a change of
// one parameter redraws only the controls that show it.
import { createContext, useContext, useEffect, type RefObject } from 'react';
import { getDisplayMeta, type ParamDisplayMeta } from '../params/displayMeta';
import { indexInPart, type Part } from '../params/paramIds';
import { moduleIdForParam } from '../params/moduleIds';
import { useParamStore, type ParamMeta } from '../stores/paramStore';
import { usePresetViewStore } from '../stores/presetViewStore';
import { useModuleRegistry } from '../stores/moduleRegistryStore';

/** The part a tone panel belongs to; null outside tone panels (patch-level modules). */
export const PartContext = createContext<Part | null>(null);

export function usePartInFocus(): Part {
  const part = useContext(PartContext);
  const editTarget = usePresetViewStore((s) => s.editTarget);
  return part ?? (editTarget === 'lowerTone' ? 'lower' : 'upper');
}

export function useParamIndex(upper: number): number {
  return indexInPart(upper, usePartInFocus());
}

export interface ParamView {
  index: number;
  value: number;
  meta: ParamMeta | undefined;
  real: number | undefined;
  display: ParamDisplayMeta;
}

export function useParamView(index: number): ParamView {
  const value = useParamStore((s) => s.values[index]) ?? 0;
  const meta = useParamStore((s) => s.metas[index]);
  const real = useParamStore((s) => s.realValues[index]);
  return { index, value, meta, real, display: getDisplayMeta(index) };
}

/** Enumerated parameters are written as whole choices. */
export function quantise(display: ParamDisplayMeta, v: number, steps?: number): number {
  const n = steps ?? display.enumLabels?.length;
  if (n && n > 1) return Math.round(v * (n - 1)) / (n - 1);
  return v;
}

/** Registers a control's element under its module identifier while it is shown. */
export function useModuleRegistration(ref: RefObject<HTMLElement | null>, index: number, kind: string): string | undefined {
  let id: string | undefined;
  try {
    id = moduleIdForParam(index);
  } catch {
    id = undefined;
  }
  useEffect(() => {
    const el = ref.current;
    if (!el || !id) return;
    useModuleRegistry.getState().register(id, el, kind);
    return () => useModuleRegistry.getState().unregister(id, el);
  }, [ref, id, kind]);
  return id;
}
