// What the preset bar asks of the native side: the library refresh, patch and tone loads (with the
// loading flag set first), the save, stepping through a folder or the flat tone list, and the
// tone menu's copy from the other part. The answers come back through the result dispatcher.
import { copyTone } from '../stores/linkMirrorHook';
import { outbox } from '../stores/outbox';
import { usePresetViewStore } from '../stores/presetViewStore';
import type { Part } from '../params/paramIds';
import { useLibraryStore } from './libraryStore';
import { neighbourInFolder, stepPosition, toneStartPosition, type PresetEntry, type Source } from './libraryTree';

const send = (obj: Record<string, unknown>) => outbox().requestPresetAction(obj);

export function refreshLibrary(): void {
  send({ operation: 'refreshLibrary' });
}

export function loadPatch(path: string): void {
  usePresetViewStore.getState().setLoadingPreset(true);
  send({ operation: 'loadPatch', path });
}

export function savePatch(): void {
  send({ operation: 'savePatch', defaultName: usePresetViewStore.getState().patch.name });
}

/** The patch d steps away in the current patch's folder, or null when the buttons are disabled. */
export function patchNeighbour(d: number): PresetEntry | null {
  return neighbourInFolder(useLibraryStore.getState().patches, usePresetViewStore.getState().patch.path, d);
}

export function stepPatch(d: number): void {
  const next = patchNeighbour(d);
  if (next) loadPatch(next.path);
}

function sendLoadTone(part: Part, entry: PresetEntry, source: Source, position: number): void {
  const view = usePresetViewStore.getState();
  view.setLoadingPreset(true);
  view.setToneNavCursor(part, position);
  view.flashToneBadge(part, entry.name, source);
  send({ operation: 'loadTone', slot: part, path: entry.path, source });
}

/** A tone chosen in a tone menu: the cursor moves to its place in the flat list. */
export function chooseTone(part: Part, entry: PresetEntry, source: Source): void {
  const list = useLibraryStore.getState().toneList;
  const position = list.findIndex((t) => t.entry.path === entry.path && t.source === source);
  sendLoadTone(part, entry, source, position);
}

/** Steps a part's tone by d through the flat tone list, wrapping at both ends. */
export function stepTone(part: Part, d: number): void {
  const list = useLibraryStore.getState().toneList;
  if (list.length === 0) return;
  const view = usePresetViewStore.getState();
  const cursor = part === 'upper' ? view.toneNavCursorUpper : view.toneNavCursorLower;
  const tonePath = (part === 'upper' ? view.upperTone : view.lowerTone).path;
  const position = stepPosition(toneStartPosition(list, cursor, tonePath), d, list.length);
  const item = list[position];
  sendLoadTone(part, item.entry, item.source, position);
}

/** The tone menu's copy: the other part's tone into `part`, with its reference and snapshot. */
export function copyToneFromOther(part: Part): void {
  const from: Part = part === 'upper' ? 'lower' : 'upper';
  copyTone(from, part);
  const view = usePresetViewStore.getState();
  if (part === 'upper') {
    usePresetViewStore.setState({ upperTone: { ...view.lowerTone }, loadedUpperToneParams: { ...view.loadedLowerToneParams } });
  } else {
    usePresetViewStore.setState({ lowerTone: { ...view.upperTone }, loadedLowerToneParams: { ...view.loadedUpperToneParams } });
  }
}
