// View-level actions that ask the native side for something: the editor size on expand.
import { EditorSize } from '../bridge/tags';
import { outbox } from '../stores/outbox';
import { isScreenTallEnough, usePresetViewStore } from '../stores/presetViewStore';

const kExpandResizeDelayMs = 180;
const kCollapseResizeDelayMs = 380;
const kExpandExtraHeight = 240;

/** Expands or collapses the tone area and asks for a window size that fits the new state. */
export function requestExpand(expand: boolean): void {
  if (expand && !isScreenTallEnough()) return;
  usePresetViewStore.getState().setExpandedTones(expand);
  const width = window.innerWidth;
  const wanted = expand ? window.innerHeight + kExpandExtraHeight : EditorSize.defaultHeight;
  const minH = expand ? EditorSize.minHeightExpanded : EditorSize.minHeight;
  const height = Math.min(EditorSize.maxHeight, Math.max(minH, wanted));
  setTimeout(() => outbox().requestEditorResize(width, height), expand ? kExpandResizeDelayMs : kCollapseResizeDelayMs);
}
