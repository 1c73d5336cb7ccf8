// Viewport store: the window's inner size and the interface scale that panels grow their sizes by.
import { create } from 'zustand';
import { EditorSize } from '../bridge/tags';
import { fittingScale } from './fittingScale';
import { usePresetViewStore } from './presetViewStore';

export const kNarrowBreakpoint = 1000;
const kBaseWidth = 940;
const kWidthSpan = 300;
const kBaseHeight = 704;
const kCollapsedHeight = 760;
const kExpandedHeight = 1080;
const kMinHeightSpan = 280;
// Both panels at their regular sizes need about this much height; below it the expanded layout
// draws its controls compact (scale 0, shorter buttons, sliders and envelopes) so that the
// smallest expanded window, 1000 px high, shows everything without scrolling.
const kRoomyExpandedHeight = 1340;
// The one panel at its regular sizes needs about this much height with an effect's knobs shown;
// a lower window (the minimum, 650, or a screen at scale 2, whose work area is under 600 px
// high) draws it compact too.
const kRoomyCollapsedHeight = 700;

/**
 * 0 is the layout at 940 px wide, 1 the one at 1240 px; never below −1. In the regular layouts it
 * is also held to the largest scale whose panel fits the height: the panel grows far more per step
 * than the height formula allows. The compact layouts' heights do not follow the scale.
 */
export function computeUiScale(width: number, height: number, renderedLower: boolean): number {
  const sw = (width - kBaseWidth) / kWidthSpan;
  const a = (renderedLower ? kExpandedHeight : kCollapsedHeight) - kBaseHeight;
  const o = height - kBaseHeight;
  const sh = o >= 0 ? o / a : o / Math.max(a, kMinHeightSpan);
  const fits = isCompactLayout(height, renderedLower) ? Infinity : fittingScale(height, renderedLower);
  return Math.max(-1, Math.min(sw, sh, fits));
}

/** Whether the controls take their compact sizes: either layout below its roomy height. */
export function isCompactLayout(height: number, renderedLower: boolean): boolean {
  return height < (renderedLower ? kRoomyExpandedHeight : kRoomyCollapsedHeight);
}

/** A size between its small (scale 0) and large (scale 1) value. */
export function scaled(small: number, large: number, uiScale: number): number {
  return small + (large - small) * uiScale;
}

export interface ViewportState {
  viewportWidth: number;
  viewportHeight: number;
  uiScale: number;
  /** The scale controls size by: `uiScale` (at least 0), or 0 in the compact layout. */
  controlScale: number;
  compact: boolean;
  isNarrowBreakpoint: boolean;
  setViewport: (width: number, height: number) => void;
}

const kNoWindowWidth = 1040;
const kNoWindowHeight = 820;

/**
 * The lowest window the one panel's compact layout is drawn into: the height it needs whole
 * (measured in Chromium, both languages, every effect slot filled; checked by
 * test/chromium/panel.chromium.test.ts). Lower windows, such as the work area a 1920 × 1200
 * screen at interface scale 2 leaves (575), scroll.
 */
export const kLowestLayoutHeight = 582;

/**
 * The size the panel is laid out for: the window's, but never narrower than the editor's minimum
 * width nor lower than the lowest compact layout (the expanded minimum while the lower panel is
 * drawn). A smaller window, such as a 1280 × 720 screen at interface scale 2, shows that layout
 * and scrolls it (see InstrumentView); squeezed further, the modules would run into each other.
 * The effect view's fixed window gets the same sizes either way: its controls never draw below
 * scale 0.
 */
export function layoutSize(width: number, height: number, renderedLower: boolean): [number, number] {
  return [Math.max(width, EditorSize.minWidth), Math.max(height, renderedLower ? EditorSize.minHeightExpanded : kLowestLayoutHeight)];
}

function derive(width: number, height: number) {
  const renderedLower = usePresetViewStore.getState().renderedLower;
  const [w, h] = layoutSize(width, height, renderedLower);
  const uiScale = computeUiScale(w, h, renderedLower);
  const compact = isCompactLayout(h, renderedLower);
  return {
    viewportWidth: width,
    viewportHeight: height,
    uiScale,
    controlScale: compact ? 0 : Math.max(0, uiScale),
    compact,
    isNarrowBreakpoint: w < kNarrowBreakpoint,
  };
}

export const useViewportStore = create<ViewportState>()((set) => ({
  ...derive(kNoWindowWidth, kNoWindowHeight),
  setViewport: (width, height) => set(derive(width, height)),
}));

/** A size of a control: its compact value in the compact layout, else its regular one. */
export function useCompactSize(regular: number, compact: number): number {
  return useViewportStore((s) => (s.compact ? compact : regular));
}

/** Follows the window's size (at most once per frame) and the lower panel's presence. */
export function installViewportTracking(win: Window): () => void {
  let frame: number | null = null;
  const measure = () => {
    frame = null;
    useViewportStore.getState().setViewport(win.innerWidth, win.innerHeight);
  };
  const onResize = () => {
    if (frame === null) frame = win.requestAnimationFrame(measure);
  };
  win.addEventListener('resize', onResize);
  const unsubscribe = usePresetViewStore.subscribe((s, prev) => {
    if (s.renderedLower !== prev.renderedLower) measure();
  });
  measure();
  return () => {
    win.removeEventListener('resize', onResize);
    if (frame !== null) win.cancelAnimationFrame(frame);
    unsubscribe();
  };
}
