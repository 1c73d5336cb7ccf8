// The largest interface scale whose panel fits a window's height, read from the heights the panel
// was measured to need at each scale. Control sizes grow faster with the scale than any one
// height-per-step constant allows (about 130 px for the first step, 200 for the second, 250 for
// the third on the one panel), so the scale is found in the measurements instead.

/**
 * [scale, px] the whole view needs at that scale in its regular (not compact) layout: measured in
 * Chromium at scales 0 … 8 in steps of ½, in both languages, every effect slot filled, the tallest
 * of the widths tried (from 910 px up; above 1000 px the width changes nothing), rounded up.
 * The need grows a little faster than linearly, so reading between two rows never asks for less
 * than the panel needs. test/chromium/panel.chromium.test.ts checks the view at these heights.
 */
export const kCollapsedNeeds: readonly (readonly [number, number])[] = [
  [0, 670], [0.5, 706], [1, 787], [1.5, 875], [2, 981], [2.5, 1100], [3, 1228], [3.5, 1365], [4, 1512],
  [4.5, 1668], [5, 1833], [5.5, 2007], [6, 2191], [6.5, 2384], [7, 2586], [7.5, 2798], [8, 3019],
];
export const kExpandedNeeds: readonly (readonly [number, number])[] = [
  [0, 1156], [0.5, 1225], [1, 1358], [1.5, 1501], [2, 1675], [2.5, 1871], [3, 2082], [3.5, 2307], [4, 2547],
  [4.5, 2802], [5, 3071], [5.5, 3355], [6, 3654], [6.5, 3967], [7, 4296], [7.5, 4639], [8, 4996],
];
/** Room kept for rounding: between measured widths the panel may be a pixel or two taller. */
const kFitMargin = 2;

/**
 * The largest scale whose regular layout fits `height`: read between the rows, 0 below the first
 * (a lower scale draws nothing smaller) and the last row's scale above the last (controls grown
 * 3.4 times are large enough for any screen).
 */
export function fittingScale(height: number, renderedLower: boolean): number {
  const needs = renderedLower ? kExpandedNeeds : kCollapsedNeeds;
  const room = height - kFitMargin;
  if (room <= needs[0][1]) return needs[0][0];
  for (let i = 1; i < needs.length; i++) {
    const [s1, h1] = needs[i];
    if (room < h1) {
      const [s0, h0] = needs[i - 1];
      return s0 + ((s1 - s0) * (room - h0)) / (h1 - h0);
    }
  }
  return needs[needs.length - 1][0];
}
