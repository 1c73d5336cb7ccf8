// Which view the build wants: the instrument ("synth") or the effect ("fx"). Unresolved until
// the native side says so or the first render's grace time ends.
import { create } from 'zustand';

export type Variant = 'synth' | 'fx';

export interface VariantState {
  variant: Variant;
  resolved: boolean;
  setVariant: (variant: Variant) => void;
  markResolved: () => void;
}

export const useVariantStore = create<VariantState>()((set) => ({
  variant: 'synth',
  resolved: false,
  setVariant: (variant) => set({ variant, resolved: true }),
  markResolved: () => set({ resolved: true }),
}));
