// The style rules every instance of a control shares, in one style sheet rather than inline on
// each element: the view's first render then sets a few hundred style properties, not thousands,
// and the browser matches the shared rules once. Only what varies by instance stays inline.
import { colors, fonts, sizes, spacing } from '../theme';

export const ruleClass = {
  /** Option and toggle buttons; their state (lit, enabled) and size stay inline. */
  optionButton: 'mv7-option-button',
  /** Control captions; the clickable ones add `hintCaption`. */
  caption: 'mv7-caption',
  captionLines: 'mv7-caption-lines',
  hintCaption: 'mv7-hint-caption',
  /** One-line text that shrinks to fit (FitText). */
  fitText: 'mv7-fit-text',
  /** The column of a knob or slider: caption, control, readout. */
  controlColumn: 'mv7-control-column',
  readout: 'mv7-readout',
  /** A module's frame and its title strip (the strip's colour stays inline). The signal-flow
   * overlay lights a frame's border by marking it `data-flow-linked`: removing the mark restores
   * the border exactly, whatever else changed meanwhile. */
  moduleFrame: 'mv7-module-frame',
  moduleStrip: 'mv7-module-strip',
  /** A vertical slider's slot, thumb and the thumb's line; their geometry stays inline. */
  sliderSlot: 'mv7-slider-slot',
  sliderThumb: 'mv7-slider-thumb',
  sliderThumbLine: 'mv7-slider-thumb-line',
} as const;

/** What a player handles or reads on the panel, which an overlay (flow labels, a strip's icons) must leave visible: every control, caption and readout of the views, the envelope graphs and the modules' titles. */
export const kPanelReadables =
  '[data-view] :is([role="slider"], [role="radio"], button, [role="button"], [role="combobox"], input, [role="group"], [data-hint-label], .mv7-readout, [data-flow-id] header .mv7-fit-text)';

export const sharedRulesText = `
.${ruleClass.optionButton} {
  padding: 0; display: flex; align-items: center; justify-content: center;
  font-family: ${fonts.ui}; font-weight: 600; font-size: ${sizes.selectorText}px; letter-spacing: 0.04em;
  border-width: 1px; border-style: solid; border-radius: ${spacing.tight}px;
}
.${ruleClass.caption} {
  font-family: ${fonts.ui}; text-transform: uppercase; letter-spacing: 0.06em; white-space: pre-line;
  text-align: center; line-height: 1.1;
}
.${ruleClass.captionLines} { display: flex; align-items: flex-end; justify-content: center; }
.${ruleClass.hintCaption} { cursor: help; text-underline-offset: ${spacing.tight}px; }
.${ruleClass.fitText} {
  display: block; min-width: 0; max-width: 100%; white-space: nowrap; overflow: hidden; text-overflow: ellipsis;
}
.${ruleClass.controlColumn} { position: relative; display: flex; flex-direction: column; align-items: center; gap: ${spacing.tight}px; }
.${ruleClass.readout} { font-family: ${fonts.mono}; line-height: 1.15; color: ${colors.readout}; text-align: center; }
/* A module's soft edge is three sharp rings, not a blurred shadow: without a GPU a blur is the
   costliest thing the web view paints (about 0.1 s of the panel's first frame, and again in every
   repaint beside it), and at this size the rings look the same. */
.${ruleClass.moduleFrame} {
  display: flex; flex-direction: column; border-radius: ${sizes.moduleRadius}px; overflow: visible;
  border: 1px solid ${colors.moduleEdge};
  background: ${colors.moduleBody};
  box-shadow: 0 1px 0 ${colors.frameShadowNear}, 0 0 0 1px ${colors.frameShadowMid}, 0 1px 0 2px ${colors.frameShadowFar};
}
.${ruleClass.moduleFrame}[data-flow-linked] { border-color: ${colors.flowBorder}; }
.${ruleClass.moduleStrip} {
  height: ${sizes.stripHeight}px; display: flex; align-items: center; justify-content: space-between;
  padding: 0 ${spacing.medium}px; border-radius: ${sizes.moduleRadius}px ${sizes.moduleRadius}px 0 0;
  color: ${colors.stripText}; font-family: ${fonts.ui}; font-weight: 700; font-size: ${sizes.stripTitle}px;
  letter-spacing: 0.1em; text-transform: uppercase;
}
.${ruleClass.sliderSlot} { position: absolute; background: ${colors.slot}; box-shadow: inset 0 0 0 1px ${colors.knobCapEdge}; }
.${ruleClass.sliderThumb} {
  position: absolute; left: 0; border-radius: ${spacing.tight}px;
  background: linear-gradient(180deg, ${colors.thumbLight} 0%, ${colors.thumbMid} 45%, ${colors.thumbDark} 100%);
  box-shadow: 0 1px 2px ${colors.slot}, inset 0 1px 0 ${colors.thumbLight};
}
.${ruleClass.sliderThumbLine} { position: absolute; left: 2px; right: 2px; height: 1px; background: ${colors.thumbLine}; }
`;

/** Adds the rules to the document once (the first control module to load does it). */
export function installSharedRules(doc: Document | undefined = typeof document === 'undefined' ? undefined : document): void {
  if (!doc || doc.querySelector('style[data-mv7-shared-rules]')) return;
  const el = doc.createElement('style');
  el.setAttribute('data-mv7-shared-rules', '');
  el.textContent = sharedRulesText;
  doc.head.appendChild(el);
}

installSharedRules();
