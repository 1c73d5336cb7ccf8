// The module frames on screen by flow identifier ("upper:vco-1"), for the signal-flow overlay.
import { create } from 'zustand';

export interface FlowFrame {
  el: HTMLElement;
  passive: boolean;
}

export interface FlowFramesState {
  frames: ReadonlyMap<string, FlowFrame>;
  register: (id: string, el: HTMLElement, passive: boolean) => void;
  unregister: (id: string, el: HTMLElement) => void;
}

export const useFlowFrames = create<FlowFramesState>()((set, get) => ({
  frames: new Map(),
  register: (id, el, passive) => {
    const next = new Map(get().frames);
    next.set(id, { el, passive });
    set({ frames: next });
  },
  unregister: (id, el) => {
    if (get().frames.get(id)?.el !== el) return;
    const next = new Map(get().frames);
    next.delete(id);
    set({ frames: next });
  },
}));
