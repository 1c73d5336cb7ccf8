// Library store: the preset root and the patch list the native side sends (PresetLibrary), with
// the tree and flat tone list built from it once per list. The built-in Init entry is always last
// and only once, whatever the message holds.
import { create } from 'zustand';
import {
  buildLibraryTree, builtinInitEntry, flatToneList, kBuiltinInitPath, type PresetEntry, type ToneItem, type TreeNode,
} from './libraryTree';

export interface LibraryState {
  presetRoot: string;
  patches: PresetEntry[];
  tree: TreeNode[];
  toneList: ToneItem[];
}

const isObject = (v: unknown): v is Record<string, unknown> => typeof v === 'object' && v !== null && !Array.isArray(v);

function derived(patches: PresetEntry[]): Pick<LibraryState, 'tree' | 'toneList'> {
  const tree = buildLibraryTree(patches);
  return { tree, toneList: flatToneList(tree) };
}

function initialLibrary(): LibraryState {
  const patches = [builtinInitEntry()];
  return { presetRoot: '', patches, ...derived(patches) };
}

export const useLibraryStore = create<LibraryState>()(() => initialLibrary());

/** One listed entry, or null when it is no entry (it is then left out). */
export function readPresetEntry(v: unknown): PresetEntry | null {
  if (!isObject(v) || typeof v.name !== 'string' || typeof v.path !== 'string') return null;
  const entry: PresetEntry = { name: v.name, path: v.path };
  for (const flag of ['isWhole', 'isBuiltin', 'isEmbedded', 'isExternal'] as const) {
    if (typeof v[flag] === 'boolean') entry[flag] = v[flag] as boolean;
  }
  return entry;
}

/**
 * Applies a PresetLibrary message (already parsed). A message that is not an object with a
 * "patches" array throws and changes nothing.
 */
export function applyPresetLibrary(value: unknown): void {
  if (!isObject(value) || !Array.isArray(value.patches)) throw new TypeError('PresetLibrary has no patch list');
  const patches: PresetEntry[] = [];
  for (const raw of value.patches) {
    const entry = readPresetEntry(raw);
    if (entry && entry.path !== kBuiltinInitPath) patches.push(entry);
  }
  patches.push(builtinInitEntry());
  const presetRoot = typeof value.presetRoot === 'string' ? value.presetRoot : '';
  useLibraryStore.setState({ presetRoot, patches, ...derived(patches) });
}

/** Back to the start: only the built-in entry (tests). */
export function resetLibrary(): void {
  useLibraryStore.setState(initialLibrary());
}
