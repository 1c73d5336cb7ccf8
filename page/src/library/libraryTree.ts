// The library list as the menus show it: a folder tree in display order, the flat tone list that
// the tone tabs step through, and the neighbours of a patch inside its folder. Pure functions.

export interface PresetEntry {
  name: string;
  path: string;
  isWhole?: boolean;
  isBuiltin?: boolean;
  isEmbedded?: boolean;
  isExternal?: boolean;
}

export type Source = 'upper' | 'lower';

export interface FolderNode {
  kind: 'folder';
  /** The joined folder parts: unique in the tree. */
  id: string;
  /** As shown: an artist folder's name without its leading "- ". */
  label: string;
  children: TreeNode[];
}
export interface EntryNode {
  kind: 'entry';
  entry: PresetEntry;
}
export interface DividerNode {
  kind: 'divider';
  id: string;
}
export type TreeNode = FolderNode | EntryNode | DividerNode;

export interface ToneItem {
  entry: PresetEntry;
  source: Source;
}

export const kBuiltinInitPath = 'builtin:init';
export const builtinInitEntry = (): PresetEntry => ({ name: 'Init', path: kBuiltinInitPath, isBuiltin: true });

const kArtistPrefix = '- ';
// One order whatever the environment's locale: under the C locale the editor's web view collates in
// byte order ("PWM Bass" before "Pluck Bass", "Velmora" before "brindlewave"), unlike any reader.
const collator = new Intl.Collator('en');

const isArtist = (name: string) => name.startsWith(kArtistPrefix);
export const withoutArtistPrefix = (name: string) => (isArtist(name) ? name.slice(kArtistPrefix.length) : name);

/** Ordinary entries by name, built-in entries after them (ties by path, so the order is total). */
export function compareEntries(a: PresetEntry, b: PresetEntry): number {
  const builtin = Number(a.isBuiltin === true) - Number(b.isBuiltin === true);
  if (builtin !== 0) return builtin;
  return collator.compare(a.name, b.name) || (a.path < b.path ? -1 : a.path > b.path ? 1 : 0);
}

export const splitPath = (path: string) => path.split(/[/\\]/).filter((p) => p !== '');

interface Building {
  id: string;
  name: string;
  folders: Map<string, Building>;
  entries: PresetEntry[];
}

function order(b: Building): TreeNode[] {
  const byName = (x: Building, y: Building) => collator.compare(withoutArtistPrefix(x.name), withoutArtistPrefix(y.name));
  const all = [...b.folders.values()];
  const ordinary = all.filter((f) => !isArtist(f.name)).sort(byName);
  const artists = all.filter((f) => isArtist(f.name)).sort(byName);
  const folder = (f: Building): FolderNode => ({ kind: 'folder', id: f.id, label: withoutArtistPrefix(f.name), children: order(f) });
  const out: TreeNode[] = ordinary.map(folder);
  if (artists.length > 0) {
    out.push({ kind: 'divider', id: `${b.id}|artists` });
    out.push(...artists.map(folder));
    if (b.entries.length > 0) out.push({ kind: 'divider', id: `${b.id}|entries` });
  }
  for (const entry of [...b.entries].sort(compareEntries)) out.push({ kind: 'entry', entry });
  return out;
}

/** The top level of the tree; entries with an empty path are left out. */
export function buildLibraryTree(patches: readonly PresetEntry[]): TreeNode[] {
  const root: Building = { id: '', name: '', folders: new Map(), entries: [] };
  for (const entry of patches) {
    const parts = splitPath(entry.path);
    if (parts.length === 0) continue;
    let at = root;
    for (const part of parts.slice(0, -1)) {
      let next = at.folders.get(part);
      if (!next) {
        next = { id: at.id === '' ? part : `${at.id}/${part}`, name: part, folders: new Map(), entries: [] };
        at.folders.set(part, next);
      }
      at = next;
    }
    at.entries.push(entry);
  }
  return order(root);
}

/** Every entry's tones in display order: upper, then lower unless the patch is Whole. */
export function flatToneList(tree: readonly TreeNode[]): ToneItem[] {
  const out: ToneItem[] = [];
  const walk = (nodes: readonly TreeNode[]) => {
    for (const n of nodes) {
      if (n.kind === 'folder') walk(n.children);
      else if (n.kind === 'entry') {
        out.push({ entry: n.entry, source: 'upper' });
        if (n.entry.isWhole !== true) out.push({ entry: n.entry, source: 'lower' });
      }
    }
  };
  walk(tree);
  return out;
}

/** The path up to its last separator ("" at the top). */
export function folderPart(path: string): string {
  const k = Math.max(path.lastIndexOf('/'), path.lastIndexOf('\\'));
  return k < 0 ? '' : path.slice(0, k);
}

/** The last folder's name as the patch box shows it, or "" for a path without a folder. */
export function lastFolderLabel(path: string | null): string {
  if (!path) return '';
  const parts = splitPath(folderPart(path));
  return parts.length === 0 ? '' : withoutArtistPrefix(parts[parts.length - 1]);
}

/**
 * The entry d (−1 or +1) steps away from `path` among the entries of its folder, wrapping at both
 * ends; null when the path is missing, not listed or alone in its folder.
 */
export function neighbourInFolder(patches: readonly PresetEntry[], path: string | null, d: number): PresetEntry | null {
  if (!path) return null;
  const folder = folderPart(path);
  const siblings = patches.filter((e) => folderPart(e.path) === folder).sort(compareEntries);
  const at = siblings.findIndex((e) => e.path === path);
  if (at < 0 || siblings.length < 2) return null;
  return siblings[(at + d + siblings.length) % siblings.length];
}

/** A tone's reference path for a tone of a patch entry (how the native side names it). */
export const embeddedTonePath = (entryPath: string, source: Source) => `embedded:${entryPath}#${source}`;

/**
 * Where stepping starts: the part's cursor, or else the first item that the part's tone path names
 * (the entry's own path, or its tone's embedded path); −1 when none does.
 */
export function toneStartPosition(list: readonly ToneItem[], cursor: number, tonePath: string | null): number {
  if (cursor >= 0 && cursor < list.length) return cursor;
  if (tonePath === null) return -1;
  return list.findIndex((t) => t.entry.path === tonePath || embeddedTonePath(t.entry.path, t.source) === tonePath);
}

/** The position d steps from `position` in a list of n, wrapping; from −1 the first or the last. */
export function stepPosition(position: number, d: number, n: number): number {
  if (n <= 0) return -1;
  if (position < 0) return d > 0 ? 0 : n - 1;
  return (((position + d) % n) + n) % n;
}
