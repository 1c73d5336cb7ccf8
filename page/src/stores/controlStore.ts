// Control store: the last value of each control tag (meters in dB, wheel positions, tempo / 1000).
import { create } from 'zustand';

export interface ControlState {
  levels: Record<number, number>;
  updateMeter: (tag: number, value: number) => void;
}

export const useControlStore = create<ControlState>()((set, get) => ({
  levels: {},
  // A value that did not change wakes no subscriber.
  updateMeter: (tag, value) => {
    if (get().levels[tag] !== value) set((s) => ({ levels: { ...s.levels, [tag]: value } }));
  },
}));
