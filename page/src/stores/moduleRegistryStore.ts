// Module registry: panels register their element under its module identifier while shown, so the
// MIDI-learn overlay can find the controls on screen.
import { create } from 'zustand';

export interface RegisteredModule {
  element: HTMLElement;
  kind: string;
}

export interface ModuleRegistryState {
  modules: ReadonlyMap<string, RegisteredModule>;
  revision: number;
  register: (id: string, element: HTMLElement, kind: string) => void;
  unregister: (id: string, element?: HTMLElement) => void;
}

export const useModuleRegistry = create<ModuleRegistryState>()((set, get) => ({
  modules: new Map(),
  revision: 0,
  register: (id, element, kind) => {
    const old = get().modules.get(id);
    if (old && old.element === element && old.kind === kind) return;
    const modules = new Map(get().modules);
    modules.set(id, { element, kind });
    set((s) => ({ modules, revision: s.revision + 1 }));
  },
  unregister: (id, element) => {
    const old = get().modules.get(id);
    // A newer element under the same id stays (a remount may register before the old unmounts).
    if (!old || (element && old.element !== element)) return;
    const modules = new Map(get().modules);
    modules.delete(id);
    set((s) => ({ modules, revision: s.revision + 1 }));
  },
}));
