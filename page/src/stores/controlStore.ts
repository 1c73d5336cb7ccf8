// Control store: the last value of each control tag (meters in dB, wheel positions, tempo / 1000).
import { create } from 'zustand';

export interface ControlState {
  levels: Record<number, number>;
  updateMeter: (tag: number, value: number) => void;
}

export const useControlStore = create<ControlState>()((set) => ({
  levels: {},
  updateMeter: (tag, value) => set((s) => ({ levels: { ...s.levels, [tag]: value } })),
}));
