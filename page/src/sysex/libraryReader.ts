// The library listing (PresetLibrary) as the Bank Builder needs it: the patch entries with their
// paths. A listing that is not an object with a "patches" array changes nothing.
import { create } from 'zustand';

export interface LibraryEntry {
  name: string;
  path: string;
  isBuiltin?: boolean;
}

export interface SysexLibraryState {
  presetRoot: string;
  patches: LibraryEntry[];
}

export const useSysexLibrary = create<SysexLibraryState>()(() => ({ presetRoot: '', patches: [] }));

export function readPresetLibrary(value: unknown): void {
  if (value === null || typeof value !== 'object') return;
  const v = value as { presetRoot?: unknown; patches?: unknown };
  if (!Array.isArray(v.patches)) return;
  const patches: LibraryEntry[] = [];
  for (const e of v.patches) {
    if (e === null || typeof e !== 'object') continue;
    const { name, path, isBuiltin } = e as Record<string, unknown>;
    if (typeof name !== 'string' || typeof path !== 'string') continue;
    patches.push(isBuiltin === true ? { name, path, isBuiltin: true } : { name, path });
  }
  useSysexLibrary.setState({ presetRoot: typeof v.presetRoot === 'string' ? v.presetRoot : '', patches });
}

/** The folder part of a library path (up to its last "/" or "\"), empty at the top. */
export function folderOf(path: string): string {
  const cut = Math.max(path.lastIndexOf('/'), path.lastIndexOf('\\'));
  return cut < 0 ? '' : path.slice(0, cut);
}
